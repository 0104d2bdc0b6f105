#pragma once
// Cross-project type references: where the simple type names that a project's sources use in type
// position are declared, as far as the project can see them.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.hpp"
#include "model/project.hpp"

namespace ombrix::references {

struct ProjectReferences {
    std::string name;
    std::filesystem::path path;  // relative to the document root when it lies under it
    // Declaring project name -> the simple names that only it visibly declares (sorted, each once).
    std::map<std::string, std::vector<std::string>> resolved_cross_project;
    // Simple name -> the names of the two or more other projects that visibly declare it (sorted).
    std::map<std::string, std::vector<std::string>> ambiguous;
    // Simple names that no project visibly declares (sorted, each once).
    std::vector<std::string> external;
    bool operator==(const ProjectReferences&) const = default;
};

struct ReferencesReport {
    std::vector<ProjectReferences> projects;  // one per project, by name
};

// One declaration of a simple type name: the declaring project's name and the scope, the part of
// the full name before its last '.' (empty when it has none).
struct CatalogEntry {
    std::string_view project;
    std::string_view scope;
};

// The entries of `entries` whose scope a project with these declared namespaces and usings sees:
// an empty scope; a scope equal to a declared namespace or to a using; a scope that a using lies
// inside (the using begins with the scope and a '.'). In their order.
std::vector<CatalogEntry> visible_declarations(const std::vector<CatalogEntry>& entries,
                                               const std::set<std::string_view>& declared_namespaces,
                                               const std::set<std::string_view>& usings);

// For every project, each of its referenced simple names goes to "external" when no project
// declares it visibly, is dropped when the project (or a project of the same name) declares it
// visibly, else to the one other declaring project in "resolved_cross_project" or, with several,
// to "ambiguous". Paths are made relative to model::document_root(root). One record per project,
// sorted by sort_references_by_name. Never fails.
ReferencesReport resolve_references(const std::vector<model::Project>& projects, const paths::InputPath& root);

// Stable sort by name, byte by byte.
void sort_references_by_name(std::vector<ProjectReferences>& projects);

}  // namespace ombrix::references

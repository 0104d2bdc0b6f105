#pragma once
// The classes document: every project's declared types by namespace and kind, without metrics.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "model/project.hpp"

namespace ombrix::documents {

struct ProjectClasses {
    std::string name;
    std::filesystem::path path;  // relative to the document root when it lies under it
    // Namespace (byte order) -> kind (kind order) -> local names, sorted, each once. Only
    // namespaces that hold a type; "<global>" for types outside every declared namespace.
    std::map<std::string, std::map<model::TypeKind, std::vector<std::string>>> namespaces;
    bool operator==(const ProjectClasses&) const = default;
};

struct ClassesReport {
    std::vector<ProjectClasses> projects;  // one per project, by name
};

// One record per project, by name (byte by byte, stable). A type is listed under every kind
// it is declared with, under the longest declared namespace that its full name begins with followed
// by '.', else under "<global>" with its whole name. Paths are made relative to
// model::document_root(root). Never fails.
ClassesReport build_classes_artifact(const std::vector<model::Project>& projects, const paths::InputPath& root);

// The classes document as YAML (`yaml`, whatever `compact` says), compact JSON (`compact`) or
// pretty JSON: "projects", each with "name", "path" and, when not empty, "namespaces" (namespace ->
// kind word -> list of local names). Fails with "path contains invalid UTF-8 characters".
Result<std::string> render_classes(const ClassesReport& report, bool yaml, bool compact);

}  // namespace ombrix::documents

#pragma once
// How the area spec file (.ombrix/spec/areas.yaml) claims project files for areas, and how the
// claims change the inferred areas of the atlas.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "atlas/spec_files.hpp"
#include "model/path_compare.hpp"
#include "model/project.hpp"

namespace ombrix::atlas {

// The result of matching the area spec against the project files.
struct AreaAssignment {
    // Normalised project-file path to the area claiming it; only claimed files.
    std::map<std::filesystem::path, std::string, model::PathComponentLess> by_csproj;
    std::vector<std::string> warnings;  // in the order found
};

// Matches every entry of `spec` (areas by name, entries in file order) against `projects` (paths
// already normalised, in the caller's order) under `root` (normalised here). A literal entry claims
// the file at, or any file under, root joined with the entry; a glob entry (compiled case-sensitive,
// `*` and `?` crossing `/`, `\` standing for `/`) claims a file under root when it matches the
// file's path below root (with `/` separators) or one of that path's folders. The entry with the
// most bytes before its first glob character (a literal: all of them) wins; at equal specificity
// the area that sorts first keeps the file. Warnings, in the order found:
//   "spec/areas.yaml: area `{area}` entry `{entry}`: invalid glob: {why}"
//   "spec/areas.yaml: csproj {path} is claimed by both `{kept}` and `{other}` at equal specificity; picking `{kept}`"
//   "spec/areas.yaml: `{entry}` under area `{area}` matched no csproj"
// Never fails.
AreaAssignment assign_areas(const AreasSpec& spec, const std::filesystem::path& root,
                            const std::vector<std::filesystem::path>& projects);

// The builder's area tables: the area of each project id, and each area's folder (first entry wins).
struct AreaTables {
    std::unordered_map<uint64_t, std::string> area_of;
    std::map<std::string, std::filesystem::path> folder_of;
};

// Prints each warning as "warning: {}" on standard error (control characters replaced); then, for each project in id order whose
// normalised path is claimed, the claimed area replaces the inferred one, and an area without a
// folder yet gets the folder that holds the project file. No claims: nothing changes.
void apply_area_claims(const std::optional<AreaAssignment>& claims,
                       const std::map<uint64_t, model::Project>& projects, AreaTables& tables);

}  // namespace ombrix::atlas

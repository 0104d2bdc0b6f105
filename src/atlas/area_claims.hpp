#pragma once
// Where the area spec file (.ombrix/spec/areas.yaml) changes the inferred areas of the atlas.
// The reader of that file and the matching of its entries come later; until then the builder
// passes no claims and every project keeps its inferred area.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/path_compare.hpp"
#include "model/project.hpp"

namespace ombrix::atlas {

// The result of matching the area spec against the project files.
struct AreaAssignment {
    // Normalised project-file path to the area claiming it; only claimed files.
    std::map<std::filesystem::path, std::string, model::PathComponentLess> by_csproj;
    std::vector<std::string> warnings;  // in the order found
};

// The builder's area tables: the area of each project id, and each area's folder (first entry wins).
struct AreaTables {
    std::unordered_map<uint64_t, std::string> area_of;
    std::map<std::string, std::filesystem::path> folder_of;
};

// Prints each warning as "warning: {}" on standard error; then, for each project in id order whose
// normalised path is claimed, the claimed area replaces the inferred one, and an area without a
// folder yet gets the folder that holds the project file. No claims: nothing changes.
void apply_area_claims(const std::optional<AreaAssignment>& claims,
                       const std::map<uint64_t, model::Project>& projects, AreaTables& tables);

}  // namespace ombrix::atlas

#include "atlas/area_claims.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/paths.hpp"

namespace ombrix::atlas {

void apply_area_claims(const std::optional<AreaAssignment>& claims,
                       const std::map<uint64_t, model::Project>& projects, AreaTables& tables) {
    if (!claims) return;
    for (const auto& warning : claims->warnings) fmt::print(stderr, "warning: {}\n", warning);
    if (claims->by_csproj.empty()) return;
    for (const auto& [id, project] : projects) {
        auto hit = claims->by_csproj.find(paths::normalize_path(project.path));
        if (hit == claims->by_csproj.end()) continue;
        tables.area_of[id] = hit->second;
        tables.folder_of.emplace(hit->second, project.path.parent_path());
    }
}

}  // namespace ombrix::atlas

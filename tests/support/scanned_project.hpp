#pragma once
// Builds Project records as the source scan leaves them, for the document builders' tests. Paths
// lie under a folder that does not exist, so the builders' normalisation cleans them lexically.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "core/paths.hpp"
#include "model/project.hpp"

namespace ombrix::testing {

inline const std::filesystem::path kRepo = "/nonexistent-ombrix/repo";

// A folder PATH as a command receives it.
inline paths::InputPath folder_root(const std::filesystem::path& folder = kRepo) {
    return paths::InputPath{folder, 0, false};
}
// A .sln or .csproj PATH.
inline paths::InputPath file_root(const std::filesystem::path& file) { return paths::InputPath{file, 0, true}; }

// A project named `name` whose file is `rel` under the repository (src/<name>/<name>.csproj when empty).
inline model::Project scanned_project(const std::string& name, const std::string& rel = "") {
    model::Project p;
    p.name = name;
    p.path = kRepo / (rel.empty() ? "src/" + name + "/" + name + ".csproj" : rel);
    return p;
}

// Declares `full_name` with `kind` (the list kept sorted and without duplicates, as the scan keeps it).
inline void declare(model::Project& p, model::TypeKind kind, const std::string& full_name) {
    auto& names = p.declared_types[kind];
    auto at = std::lower_bound(names.begin(), names.end(), full_name);
    if (at == names.end() || *at != full_name) names.insert(at, full_name);
}

// Declares `full_name` with `kind` and gives it a type record, returned for the test to fill.
inline model::TypeMetrics& add_type(model::Project& p, model::TypeKind kind, const std::string& full_name) {
    declare(p, kind, full_name);
    return p.type_metrics[full_name];
}

}  // namespace ombrix::testing

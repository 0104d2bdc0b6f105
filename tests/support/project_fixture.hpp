#pragma once
// Builds Project records for graph tests. Paths lie under a folder that does not exist, so
// normalisation cleans them lexically and references resolve by their text alone.

#include <string>
#include <vector>

#include "model/project.hpp"

namespace ombrix::testing {

// The folder the fake projects live in.
inline const std::string kFakeRoot = "/nonexistent-ombrix";

inline std::string fake_path(const std::string& name) { return kFakeRoot + "/" + name + "/" + name + ".csproj"; }

inline model::Project make_project(uint64_t id, const std::string& name, const std::vector<std::string>& refs = {},
                                 const std::vector<std::string>& packages = {}) {
    model::Project p;
    p.id = id;
    p.name = name;
    p.path = fake_path(name);
    for (const auto& r : refs) p.project_refs.emplace_back(fake_path(r));
    for (const auto& k : packages) p.package_refs.push_back(model::PackageReference{k, std::nullopt, std::nullopt});
    return p;
}

// A project without id, for tests keyed by name.
inline model::Project named_project(const std::string& name, const std::vector<std::string>& refs = {}) {
    return make_project(0, name, refs);
}

}  // namespace ombrix::testing

#pragma once
// Build waves, per-project dependencies and rebuild lists (build-deps.json), and the build plan with
// its critical path (build-plan.json), keyed by project name. The documents are written by the
// documents module.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/project.hpp"

namespace ombrix::graph {

// Name -> names it references directly (every project name is a key) or, for the reverse map,
// name -> names that reference it (only referenced names are keys).
using DepMap = std::map<std::string, std::set<std::string>>;
using WaveMap = std::map<std::string, uint32_t>;

struct DirectDeps {
    DepMap deps;
    DepMap reverse;
};

DirectDeps direct_deps_by_name(const std::vector<model::Project>& projects);

// The wave of `name`: 0 without dependencies, else one more than its highest dependency (saturating).
// A name still in `in_progress` (a cycle) counts as 0. Records the result in `waves`.
// Walks with an explicit stack, so a long chain cannot exhaust the call stack.
uint32_t wave_of(const std::string& name, const DepMap& deps, WaveMap& waves, std::set<std::string>& in_progress);

// A wave for every key of `deps`, the keys started in byte order so that with a cycle every run and
// both documents give the same waves.
WaveMap compute_waves(const DepMap& deps);

// Orders names by wave (0 for a name without one), then by bytes.
bool cmp_by_wave_then_name(const WaveMap& waves, const std::string& a, const std::string& b);

struct BuildDepsEntry {
    std::filesystem::path path;  // relative to the root when below it, else full
    uint32_t wave = 0;
    std::vector<std::string> deps;
    std::vector<std::string> dependents;
    std::vector<std::string> rebuild_on_change;
};

struct BuildDeps {
    std::map<std::string, BuildDepsEntry> projects;
};

BuildDeps build_deps(const std::vector<model::Project>& projects, const std::filesystem::path& root);

struct BuildPlan {
    size_t total_projects = 0;
    size_t wave_count = 0;
    size_t critical_path_length = 0;
    std::vector<std::string> critical_path;      // lowest wave first
    std::vector<std::vector<std::string>> waves;  // names per wave, by bytes
};

BuildPlan build_plan(const std::vector<model::Project>& projects);

}  // namespace ombrix::graph

/*
 * Derives build order from resolved project references. direct_deps_by_name turns references into
 * name-keyed forward and reverse maps, and compute_waves gives each name a wave, the length of its
 * longest dependency chain. build_deps and build_plan each recompute both before laying out their
 * document. Names are the keys throughout, so projects sharing a name merge into one node. Waves
 * come from an iterative depth-first walk that memoises into the shared WaveMap and cuts a cycle
 * where the walk meets a name still on its stack.
 */
#include "graph/build_plan.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "graph/project_graph.hpp"
#include "core/paths.hpp"
#include "model/path_compare.hpp"

namespace ombrix::graph {

namespace {

// Saturates at the largest uint32_t instead of wrapping to 0.
uint32_t plus_one(uint32_t w) { return w == std::numeric_limits<uint32_t>::max() ? w : w + 1; }

// Breadth-first walk over the reverse map from `name`, gathering itself first and then every
// project that depends on it directly or transitively; in_set stops the walk on cycles. Example:
// with B on A and C on B, the list for A is A, B, C, at waves 0, 1, 2.
std::vector<std::string> rebuild_list(const std::string& name, const DepMap& reverse, const WaveMap& waves) {
    std::vector<std::string> seen{name};
    std::set<std::string> in_set{name};
    std::deque<std::string> queue{name};
    while (!queue.empty()) {
        std::string current = std::move(queue.front());
        queue.pop_front();
        auto it = reverse.find(current);
        if (it == reverse.end()) continue;
        for (const auto& dependent : it->second) {
            if (in_set.insert(dependent).second) {
                seen.push_back(dependent);
                queue.push_back(dependent);
            }
        }
    }
    std::stable_sort(seen.begin(), seen.end(),
                     [&](const std::string& a, const std::string& b) { return cmp_by_wave_then_name(waves, a, b); });
    return seen;
}

}  // namespace

// resolved[i] holds the references of projects[i], and those that resolved to no project are
// skipped. Every project name becomes a deps key, even with no dependencies, while the reverse map
// gets only referenced names.
DirectDeps direct_deps_by_name(const std::vector<model::Project>& projects) {
    const auto resolved = resolve_project_refs(projects);
    DirectDeps out;
    for (size_t i = 0; i < projects.size(); ++i) {
        const model::Project& p = projects[i];
        auto& deps = out.deps[p.name];
        for (const ResolvedRef& ref : resolved[i]) {
            if (!ref.target) continue;
            const std::string& target = projects[*ref.target].name;
            deps.insert(target);
            out.reverse[target].insert(p.name);
        }
    }
    return out;
}

uint32_t wave_of(const std::string& name, const DepMap& deps, WaveMap& waves, std::set<std::string>& in_progress) {
    if (auto it = waves.find(name); it != waves.end()) return it->second;
    // A name already on the walk's stack means a cycle, and it counts as 0.
    if (in_progress.count(name)) return 0;

    // One frame per name being walked: the iterator over its dependencies still to visit and the
    // highest wave found so far.
    struct Frame {
        std::string name;
        std::set<std::string>::const_iterator next, end;
        uint32_t value;
    };
    // Gives a name without a deps key an empty set to iterate.
    static const std::set<std::string> kNone;
    std::vector<Frame> stack;
    auto push = [&](const std::string& n) {
        in_progress.insert(n);
        auto it = deps.find(n);
        const auto& set = it == deps.end() ? kNone : it->second;
        stack.push_back(Frame{n, set.begin(), set.end(), 0});
    };

    push(name);
    uint32_t result = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next != f.end) {
            const std::string& dep = *f.next++;
            if (auto it = waves.find(dep); it != waves.end()) {
                f.value = std::max(f.value, plus_one(it->second));
            } else if (in_progress.count(dep)) {
                // A dependency still on the stack closes a cycle and contributes wave 0 plus one.
                f.value = std::max(f.value, plus_one(0));
            } else {
                push(dep);  // its wave is folded into this frame when it finishes
            }
            continue;
        }
        // All dependencies done: record the wave and fold one more than it into the parent frame,
        // if any. Example: for A on B on C, C records 0, B 1 and A 2.
        const uint32_t value = f.value;
        in_progress.erase(f.name);
        waves[f.name] = value;
        stack.pop_back();
        if (stack.empty()) result = value;
        else stack.back().value = std::max(stack.back().value, plus_one(value));
    }
    return result;
}

// std::map iterates keys in byte order; each start gets a fresh in_progress set, and names already
// walked return from the memo.
WaveMap compute_waves(const DepMap& deps) {
    WaveMap waves;
    for (const auto& entry : deps) {
        std::set<std::string> in_progress;
        wave_of(entry.first, deps, waves, in_progress);
    }
    return waves;
}

// A name missing from waves sorts with the wave 0 names.
bool cmp_by_wave_then_name(const WaveMap& waves, const std::string& a, const std::string& b) {
    auto wave = [&](const std::string& n) {
        auto it = waves.find(n);
        return it == waves.end() ? 0u : it->second;
    };
    uint32_t wa = wave(a), wb = wave(b);
    if (wa != wb) return wa < wb;
    return a < b;
}

BuildDeps build_deps(const std::vector<model::Project>& projects, const std::filesystem::path& root) {
    const std::filesystem::path normalized_root = paths::normalize_path(root);
    DirectDeps maps = direct_deps_by_name(projects);
    WaveMap waves = compute_waves(maps.deps);

    BuildDeps doc;
    for (const auto& p : projects) {
        BuildDepsEntry e;
        // The sets are already in byte order, so the vectors are too.
        if (auto it = maps.deps.find(p.name); it != maps.deps.end()) e.deps.assign(it->second.begin(), it->second.end());
        if (auto it = maps.reverse.find(p.name); it != maps.reverse.end())
            e.dependents.assign(it->second.begin(), it->second.end());
        e.rebuild_on_change = rebuild_list(p.name, maps.reverse, waves);
        e.path = model::root_relative(p.path, normalized_root);
        auto wave = waves.find(p.name);
        e.wave = wave == waves.end() ? 0 : wave->second;
        // With duplicate project names the later project's entry replaces the earlier one.
        doc.projects.insert_or_assign(p.name, std::move(e));
    }
    return doc;
}



BuildPlan build_plan(const std::vector<model::Project>& projects) {
    DirectDeps maps = direct_deps_by_name(projects);
    WaveMap waves = compute_waves(maps.deps);

    BuildPlan plan;
    plan.total_projects = projects.size();
    for (const auto& p : projects) {
        auto it = waves.find(p.name);
        const uint32_t w = it == waves.end() ? 0 : it->second;
        // The outer index is the wave number.
        if (plan.waves.size() <= w) plan.waves.resize(static_cast<size_t>(w) + 1);
        plan.waves[w].push_back(p.name);
    }
    for (auto& list : plan.waves) std::stable_sort(list.begin(), list.end());

    // The critical path starts at the highest wave and walks down one wave at a time through a
    // dependency at the wave just below.
    if (!waves.empty()) {
        uint32_t w = 0;
        for (const auto& entry : waves) w = std::max(w, entry.second);
        std::string current;
        for (const auto& entry : waves) {  // in byte order, so the first hit is the smallest
            if (entry.second == w) {
                current = entry.first;
                break;
            }
        }
        std::vector<std::string> path{current};
        // With a cycle the walk can stop before wave 0: for A and B referencing each other, A gets
        // wave 2 and B wave 1, and B's only dependency, A, is not at wave 0, so the path is B, A.
        while (w > 0 && !maps.deps.empty()) {
            auto it = maps.deps.find(current);
            if (it == maps.deps.end() || it->second.empty()) break;
            const std::string* next = nullptr;
            for (const auto& dep : it->second) {  // ascending, so the first hit is the smallest
                auto dw = waves.find(dep);
                if (dw != waves.end() && dw->second == w - 1) {
                    next = &dep;
                    break;
                }
            }
            if (!next) break;
            current = *next;
            path.push_back(current);
            --w;
        }
        // Built from the top down, then reversed so the lowest wave comes first.
        std::reverse(path.begin(), path.end());
        plan.critical_path = std::move(path);
    }
    // One more than the highest wave among the projects, and 0 with no projects.
    plan.wave_count = plan.waves.size();
    plan.critical_path_length = plan.critical_path.size();
    return plan;
}



}  // namespace ombrix::graph

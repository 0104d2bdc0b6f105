/*
 * Turns a list of solution projects into two JSON reports: a per-project dependency document and a
 * build plan made of waves. Both start from direct_deps_by_name, which resolves each project
 * reference to a project name by normalised path key. compute_waves then gives every name its
 * depth in the reference graph, 0 for a project with no references. build_deps adds transitive
 * dependents and root-relative paths to each project, while build_plan groups names by wave and
 * traces one longest chain. The render functions serialise through nlohmann's ordered JSON, so
 * keys keep the order they are inserted in.
 */
#include "build_plan/build_plan.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/unicode.hpp"
#include "graph/project_graph.hpp"
#include "sln/paths.hpp"

namespace ombrix::build_plan {

namespace {

using Json = nlohmann::ordered_json;

// Saturating add: a wave already at the largest uint32_t stays there instead of wrapping to 0, so
// a dependent is never placed in a lower wave than one of its dependencies.
uint32_t plus_one(uint32_t w) { return w == std::numeric_limits<uint32_t>::max() ? w : w + 1; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The rest of `path` after the components of `root`, or nothing when `path` does not begin with them.
std::optional<std::filesystem::path> strip_root(const std::filesystem::path& path, const std::string& root_key) {
    const std::string& text = path.native();
    for (size_t p = 0; p <= text.size(); ++p) {
        // A prefix is tried only where it ends at a separator, right after one, or at the end of
        // the text, so root "C:/src" never matches "C:/srcx/a.csproj". The shortest prefix whose
        // match key equals the root's wins.
        bool boundary = p == text.size() || is_separator(text[p]) || (p > 0 && is_separator(text[p - 1]));
        if (!boundary) continue;
        if (graph::path_match_key(std::filesystem::path(text.substr(0, p))) != root_key) continue;
        size_t rest = p;
        while (rest < text.size() && is_separator(text[rest])) ++rest;
        return std::filesystem::path(text.substr(rest));
    }
    return std::nullopt;
}

// Collects every project that depends on `name` directly or through others, breadth-first over the
// reverse map, with `name` itself first. The set keeps a cycle from looping. The result is then
// ordered by wave and name, so for C referenced by B referenced by A it reads C, B, A.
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

Json names_json(const std::vector<std::string>& names) {
    Json a = Json::array();
    for (const auto& n : names) a.push_back(n);
    return a;
}

Result<Json> build_deps_json(const BuildDeps& doc) {
    Json projects = Json::object();
    for (const auto& [name, e] : doc.projects) {
        // One bad path fails the whole document; no partial JSON is returned.
        if (!unicode::is_valid_utf8(e.path.native())) return Error("path contains invalid UTF-8 characters");
        Json o = Json::object();
        o["path"] = e.path.native();
        o["wave"] = e.wave;
        o["deps"] = names_json(e.deps);
        o["dependents"] = names_json(e.dependents);
        o["rebuild_on_change"] = names_json(e.rebuild_on_change);
        projects[name] = std::move(o);
    }
    Json root = Json::object();
    root["projects"] = std::move(projects);
    return root;
}

Json build_plan_json(const BuildPlan& plan) {
    Json o = Json::object();
    o["total_projects"] = plan.total_projects;
    o["wave_count"] = plan.wave_count;
    o["critical_path_length"] = plan.critical_path_length;
    o["critical_path"] = names_json(plan.critical_path);
    Json waves = Json::array();
    for (const auto& w : plan.waves) waves.push_back(names_json(w));
    o["waves"] = std::move(waves);
    return o;
}

// Paths are checked before dumping; names that are not UTF-8 are written lossily instead of failing.
Result<std::string> dump(const Json& doc, bool pretty) {
    // Indent 2 gives the pretty form and -1 a single line. Any library exception becomes an error
    // carrying its message.
    try {
        return pretty ? doc.dump(2, ' ', false, Json::error_handler_t::replace)
                      : doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

}  // namespace

DirectDeps direct_deps_by_name(const std::vector<sln::Project>& projects) {
    // Keyed by the normalised path's match key; when two projects share a path, the later one's
    // name wins.
    std::unordered_map<std::string, const std::string*> name_by_path;
    for (const auto& p : projects) name_by_path[graph::path_match_key(sln::normalize_path(p.path))] = &p.name;

    DirectDeps out;
    for (const auto& p : projects) {
        // Creating the entry here gives every project a key in `deps`, even with no resolvable
        // references, so compute_waves assigns each one a wave.
        auto& deps = out.deps[p.name];
        for (const auto& ref : p.project_refs) {
            auto hit = name_by_path.find(graph::path_match_key(sln::normalize_path(ref)));
            // A reference to a file that is not a listed project is dropped; the sets keep each
            // edge once even when it is referenced twice.
            if (hit == name_by_path.end()) continue;
            deps.insert(*hit->second);
            out.reverse[*hit->second].insert(p.name);
        }
    }
    return out;
}

// Gives 0 when `name` has no dependencies, otherwise one more than the highest wave among them:
// A→B→C gives C 0, B 1, A 2. An explicit stack replaces recursion, so call depth does not grow
// with chain length. Results are memoised in `waves`. A dependency still on the stack (a cycle)
// counts as wave 0, so in A→B→A started at A, B gets 1 and A gets 2. Every pushed name is erased
// from `in_progress` before returning.
uint32_t wave_of(const std::string& name, const DepMap& deps, WaveMap& waves, std::set<std::string>& in_progress) {
    if (auto it = waves.find(name); it != waves.end()) return it->second;
    // Reached only when a caller passes a name already on its own walk; this 0 is not memoised.
    if (in_progress.count(name)) return 0;

    struct Frame {
        std::string name;
        std::set<std::string>::const_iterator next, end;
        uint32_t value;
    };
    // Shared empty set for names without a `deps` entry, so their frame's iterators have a valid
    // range to point into.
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
        // `f` can dangle once push grows `stack`, which is why the loop continues straight after a
        // push without touching `f` again.
        Frame& f = stack.back();
        if (f.next != f.end) {
            const std::string& dep = *f.next++;
            if (auto it = waves.find(dep); it != waves.end()) {
                f.value = std::max(f.value, plus_one(it->second));
            } else if (in_progress.count(dep)) {
                f.value = std::max(f.value, plus_one(0));
            } else {
                push(dep);  // its wave is folded into this frame when it finishes
            }
            continue;
        }
        const uint32_t value = f.value;
        in_progress.erase(f.name);
        waves[f.name] = value;
        stack.pop_back();
        // The finished frame's wave is folded into its parent as one more than itself; only the
        // outermost frame's wave becomes the result.
        if (stack.empty()) result = value;
        else stack.back().value = std::max(stack.back().value, plus_one(value));
    }
    return result;
}

WaveMap compute_waves(const DepMap& deps) {
    WaveMap waves;
    // Names already memoised by an earlier walk return at once, so each name's walk runs once.
    for (const auto& entry : deps) {
        std::set<std::string> in_progress;
        wave_of(entry.first, deps, waves, in_progress);
    }
    return waves;
}

bool cmp_by_wave_then_name(const WaveMap& waves, const std::string& a, const std::string& b) {
    auto wave = [&](const std::string& n) {
        auto it = waves.find(n);
        // A name without a wave sorts as wave 0; equal waves fall back to byte-wise name order.
        return it == waves.end() ? 0u : it->second;
    };
    uint32_t wa = wave(a), wb = wave(b);
    if (wa != wb) return wa < wb;
    return a < b;
}

BuildDeps build_deps(const std::vector<sln::Project>& projects, const std::filesystem::path& root) {
    const std::string root_key = graph::path_match_key(sln::normalize_path(root));
    DirectDeps maps = direct_deps_by_name(projects);
    WaveMap waves = compute_waves(maps.deps);

    BuildDeps doc;
    for (const auto& p : projects) {
        BuildDepsEntry e;
        // The lists come from sets, so deps and dependents are in ascending name order.
        if (auto it = maps.deps.find(p.name); it != maps.deps.end()) e.deps.assign(it->second.begin(), it->second.end());
        if (auto it = maps.reverse.find(p.name); it != maps.reverse.end())
            e.dependents.assign(it->second.begin(), it->second.end());
        e.rebuild_on_change = rebuild_list(p.name, maps.reverse, waves);
        auto rest = strip_root(p.path, root_key);
        // A path outside the root is kept as the project wrote it.
        e.path = rest ? std::move(*rest) : p.path;
        auto wave = waves.find(p.name);
        e.wave = wave == waves.end() ? 0 : wave->second;
        // Projects sharing a name collapse into one entry, the last listed one's.
        doc.projects.insert_or_assign(p.name, std::move(e));
    }
    return doc;
}

Result<std::string> render_build_deps(const BuildDeps& doc) {
    auto json = build_deps_json(doc);
    if (!json) return std::move(json).error();
    return dump(*json, true);
}

Result<std::string> render_build_deps_compact(const BuildDeps& doc) {
    auto json = build_deps_json(doc);
    if (!json) return std::move(json).error();
    return dump(*json, false);
}

BuildPlan build_plan(const std::vector<sln::Project>& projects) {
    DirectDeps maps = direct_deps_by_name(projects);
    WaveMap waves = compute_waves(maps.deps);

    BuildPlan plan;
    // Counts list entries, so projects sharing a name are each counted, and each also appears in
    // its wave's list.
    plan.total_projects = projects.size();
    for (const auto& p : projects) {
        auto it = waves.find(p.name);
        const uint32_t w = it == waves.end() ? 0 : it->second;
        // Grown on demand so index w exists.
        if (plan.waves.size() <= w) plan.waves.resize(static_cast<size_t>(w) + 1);
        plan.waves[w].push_back(p.name);
    }
    for (auto& list : plan.waves) std::stable_sort(list.begin(), list.end());

    // The chain starts at the highest wave, from the smallest name that has it.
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
        // Walks down one wave at a time, taking the smallest dependency exactly one wave lower.
        // For example, A(2) with deps {B(1), D(1)} and B with dep C(0) gives A, B, C, reversed to
        // C, B, A. If no dependency is exactly one lower, as can happen in a cycle, the chain
        // stops short.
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
        std::reverse(path.begin(), path.end());
        plan.critical_path = std::move(path);
    }
    // Counted after the walk, so an empty project list gives 0 waves and a path length of 0.
    plan.wave_count = plan.waves.size();
    plan.critical_path_length = plan.critical_path.size();
    return plan;
}

std::string render_build_plan(const BuildPlan& plan) {
    auto text = dump(build_plan_json(plan), true);
    // A dump failure yields an empty string rather than an error.
    return text ? std::move(*text) : std::string();
}

std::string render_build_plan_compact(const BuildPlan& plan) {
    auto text = dump(build_plan_json(plan), false);
    return text ? std::move(*text) : std::string();
}

}  // namespace ombrix::build_plan

/*
 * Derives the per-project measures from the project graph and builds the display ids the atlas
 * uses. Each table function first gives every project in g.projects an entry, so projects without
 * edges still appear, and then walks the reference edges through for_each_project_edge.
 * project_layers copies the project nodes into a smaller graph and ranks its strongly connected
 * components. display_ids strips the prefix found by common_name_prefix and numbers repeated short
 * names. The builder reads these tables with at(), so each project must have an entry in each one.
 */
#include "atlas/measures.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "core/text.hpp"
#include "model/path_compare.hpp"

namespace ombrix::atlas {

namespace {

// Calls f(source node, target node) for every project-reference edge between two project nodes,
// in edge order.
template <typename F>
void for_each_project_edge(const graph::ProjectGraph& g, F&& f) {
    // Edges of any other kind, and edges that touch a non-project node, are skipped.
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        if (edge.value != graph::EdgeKind::ProjectRef) continue;
        if (!g.graph.node(edge.source).is_project() || !g.graph.node(edge.target).is_project()) continue;
        f(edge.source, edge.target);
    }
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The name up to and including its `depth`-th ".", when it has that many.
std::optional<std::string_view> dotted_prefix(std::string_view name, size_t depth) {
    // For "Demo.Shop.Api" at depth 2, the first '.' is at 4, so pos becomes 5; the next is at 9,
    // so pos becomes 10 and the result is "Demo.Shop.". At depth 3 the result is nullopt.
    size_t pos = 0;
    for (size_t d = 0; d < depth; ++d) {
        pos = name.find('.', pos);
        if (pos == std::string_view::npos) return std::nullopt;
        ++pos;
    }
    return name.substr(0, pos);
}

// substr clamps to the text, so a prefix longer than the text compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::unordered_map<uint64_t, FanCounts> fan_counts(const graph::ProjectGraph& g) {
    std::unordered_map<uint64_t, FanCounts> fans;
    fans.reserve(g.projects.size());
    // operator[] creates zero counts, so a project with no edges still has an entry.
    for (const auto& entry : g.projects) fans[entry.first];
    for_each_project_edge(g, [&](uint32_t source, uint32_t target) {
        ++fans[g.graph.node(source).project_id].out;
        ++fans[g.graph.node(target).project_id].in;
    });
    return fans;
}

std::unordered_map<uint64_t, std::vector<uint64_t>> resolved_refs(const graph::ProjectGraph& g) {
    // The graph adds each project's edges in the order of its references.
    std::unordered_map<uint64_t, std::vector<uint64_t>> refs;
    refs.reserve(g.projects.size());
    for (const auto& entry : g.projects) refs[entry.first];
    for_each_project_edge(g, [&](uint32_t source, uint32_t target) {
        refs[g.graph.node(source).project_id].push_back(g.graph.node(target).project_id);
    });
    return refs;
}

std::unordered_set<uint64_t> cycle_set(const std::vector<std::vector<uint64_t>>& cycles) {
    std::unordered_set<uint64_t> set;
    for (const auto& cycle : cycles) set.insert(cycle.begin(), cycle.end());
    return set;
}

std::unordered_map<uint64_t, uint32_t> project_layers(const graph::ProjectGraph& g) {
    // The component search yields a component only after every component it reaches, so one pass
    // in that order finds each layer from layers already known, with no recursion over the graph.
    graph::DiGraph<uint32_t, char> layer_graph;
    // Non-project nodes stay at kNoIndex; they are never looked up, because only edges between two
    // project nodes are copied.
    std::vector<uint32_t> node_of(g.graph.node_count(), graph::kNoIndex);
    for (uint32_t v = 0; v < g.graph.node_count(); ++v) {
        if (g.graph.node(v).is_project()) node_of[v] = layer_graph.add_node(v);
    }
    for_each_project_edge(g, [&](uint32_t source, uint32_t target) {
        layer_graph.add_edge(node_of[source], node_of[target], 0);
    });

    const auto components = layer_graph.strongly_connected_components();
    std::vector<uint32_t> component_of(layer_graph.node_count());
    for (uint32_t c = 0; c < components.size(); ++c) {
        for (uint32_t v : components[c]) component_of[v] = c;
    }
    // For the chain A→B→C, C's component comes first and gets 0, B gets 1 and A gets 2. With B↔C
    // and A→B, {B,C} is one component at 0 and A gets 1.
    std::vector<uint32_t> layer(components.size(), 0);
    for (uint32_t c = 0; c < components.size(); ++c) {
        for (uint32_t v : components[c]) {
            layer_graph.for_each_out_edge(v, [&](uint32_t e) {
                const uint32_t other = component_of[layer_graph.edge(e).target];
                // Edges inside a component are ignored, so a cycle does not raise its own layer.
                if (other != c) layer[c] = std::max(layer[c], layer[other] + 1);
            });
        }
    }

    std::unordered_map<uint64_t, uint32_t> layers;
    layers.reserve(g.projects.size());
    for (const auto& entry : g.projects) {
        const uint32_t node = node_of[g.project_nodes.at(entry.first)];
        layers[entry.first] = layer[component_of[node]];
    }
    return layers;
}

bool is_composition_root(const std::string& name, uint64_t fan_in, uint64_t fan_out) {
    if (fan_in != 0 || fan_out <= 2) return false;
    std::string_view rest(name);
    while (!rest.empty()) {
        const size_t dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        // Empty pieces, from leading, trailing or doubled dots, are skipped.
        if (piece.empty()) continue;
        std::string segment(piece);
        for (char& c : segment) c = text::ascii_lower(c);
        // The match is on the end of a segment, not the whole segment: "Shop.IntegrationTests"
        // fails on "tests", and "Demo.Contest" fails on "test".
        for (std::string_view suffix : {"test", "tests", "testing", "installer"}) {
            if (ends_with(segment, suffix)) return false;
        }
    }
    return true;
}

std::vector<std::string> composition_root_ids(const std::vector<AtlasProject>& projects) {
    std::vector<std::string> ids;
    for (const auto& p : projects) {
        if (is_composition_root(p.name, p.fan_in, p.fan_out)) ids.push_back(p.id);
    }
    return ids;
}

std::optional<std::string> common_name_prefix(const std::vector<std::string>& names) {
    const size_t n = names.size();
    // Fewer than six names never get a prefix.
    if (n < 6) return std::nullopt;
    // Depth 3 is tried first, so a three-segment prefix wins over a two-segment one whenever it
    // qualifies.
    for (size_t depth : {3, 2}) {
        std::map<std::string_view, size_t> counts;
        for (const auto& name : names) {
            if (auto prefix = dotted_prefix(name, depth)) ++counts[*prefix];
        }
        if (counts.empty()) continue;
        // Ties go to the smallest candidate in byte order: the first met in map order.
        auto best = counts.begin();
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            if (it->second > best->second) best = it;
        }
        // At least half means 2·count ≥ n: for n=7 the best candidate needs 4 names.
        if (2 * best->second < n) continue;
        const std::string_view candidate = best->first;

        std::unordered_set<std::string_view> whole;     // names that do not begin with the candidate
        std::unordered_set<std::string_view> shortened; // what is left of those that do
        for (const auto& name : names) {
            if (!starts_with(name, candidate)) {
                whole.insert(name);
            } else if (name.size() > candidate.size()) {
                shortened.insert(std::string_view(name).substr(candidate.size()));
            }
        }
        bool collides = false;
        for (std::string_view s : shortened) {
            if (whole.count(s)) {
                collides = true;
                break;
            }
        }
        // With "Demo.Shop.Api" and a whole name "Api", stripping would make both "Api", so this
        // candidate is rejected and the next depth is tried.
        if (!collides) return std::string(candidate);
    }
    return std::nullopt;
}

std::unordered_map<uint64_t, std::string> display_ids(const graph::ProjectGraph& g) {
    std::vector<std::string> names;
    names.reserve(g.projects.size());
    for (const auto& entry : g.projects) names.push_back(entry.second.name);
    const std::optional<std::string> prefix = common_name_prefix(names);

    // Groups by short name, each group's ids ascending (the map walks ids in ascending order).
    std::map<std::string, std::vector<uint64_t>> groups;
    for (const auto& [id, project] : g.projects) {
        const std::string& name = project.name;
        // A name equal to the prefix keeps its whole name, since stripping it would leave nothing.
        if (prefix && name.size() > prefix->size() && starts_with(name, *prefix)) {
            groups[name.substr(prefix->size())].push_back(id);
        } else {
            groups[name].push_back(id);
        }
    }

    // A numbered id must not repeat a short name: the focus maps key on display ids.
    std::unordered_set<std::string> used;
    used.reserve(groups.size());
    // Every short name is reserved before any number is given out, so a numbered id never takes
    // the text of a later group's name.
    for (const auto& entry : groups) used.insert(entry.first);

    std::unordered_map<uint64_t, std::string> table;
    table.reserve(g.projects.size());
    for (auto& [short_name, ids] : groups) {
        if (ids.size() > 1) {
            // The stable sort by path components makes the project first in path order keep the
            // bare short name.
            std::stable_sort(ids.begin(), ids.end(), [&](uint64_t a, uint64_t b) {
                return model::compare_path_components(g.projects.at(a).path, g.projects.at(b).path) < 0;
            });
        }
        table[ids.front()] = short_name;
        uint64_t number = 2;
        for (size_t i = 1; i < ids.size(); ++i) {
            // Given two "Core" projects and one whose short name is "Core#2", the second Core
            // skips "Core#2" and becomes "Core#3".
            std::string id = fmt::format("{}#{}", short_name, number++);
            while (used.count(id)) id = fmt::format("{}#{}", short_name, number++);
            used.insert(id);
            table[ids[i]] = std::move(id);
        }
    }
    return table;
}

std::vector<std::string> display_ids_of(const std::vector<uint64_t>& ids,
                                        const std::unordered_map<uint64_t, std::string>& table) {
    std::vector<std::string> out;
    out.reserve(ids.size());
    // at() throws for an id that has no entry in the table.
    for (uint64_t id : ids) out.push_back(table.at(id));
    return out;
}

}  // namespace ombrix::atlas

/*
 * Builds the project dependency graph from a discovered project list and derives the views that
 * reports read from it. resolve_project_refs matches each project reference to a list position by
 * normalised path key. build_project_graph then adds one node per project in input order and walks
 * the projects in ascending id order, adding ProjectRef edges or recording unresolved references;
 * on request it also adds shared package nodes with PackageRef edges. find_cycles and find_orphans
 * read only ProjectRef edges, and node_key, node_label and project_name give the strings renderers
 * print.
 */
#include "graph/project_graph.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "model/path_identity.hpp"

namespace ombrix::graph {

namespace {

// project_name returns this by reference, so it is a namespace-scope object that outlives every
// caller.
const std::string kUnknown = "<unknown>";

}  // namespace

// The result refers into `projects` or to kUnknown; a caller keeping it must not outlive or modify
// the map.
const std::string& project_name(const std::map<uint64_t, model::Project>& projects, uint64_t id) {
    auto it = projects.find(id);
    return it == projects.end() ? kUnknown : it->second.name;
}

// The prefixes keep the two kinds apart: project 7 gives "p7", package Foo gives "k:Foo", and no
// project key starts with "k:".
std::string node_key(const NodeKind& node) {
    if (node.is_project()) return fmt::format("p{}", node.project_id);
    return fmt::format("k:{}", node.package_name);
}

std::string node_label(const std::map<uint64_t, model::Project>& projects, const NodeKind& node) {
    if (node.is_project()) return project_name(projects, node.project_id);
    return fmt::format("\xF0\x9F\x93\xA6 {}", node.package_name);
}

std::vector<std::vector<ResolvedRef>> resolve_project_refs(const std::vector<model::Project>& projects) {
    // A later project of the same path takes the key over.
    std::unordered_map<std::string, size_t> index_by_path;
    // Every project is keyed before any lookup, so a reference can name a project listed after it;
    // if positions 1 and 4 share a key, the key maps to 4.
    for (size_t i = 0; i < projects.size(); ++i) index_by_path[model::path_match_key(projects[i].path)] = i;

    std::vector<std::vector<ResolvedRef>> out(projects.size());
    for (size_t i = 0; i < projects.size(); ++i) {
        out[i].reserve(projects[i].project_refs.size());
        for (const auto& ref : projects[i].project_refs) {
            ResolvedRef r;
            // The normalised path is kept whether or not it resolves, so unresolved references
            // report it rather than the raw text; an unmatched ref leaves target empty.
            r.normalized = paths::normalize_path(ref);
            if (auto hit = index_by_path.find(model::path_match_key(r.normalized)); hit != index_by_path.end()) {
                r.target = hit->second;
            }
            out[i].push_back(std::move(r));
        }
    }
    return out;
}

ProjectGraph build_project_graph(std::vector<model::Project> projects, bool include_packages) {
    ProjectGraph g;
    auto resolved = resolve_project_refs(projects);
    // Projects are walked in ascending id order; the resolution is indexed by input position.
    std::map<uint64_t, size_t> position_of;
    std::vector<uint64_t> id_at(projects.size());
    for (size_t i = 0; i < projects.size(); ++i) {
        id_at[i] = projects[i].id;
        position_of[projects[i].id] = i;
    }
    for (size_t i = 0; i < projects.size(); ++i) {
        const uint64_t id = projects[i].id;
        // Node indices follow input order, not id order; a repeated id overwrites both the
        // project_nodes entry and the stored project, keeping the last.
        g.project_nodes[id] = g.graph.add_node(NodeKind::project(id));
        g.projects.insert_or_assign(id, std::move(projects[i]));
    }
    projects.clear();

    for (const auto& [id, project] : g.projects) {
        const uint32_t source = g.project_nodes.at(id);
        for (ResolvedRef& ref : resolved[position_of.at(id)]) {
            if (ref.target) {
                // ref.target is an input position: with target 2 and id_at[2] == 15, the edge goes
                // to project 15's node.
                g.graph.add_edge(source, g.project_nodes.at(id_at[*ref.target]), EdgeKind::ProjectRef);
            } else {
                // The normalised path is moved out, which is why `resolved` is walked through
                // non-const references.
                g.unresolved.push_back(UnresolvedRef{id, std::move(ref.normalized)});
            }
        }
        if (!include_packages) continue;
        for (const auto& package : project.package_refs) {
            auto it = g.package_nodes.find(package.name);
            // The first project naming a package creates its node and later ones reuse it, so
            // every reference to one exact name points at one node.
            if (it == g.package_nodes.end()) {
                it = g.package_nodes.emplace(package.name, g.graph.add_node(NodeKind::package(package.name))).first;
            }
            g.graph.add_edge(source, it->second, EdgeKind::PackageRef);
        }
    }
    return g;
}

std::vector<std::vector<uint64_t>> find_cycles(const ProjectGraph& g) {
    // A project-only graph, node i holding the i-th smallest id.
    DiGraph<uint64_t, char> projects_only;
    std::unordered_map<uint64_t, uint32_t> node_of;
    for (const auto& entry : g.projects) node_of[entry.first] = projects_only.add_node(entry.first);
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        if (edge.value != EdgeKind::ProjectRef) continue;
        const NodeKind& from = g.graph.node(edge.source);
        const NodeKind& to = g.graph.node(edge.target);
        if (!from.is_project() || !to.is_project()) continue;
        auto a = node_of.find(from.project_id);
        auto b = node_of.find(to.project_id);
        if (a == node_of.end() || b == node_of.end()) continue;
        projects_only.add_edge(a->second, b->second, 0);
    }

    std::vector<std::vector<uint64_t>> cycles;
    for (const auto& component : projects_only.strongly_connected_components()) {
        bool is_cycle = component.size() >= 2;
        // A one-member component is a cycle only when its node has a self-loop, found by scanning
        // its out-edges for one that targets itself.
        if (!is_cycle) {
            const uint32_t v = component.front();
            projects_only.for_each_out_edge(v, [&](uint32_t e) {
                if (projects_only.edge(e).target == v) is_cycle = true;
            });
        }
        if (!is_cycle) continue;
        std::vector<uint64_t> ids;
        ids.reserve(component.size());
        for (uint32_t v : component) ids.push_back(projects_only.node(v));
        cycles.push_back(std::move(ids));
    }
    return cycles;
}

std::vector<uint64_t> find_orphans(const ProjectGraph& g) {
    std::unordered_set<uint32_t> linked;
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        if (edge.value != EdgeKind::ProjectRef) continue;
        // A self-loop marks its project as linked, so a project that references only itself is not
        // an orphan.
        linked.insert(edge.source);
        linked.insert(edge.target);
    }
    std::vector<uint64_t> orphans;
    for (const auto& [id, node] : g.project_nodes) {
        // project_nodes is unordered, so the sort below alone fixes the result order.
        if (!linked.count(node)) orphans.push_back(id);
    }
    // Ties of equal names are broken by id so the order never depends on hash order.
    std::sort(orphans.begin(), orphans.end(), [&](uint64_t a, uint64_t b) {
        const std::string& na = project_name(g.projects, a);
        const std::string& nb = project_name(g.projects, b);
        if (na != nb) return na < nb;
        return a < b;
    });
    return orphans;
}

std::vector<EdgeKeys> graph_edge_keys(const ProjectGraph& g) {
    std::vector<EdgeKeys> out;
    out.reserve(g.graph.edge_count());
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        out.push_back(EdgeKeys{node_key(g.graph.node(edge.source)), node_key(g.graph.node(edge.target)), edge.value});
    }
    return out;
}

}  // namespace ombrix::graph

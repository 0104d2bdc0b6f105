/*
 * Builds one JSON object from a project graph with five arrays in this order: nodes, edges,
 * cycles, orphans and unresolved references. Nodes are written in index order with a key, a label
 * and a kind, edges come from graph_edge_keys, and cycles and orphans list project names. Only the
 * unresolved targets go through a path conversion that can fail, and a failure there ends the
 * whole write with that error.
 */
#include "documents/graph_json.hpp"

#include <utility>

#include "core/json.hpp"

namespace ombrix::documents {

using graph::EdgeKind;
using graph::NodeKind;

Result<std::string> write_graph_json(const graph::ProjectGraph& g) {
    using Json = json::Tree;
    Json doc = Json::object();
    Json nodes = Json::array();
    for (uint32_t n = 0; n < g.graph.node_count(); ++n) {
        const NodeKind& node = g.graph.node(n);
        Json o = Json::object();
        o["key"] = graph::node_key(node);
        o["label"] = graph::node_label(g.projects, node);
        // Any node that is not a project is written as a package.
        o["kind"] = node.is_project() ? "project" : "package";
        nodes.push_back(std::move(o));
    }
    doc["nodes"] = std::move(nodes);
    Json edges = Json::array();
    for (auto& edge : graph::graph_edge_keys(g)) {
        Json o = Json::object();
        o["from"] = std::move(edge.from);
        o["to"] = std::move(edge.to);
        // Every edge kind other than ProjectRef is written as PackageRef.
        o["kind"] = edge.kind == EdgeKind::ProjectRef ? "ProjectRef" : "PackageRef";
        edges.push_back(std::move(o));
    }
    doc["edges"] = std::move(edges);
    Json cycles = Json::array();
    for (const auto& cycle : graph::find_cycles(g)) {
        Json names = Json::array();
        for (uint64_t id : cycle) names.push_back(graph::project_name(g.projects, id));
        cycles.push_back(std::move(names));
    }
    doc["cycles"] = std::move(cycles);
    Json orphans = Json::array();
    for (uint64_t id : graph::find_orphans(g)) orphans.push_back(graph::project_name(g.projects, id));
    doc["orphans"] = std::move(orphans);
    Json unresolved = Json::array();
    for (const auto& u : g.unresolved) {
        Json o = Json::object();
        o["from"] = u.from;
        // The first target that cannot be turned into text returns its error, and no document is
        // produced.
        OMBRIX_TRY_BIND(auto target, json::path_text(u.target));
        o["target"] = std::move(target);
        unresolved.push_back(std::move(o));
    }
    doc["unresolved"] = std::move(unresolved);
    return json::dump(doc, false);
}

}  // namespace ombrix::documents

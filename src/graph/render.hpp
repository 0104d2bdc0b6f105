#pragma once
// The machine-readable forms of the project graph (DOT, Mermaid, JSON) and of the project list.

#include <string>
#include <vector>

#include "core/error.hpp"
#include "graph/project_graph.hpp"
#include "sln/project.hpp"

namespace ombrix::graph {

struct EdgeKeys {
    std::string from;  // node key of the source
    std::string to;    // node key of the target
    EdgeKind kind;
};

// Every edge in edge index order, with the keys of its ends.
std::vector<EdgeKeys> graph_edge_keys(const ProjectGraph& graph);

// Graphviz DOT; keys and labels have `"` and `\` escaped.
std::string write_dot(const ProjectGraph& graph);
// A Mermaid flowchart; a `"` in a label is written as "#quot;".
std::string write_mermaid(const ProjectGraph& graph);
// Pretty JSON: nodes, edges, cycles, orphans, unresolved. Fails on a target path that is not UTF-8.
Result<std::string> write_graph_json(const ProjectGraph& graph);

// The pretty JSON array of the projects, in the given order. Fails on a path that is not UTF-8.
Result<std::string> render_scan_json(const std::vector<sln::Project>& projects);

}  // namespace ombrix::graph

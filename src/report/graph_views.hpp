#pragma once
// The project graph as pictures for people: Graphviz DOT and a Mermaid flowchart.

#include <string>

#include "graph/project_graph.hpp"

namespace ombrix::report {

// Graphviz DOT; keys and labels have `"` and `\` escaped.
std::string write_dot(const graph::ProjectGraph& graph);
// A Mermaid flowchart; a `"` in a label is written as "#quot;".
std::string write_mermaid(const graph::ProjectGraph& graph);

}  // namespace ombrix::report

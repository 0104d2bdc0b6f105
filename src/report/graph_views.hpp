#pragma once
// The project graph as pictures for people: Graphviz DOT and a Mermaid flowchart.

#include <string>
#include <string_view>

#include "graph/project_graph.hpp"

namespace ombrix::report {

// `text` for a DOT quoted string: control characters shown as U+FFFD (text::terminal_safe), then
// `"` and `\` get a backslash before them.
std::string dot_escape(std::string_view text);
// `text` for a quoted Mermaid label: control characters shown as U+FFFD, then `"` becomes "#quot;".
std::string mermaid_escape(std::string_view text);

// Graphviz DOT; keys and labels have `"` and `\` escaped.
std::string write_dot(const graph::ProjectGraph& graph);
// A Mermaid flowchart; a `"` in a label is written as "#quot;".
std::string write_mermaid(const graph::ProjectGraph& graph);

}  // namespace ombrix::report

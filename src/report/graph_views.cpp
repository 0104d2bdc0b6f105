/*
 * Renders a graph::ProjectGraph as Graphviz DOT or as a Mermaid flowchart. Both walk the nodes by
 * index and then the edges, labelling nodes with node_label and escaping every key and label after
 * terminal_safe. Project nodes keep the default rounded box in DOT while other nodes become grey
 * ellipses; project-reference edges are solid and other edges dashed in both formats.
 */
#include "report/graph_views.hpp"

#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "core/terminal_text.hpp"

namespace ombrix::report {

using graph::EdgeKind;
using graph::NodeKind;
using graph::node_key;
using graph::node_label;

std::string dot_escape(std::string_view raw) {
    const std::string text = text::terminal_safe(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Escaping runs on the converted text, so the checks see exactly what is printed. Example:
        // say "x" becomes say \"x\".
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string mermaid_escape(std::string_view raw) {
    const std::string text = text::terminal_safe(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"') out += "#quot;";
        else out.push_back(c);
    }
    return out;
}

std::string write_dot(const graph::ProjectGraph& g) {
    std::string out = "digraph projects {\n  rankdir=LR;\n  node [shape=box, style=rounded];\n";
    for (uint32_t n = 0; n < g.graph.node_count(); ++n) {
        const NodeKind& node = g.graph.node(n);
        const char* attrs = node.is_project()
                                ? ""
                                : ", shape=ellipse, style=\"filled,rounded\", fillcolor=\"#eeeeee\"";
        // DOT identifies nodes by their quoted key, so nodes with equal keys would be one DOT
        // node; the label is only what is drawn.
        out += fmt::format("  \"{}\" [label=\"{}\"{}];\n", dot_escape(node_key(node)),
                           dot_escape(node_label(g.projects, node)), attrs);
    }
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        const char* attrs = edge.value == EdgeKind::ProjectRef ? "" : " [style=dashed, color=gray]";
        out += fmt::format("  \"{}\" -> \"{}\"{};\n", dot_escape(node_key(g.graph.node(edge.source))),
                           dot_escape(node_key(g.graph.node(edge.target))), attrs);
    }
    out += "}\n";
    return out;
}

std::string write_mermaid(const graph::ProjectGraph& g) {
    std::string out = "flowchart LR\n";
    // Mermaid identifiers are "n" plus the node index; keys serve only to look them up when
    // writing edges.
    std::unordered_map<std::string, std::string> ident_by_key;
    for (uint32_t n = 0; n < g.graph.node_count(); ++n) {
        const NodeKind& node = g.graph.node(n);
        std::string ident = fmt::format("n{}", n);
        out += fmt::format("  {}[\"{}\"]\n", ident, mermaid_escape(node_label(g.projects, node)));
        ident_by_key[node_key(node)] = std::move(ident);
    }
    // Edges come from graph_edge_keys as key pairs, so they are matched to the n-identifiers
    // through ident_by_key.
    for (const auto& edge : graph::graph_edge_keys(g)) {
        const char* arrow = edge.kind == EdgeKind::ProjectRef ? "-->" : "-.->";
        out += fmt::format("  {} {} {}\n", ident_by_key[edge.from], arrow, ident_by_key[edge.to]);
    }
    return out;
}

}  // namespace ombrix::report

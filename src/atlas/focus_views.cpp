/*
 * Renders a FocusView as plain text, Graphviz DOT, a Mermaid flowchart or JSON. Each writer reads
 * only the view's nodes, edges and focus id. The text form uses focus_node and neighbours to list
 * only the focus's direct neighbours, drawn from the edge list. The DOT and Mermaid forms pass
 * each string through terminal_safe before their own escaping. The JSON form carries ids only,
 * with no names, areas or layers.
 */
#include "atlas/focus_views.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "core/document.hpp"
#include "core/terminal_text.hpp"
#include "report/graph_views.hpp"

namespace ombrix::atlas {

namespace {

using text::terminal_safe;

// A linear search by display id. It returns nullptr when the focus is not among the nodes, and
// write_focus_text then leaves out the focus header.
const AtlasProject* focus_node(const FocusView& view) {
    for (const AtlasProject* p : view.nodes) {
        if (p->id == view.focus) return p;
    }
    return nullptr;
}

// The nodes at the other end of the edges that leave the focus (`dependencies`) or enter it,
// one per edge, by name.
std::vector<const AtlasProject*> neighbours(const FocusView& view, bool dependencies) {
    // emplace keeps the first pointer when an id repeats.
    std::unordered_map<std::string_view, const AtlasProject*> by_id;
    for (const AtlasProject* p : view.nodes) by_id.emplace(p->id, p);
    std::vector<const AtlasProject*> out;
    for (const auto& [from, to] : view.edges) {
        // For dependencies the focus must be the source and the far end is the target; for
        // dependents it is the other way round. Because a reference listed twice appears twice in
        // the edges, a neighbour can be listed twice.
        const std::string& near = dependencies ? from : to;
        const std::string& far = dependencies ? to : from;
        if (near != view.focus) continue;
        const auto it = by_id.find(far);
        if (it != by_id.end()) out.push_back(it->second);
    }
    // The sort is stable, so projects with equal names keep their edge order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AtlasProject* a, const AtlasProject* b) { return a->name < b->name; });
    return out;
}

}  // namespace

std::string write_focus_text(const FocusView& view) {
    std::string out;
    // Without a focus node, the output starts at the blank line before the counts.
    if (const AtlasProject* f = focus_node(view)) {
        out += fmt::format("focus: {}\n  area={}  layer={}  fan_in={}  fan_out={}\n", terminal_safe(f->name),
                           terminal_safe(f->area), f->layer, f->fan_in, f->fan_out);
    }
    out += fmt::format("\nnodes: {}  edges: {}  (up={} down={})\n", view.nodes.size(), view.edges.size(), view.up,
                       view.down);
    // Only depth-1 neighbours are listed, even when up or down is larger. The counts line above
    // still reports every node and edge.
    const auto dependents = neighbours(view, false);
    out += fmt::format("\ndepended on by (depth 1, {} shown):\n", dependents.size());
    for (const AtlasProject* p : dependents) {
        out += fmt::format("  \u2190 {} [{} L{}]\n", terminal_safe(p->name), terminal_safe(p->area), p->layer);
    }
    const auto dependencies = neighbours(view, true);
    out += fmt::format("\ndepends on (depth 1, {} shown):\n", dependencies.size());
    for (const AtlasProject* p : dependencies) {
        out += fmt::format("  \u2192 {} [{} L{}]\n", terminal_safe(p->name), terminal_safe(p->area), p->layer);
    }
    return out;
}

std::string write_focus_dot(const FocusView& view) {
    auto quoted = [](std::string_view text) { return report::dot_escape(terminal_safe(text)); };
    std::string out = "digraph focus {\n  rankdir=LR;\n  node [shape=box, style=rounded];\n";
    for (const AtlasProject* p : view.nodes) {
        // The focus replaces the default rounded style with "filled,rounded" so that the fill
        // colour shows.
        const char* attrs = p->id == view.focus ? ", style=\"filled,rounded\", fillcolor=\"#ffd966\"" : "";
        // The escaped "\\n" puts a literal backslash-n into the DOT label, which Graphviz renders
        // as a line break.
        out += fmt::format("  \"{}\" [label=\"{}\\nL{} \u00b7 {}\"{}];\n", quoted(p->id), quoted(p->name), p->layer,
                           quoted(p->area), attrs);
    }
    for (const auto& [from, to] : view.edges) {
        out += fmt::format("  \"{}\" -> \"{}\";\n", quoted(from), quoted(to));
    }
    out += "}\n";
    return out;
}

std::string write_focus_mermaid(const FocusView& view) {
    auto label = [](std::string_view text) { return report::mermaid_escape(terminal_safe(text)); };
    std::string out = "flowchart LR\n";
    // Nodes are named by position (n0, n1, ...), so the display id itself never appears as a
    // Mermaid node name.
    std::unordered_map<std::string_view, size_t> position;
    for (size_t i = 0; i < view.nodes.size(); ++i) {
        const AtlasProject* p = view.nodes[i];
        position.emplace(p->id, i);
        out += fmt::format("  n{}[\"{}<br/>L{} \u00b7 {}\"]{}\n", i, label(p->name), p->layer, label(p->area),
                           p->id == view.focus ? ":::focus" : "");
    }
    for (const auto& [from, to] : view.edges) {
        const auto a = position.find(from);
        const auto b = position.find(to);
        // An edge with either end outside the node list is skipped rather than given a new node.
        if (a != position.end() && b != position.end()) out += fmt::format("  n{} --> n{}\n", a->second, b->second);
    }
    // The classDef at the end styles the one node tagged ":::focus" above.
    out += "  classDef focus fill:#ffd966,stroke:#c08000,stroke-width:2px;\n";
    return out;
}

std::string write_focus_json(const FocusView& view) {
    // ordered_json keeps the order of insertion, so the keys come out as edges, focus, nodes.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    auto edges = nlohmann::ordered_json::array();
    for (const auto& [from, to] : view.edges) edges.push_back(nlohmann::ordered_json::array({from, to}));
    auto nodes = nlohmann::ordered_json::array();
    for (const AtlasProject* p : view.nodes) nodes.push_back(p->id);
    doc["edges"] = std::move(edges);
    doc["focus"] = view.focus;
    doc["nodes"] = std::move(nodes);
    return document::render(doc, false, false);
}

}  // namespace ombrix::atlas

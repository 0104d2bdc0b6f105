#pragma once
// The four forms of a focus neighbourhood: plain text for a person, Graphviz DOT and a Mermaid
// flowchart for a picture, pretty JSON for a program. Each returns the whole text and never fails.
// Names, ids and areas reach the text, DOT and Mermaid forms with control characters replaced
// (text::terminal_safe) and escaped where the format quotes them.

#include <string>

#include "atlas/focus.hpp"

namespace ombrix::atlas {

// The focus with its area, layer and fan counts, the node and edge counts with the hops asked for,
// then the projects with a reference to the focus ("←") and those the focus references ("→"),
// one line per reference, by name. No colour. Ends with a line break.
std::string write_focus_text(const FocusView& view);
// A left-to-right digraph keyed by display id, labels "name\nL{layer} · area", the focus filled.
// Ends with a line break.
std::string write_focus_dot(const FocusView& view);
// A left-to-right flowchart whose nodes are n0, n1, ... in node order, the focus in class "focus".
// Ends with a line break.
std::string write_focus_mermaid(const FocusView& view);
// {"edges": [[from, to], ...], "focus": id, "nodes": [id, ...]} in pretty JSON, with no line
// break at the end.
std::string write_focus_json(const FocusView& view);

}  // namespace ombrix::atlas

#include "source_scan/sexp.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "core/text.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::source_scan {

namespace {

void indent(std::string& out, size_t depth) { out.append(depth * 2, ' '); }

// Writes "(kind" and, for a leaf, its quoted text and ")". Returns whether the node has named
// children, whose text the caller then writes.
bool open_node(std::string& out, TSNode n, std::string_view source, size_t depth) {
    indent(out, depth);
    out += '(';
    out += ts_node_type(n);
    if (ts_node_named_child_count(n) > 0) return true;
    std::string_view leaf = ts::node_text(n, source);
    if (unicode::is_valid_utf8(leaf)) {
        std::string_view cut = text::first_chars(leaf, 80);
        out += " \"";
        for (char ch : cut) {
            if (ch == '\n') {
                out += ' ';
            } else if (ch == '\\') {
                out += "\\\\";
            } else if (ch == '"') {
                out += "\\\"";
            } else {
                out += ch;
            }
        }
        out += '"';
    }
    out += ')';
    return false;
}

}  // namespace

// The named nodes under `node` as an indented S-expression, leaves with their text. Walks with one
// cursor, so a deeply nested file cannot exhaust the stack.
Result<std::string> render_sexp(TSNode node, std::string_view source, size_t depth) {
    std::string out;
    if (!open_node(out, node, source, depth)) return out;
    ts::Cursor c(node);
    std::vector<size_t> open{depth};
    bool moved = c.first_child();
    for (;;) {
        if (moved) {
            TSNode n = c.node();
            if (ts_node_is_named(n)) {
                // `open` holds the levels above this node.
                if (open.size() >= kMaxSexpDepth) return make_error("syntax tree deeper than {} levels", kMaxSexpDepth);
                size_t d = open.back() + 1;
                out += '\n';
                if (const char* field = ts_tree_cursor_current_field_name(c.get())) {
                    indent(out, d);
                    out += field;
                    out += ":\n";
                }
                if (open_node(out, n, source, d)) {
                    open.push_back(d);
                    moved = c.first_child();
                    continue;
                }
            }
            moved = c.next_sibling();
            continue;
        }
        out += ')';
        open.pop_back();
        if (open.empty()) break;
        c.parent();
        moved = c.next_sibling();
    }
    return out;
}

}  // namespace ombrix::source_scan

// The `ts-dump` command: what the parser and the extraction make of one C# file, for a person.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/handlers.hpp"
#include "core/fs.hpp"
#include "core/unicode.hpp"
#include "source_scan/scan.hpp"
#include "source_scan/text.hpp"
#include "source_scan/ts.hpp"
#include "source_scan/ts_dump.hpp"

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

// The first line of a node's text, without its line end, cut to 80 characters.
std::string_view first_line(std::string_view s) {
    size_t lf = s.find('\n');
    if (lf != std::string_view::npos) {
        s = s.substr(0, lf);
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    }
    return text::first_chars(s, 80);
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

Status run_ts_dump(cli::TsDumpArgs args) {
    auto read = fs::read_utf8_file(args.file, fs::max_source_file);
    if (!read) return std::move(read).error();
    const std::string source = std::move(*read);

    auto parser = ts::csharp_parser();
    if (!parser) return std::move(parser).error();
    ts::Tree tree = parser->parse(source);
    if (!tree) return make_error("parse returned None");
    TSNode root = tree.root();

    std::string out = fmt::format("file: {}\n", args.file.string());
    out += fmt::format("root: kind={}  named_children={}  bytes={}  has_error={}\n", ts_node_type(root),
                       ts_node_named_child_count(root), ts_node_end_byte(root),
                       ts_node_has_error(root) ? "true" : "false");
    out += "\nusings (extracted):\n";
    auto usings = scan_usings(source);
    if (!usings) {
        OMBRIX_TRY(fs::write_stdout(out));
        return std::move(usings).error();
    }
    for (const auto& u : *usings) out += fmt::format("  {}\n", u);

    out += "\ntop-level named children:\n";
    uint32_t count = ts_node_named_child_count(root);
    ts::Cursor c(root);
    if (count > 0 && c.first_child()) {
        do {
            TSNode n = c.node();
            if (!ts_node_is_named(n)) continue;
            out += fmt::format("  [{}..{}] {:28} {}\n", ts_node_start_point(n).row + 1,
                               ts_node_end_point(n).row + 1, ts_node_type(n),
                               first_line(ts::node_text(n, source)));
        } while (c.next_sibling());
    }
    if (args.sexp) {
        // Built before anything is printed, so a tree too deep fails the command with no output.
        auto sexp = render_sexp(root, source, 0);
        if (!sexp) return std::move(sexp).error();
        // Appended, not formatted: the text can be hundreds of megabytes.
        out += "\nS-expression (with leaf text):\n";
        out += *sexp;
        out += '\n';
    }
    return fs::write_stdout(out);
}

}  // namespace ombrix::source_scan

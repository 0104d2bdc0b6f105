/*
 * Builds the text `ts-dump` prints for one C# source. It parses with a fresh C# parser, writes the
 * root summary, the usings as scan_usings extracts them, one row per top-level named child, and,
 * when asked, render_sexp's whole tree. Every failure returns a SyntaxDump whose status holds the
 * error and whose text is whatever may still be printed.
 */
#include "source_scan/syntax_dump.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/text.hpp"
#include "source_scan/scan.hpp"
#include "source_scan/sexp.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::source_scan {

namespace {

// The first line of a node's text, without its line end, cut to 80 characters.
std::string_view first_line(std::string_view s) {
    size_t lf = s.find('\n');
    if (lf != std::string_view::npos) {
        s = s.substr(0, lf);
        // The text stops at the first LF, and a CR just before it is dropped, so "class A\r\n{"
        // gives "class A" for CRLF files as well as LF ones.
        if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    }
    return text::first_chars(s, 80);
}

// The text defaults to empty; only the scan_usings failure passes in the text built so far.
SyntaxDump failed(Error error, std::string text = {}) { return SyntaxDump{std::move(text), std::move(error)}; }

}  // namespace

SyntaxDump dump_syntax(std::string_view label, std::string_view source, bool sexp) {
    auto parser = ts::csharp_parser();
    if (!parser) return failed(std::move(parser).error());
    ts::Tree tree = parser->parse(source);
    if (!tree) return failed(make_error("parse returned None"));
    TSNode root = tree.root();

    std::string out = fmt::format("file: {}\n", label);
    out += fmt::format("root: kind={}  named_children={}  bytes={}  has_error={}\n", ts_node_type(root),
                       ts_node_named_child_count(root), ts_node_end_byte(root),
                       ts_node_has_error(root) ? "true" : "false");
    out += "\nusings (extracted):\n";
    auto usings = scan_usings(source);
    // Here `out` already ends with the usings heading, so that heading is the last line shown
    // before the error.
    if (!usings) return failed(std::move(usings).error(), std::move(out));
    for (const auto& u : *usings) out += fmt::format("  {}\n", u);

    out += "\ntop-level named children:\n";
    uint32_t count = ts_node_named_child_count(root);
    ts::Cursor c(root);
    if (count > 0 && c.first_child()) {
        do {
            TSNode n = c.node();
            // In a do-while, `continue` jumps to next_sibling, so an anonymous child is skipped
            // without ending the walk. Rows are 0-based, hence the +1.
            if (!ts_node_is_named(n)) continue;
            out += fmt::format("  [{}..{}] {:28} {}\n", ts_node_start_point(n).row + 1, ts_node_end_point(n).row + 1,
                               ts_node_type(n), first_line(ts::node_text(n, source)));
        } while (c.next_sibling());
    }
    if (sexp) {
        // Built before anything is printed, so a tree too deep fails the dump with no text.
        auto text = render_sexp(root, source, 0);
        if (!text) return failed(std::move(text).error());
        // Appended, not formatted: the text can be hundreds of megabytes.
        out += "\nS-expression (with leaf text):\n";
        out += *text;
        out += '\n';
    }
    return SyntaxDump{std::move(out), {}};
}

}  // namespace ombrix::source_scan

// `ombrix ts-dump`: what the parser and the extraction make of one C# file, for a person.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "core/source_text.hpp"
#include "core/text.hpp"
#include "source_scan/scan.hpp"
#include "source_scan/sexp.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::commands {

namespace {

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

Status run_ts_dump(TsDumpArgs args) {
    auto read = source_text::read_source_file(args.file, source_text::Mode::raw_utf8);
    if (!read) return std::move(read).error();
    const std::string source = std::move(*read);

    auto parser = source_scan::ts::csharp_parser();
    if (!parser) return std::move(parser).error();
    source_scan::ts::Tree tree = parser->parse(source);
    if (!tree) return make_error("parse returned None");
    TSNode root = tree.root();

    std::string out = fmt::format("file: {}\n", args.file.string());
    out += fmt::format("root: kind={}  named_children={}  bytes={}  has_error={}\n", ts_node_type(root),
                       ts_node_named_child_count(root), ts_node_end_byte(root),
                       ts_node_has_error(root) ? "true" : "false");
    out += "\nusings (extracted):\n";
    auto usings = source_scan::scan_usings(source);
    if (!usings) {
        OMBRIX_TRY(fs::write_stdout(out));
        return std::move(usings).error();
    }
    for (const auto& u : *usings) out += fmt::format("  {}\n", u);

    out += "\ntop-level named children:\n";
    uint32_t count = ts_node_named_child_count(root);
    source_scan::ts::Cursor c(root);
    if (count > 0 && c.first_child()) {
        do {
            TSNode n = c.node();
            if (!ts_node_is_named(n)) continue;
            out += fmt::format("  [{}..{}] {:28} {}\n", ts_node_start_point(n).row + 1,
                               ts_node_end_point(n).row + 1, ts_node_type(n),
                               first_line(source_scan::ts::node_text(n, source)));
        } while (c.next_sibling());
    }
    if (args.sexp) {
        // Built before anything is printed, so a tree too deep fails the command with no output.
        auto sexp = source_scan::render_sexp(root, source, 0);
        if (!sexp) return std::move(sexp).error();
        // Appended, not formatted: the text can be hundreds of megabytes.
        out += "\nS-expression (with leaf text):\n";
        out += *sexp;
        out += '\n';
    }
    return fs::write_stdout(out);
}

}  // namespace ombrix::commands

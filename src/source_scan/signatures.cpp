#include "source_scan/signatures.hpp"

#include <algorithm>

#include "core/source_text.hpp"
#include "core/unicode.hpp"
#include "core/text.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::source_scan {

namespace {

using ts::Kind;
using ts::is_method_like;

// The text from the first modifier (or whatever comes first after the attribute lists) to the end of
// the parameter list, on one line.
void add_signature(TSNode node, Kind kind, std::string_view source, ts::Cursor& cursor, SignatureMap& map) {
    const ts::Vocabulary& voc = ts::csharp_vocabulary();
    uint32_t start = ts_node_start_byte(node);
    bool found = false;
    uint32_t tilde = UINT32_MAX;
    cursor.reset(node);
    if (cursor.first_child()) {
        do {
            TSNode c = cursor.node();
            Kind ck = voc.kind(c);
            if (ck == Kind::tilde && tilde == UINT32_MAX) tilde = ts_node_start_byte(c);
            if (!found && ts_node_is_named(c) && ck != Kind::attribute_list) {
                start = ts_node_start_byte(c);
                found = true;
            }
        } while (cursor.next_sibling());
    }
    // A destructor keeps its `~`, which is an anonymous token before its name.
    if (kind == Kind::destructor_declaration && tilde < start) start = tilde;

    const ts::Fields& f = voc.fields();
    uint32_t end = ts_node_end_byte(node);
    TSNode params = ts::child_by_field(node, f.parameters);
    if (!ts::is_null(params)) {
        end = ts_node_end_byte(params);
    } else {
        TSNode body = ts::child_by_field(node, f.body);
        if (!ts::is_null(body)) end = ts_node_start_byte(body);
    }
    if (end <= start || end > source.size()) return;
    std::string_view slice = source.substr(start, end - start);
    if (!unicode::is_valid_utf8(slice)) return;

    std::string sig = text::collapse_whitespace(slice);
    while (!sig.empty() && sig.back() == '{') sig.pop_back();
    std::string_view trimmed = unicode::trim(sig);
    if (trimmed.empty()) return;
    map[ts_node_start_point(node).row + 1] = std::string(trimmed);
}

// Pre-order over the named nodes with one cursor; no recursion, however deep the tree.
void signature_walk(TSNode root, std::string_view source, SignatureMap& map) {
    const ts::Vocabulary& voc = ts::csharp_vocabulary();
    ts::Cursor walk(root);
    ts::Cursor helper(root);
    for (;;) {
        TSNode n = walk.node();
        bool named = ts_node_is_named(n);
        if (named) {
            Kind k = voc.kind(n);
            if (is_method_like(k)) add_signature(n, k, source, helper, map);
        }
        if (named && walk.first_child()) continue;
        bool moved = false;
        while (!(moved = walk.next_sibling())) {
            if (!walk.parent()) break;
        }
        if (!moved) break;
    }
}

}  // namespace

SignatureMap collect_signatures(const std::filesystem::path& path) {
    SignatureMap map;
    // The text the scan parsed, so that UTF-16 files have signatures too. Decoding keeps every line
    // break, so the rows, and with them the keys, are the lines the scan recorded.
    auto text = source_text::read_source_file(path, source_text::Mode::decoded);
    if (!text) return map;
    auto parser = ts::csharp_parser();
    if (!parser) return map;
    ts::Tree tree = parser->parse(*text);
    if (!tree) return map;

    signature_walk(tree.root(), *text, map);
    return map;
}

}  // namespace ombrix::source_scan

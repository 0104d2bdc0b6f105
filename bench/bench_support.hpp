#pragma once
// Pieces the hand-run benchmarks share: timing and the bare tree-sitter parse they compare with.

#include <chrono>
#include <cstdint>
#include <string>

#include "source_scan/ts.hpp"

namespace ombrix::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Parses one text with a new parser, as the extraction does; returns the root's end byte so the
// work cannot be optimised away.
inline size_t bare_parse(const std::string& text) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, source_scan::ts::csharp());
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    const size_t end = ts_node_end_byte(ts_tree_root_node(tree));
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    return end;
}

}  // namespace ombrix::bench

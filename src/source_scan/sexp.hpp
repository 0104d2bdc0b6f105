#pragma once
// The indented S-expression of a syntax tree that `ts-dump --sexp` prints.

#include <cstddef>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace ombrix::source_scan {

// The named nodes of `node`'s subtree, the first line indented by `depth` levels of two spaces;
// a leaf carries its text (first 80 characters, escaped) in double quotes.
std::string render_sexp(TSNode node, std::string_view source, size_t depth);

}  // namespace ombrix::source_scan

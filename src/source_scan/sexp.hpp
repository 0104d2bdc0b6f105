#pragma once
// The indented S-expression of a syntax tree that `ts-dump --sexp` prints.

#include <cstddef>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/error.hpp"

namespace ombrix::source_scan {

// Each line is indented by its depth, so the text grows with the square of the nesting: a generated
// file nested thousands deep would print gigabytes. Real code stays below a few hundred levels.
inline constexpr size_t kMaxSexpDepth = 2048;

// The named nodes of `node`'s subtree, the first line indented by `depth` levels of two spaces;
// a leaf carries its text (first 80 characters, escaped) in double quotes. Fails with
// "syntax tree deeper than 2048 levels" when named nodes nest deeper below `node` (itself level 1).
Result<std::string> render_sexp(TSNode node, std::string_view source, size_t depth);

}  // namespace ombrix::source_scan

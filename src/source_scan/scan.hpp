#pragma once
// Extraction of one C# source text into a model::FileScan.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "model/scan_records.hpp"

namespace ombrix::source_scan {

// Each level of namespace or type nesting repeats the enclosing full name, so a generated file
// could make its names and its cache entry quadratic in its size. Real code nests a handful of
// levels and stores names a small fraction of its own size; past these bounds the file's scan
// fails instead.
inline constexpr size_t kMaxDeclarationNesting = 512;
inline constexpr size_t kMaxNameBytes = size_t{64} << 20;  // full names and member type pairs, copied

// The extraction of one file. Fails with "set_language: ..." when the grammar cannot be loaded,
// "nesting deeper than 512" when namespace and type declarations nest deeper, and
// "names longer than 67108864 bytes in total" when the names it would copy exceed that.
Result<model::FileScan> scan_source(std::string_view text);
// The usings of scan_source, with its errors.
Result<std::vector<std::string>> scan_usings(std::string_view text);

}  // namespace ombrix::source_scan

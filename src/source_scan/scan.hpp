#pragma once
// Extraction of one C# source text into a model::FileScan.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "model/scan_records.hpp"

namespace ombrix::source_scan {

// The version of the extraction rules, stored with every cached scan. Raise it whenever
// scan_source gives a different FileScan for unchanged input (a new node kind handled, a member
// counted differently, a field filled that was empty): caches written under an older value are
// then dropped instead of serving stale results for ever.
inline constexpr uint32_t kExtractionRulesVersion = 2;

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

namespace ts {
class Parser;
}

// scan_source for a thread that scans file after file: one parser serves every file (the same trees
// as a new parser per file, without setting one up each time). Use one per thread.
class SourceScanner {
public:
    SourceScanner();
    ~SourceScanner();
    SourceScanner(SourceScanner&&) noexcept;
    SourceScanner& operator=(SourceScanner&&) noexcept;

    // What scan_source(text) gives, errors included.
    Result<model::FileScan> scan(std::string_view text);

private:
    std::unique_ptr<ts::Parser> parser_;  // made by the first scan
};

// The usings of scan_source, with its errors.
Result<std::vector<std::string>> scan_usings(std::string_view text);

}  // namespace ombrix::source_scan

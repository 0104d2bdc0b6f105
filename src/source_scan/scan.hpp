#pragma once
// Extraction of one C# source text into a FileScan.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "source_scan/records.hpp"

namespace ombrix::source_scan {

// The version of the extraction rules, stored with every cached scan. Raise it whenever
// scan_source gives a different FileScan for unchanged input (a new node kind handled, a member
// counted differently, a field filled that was empty): caches written under an older value are
// then dropped instead of serving stale results for ever.
inline constexpr uint32_t kExtractionRulesVersion = 1;

Result<FileScan> scan_source(std::string_view text);
Result<std::vector<std::string>> scan_usings(std::string_view text);

}  // namespace ombrix::source_scan

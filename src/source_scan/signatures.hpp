#pragma once
// One-line signatures of the method-like declarations of a C# source file, by first line.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace ombrix::source_scan {

// 1-based line on which a declaration starts (its attribute lists included) -> its signature text.
using SignatureMap = std::unordered_map<uint32_t, std::string>;

// The file is read as the scan reads it (a UTF-8 byte-order mark dropped, UTF-16 with a byte-order
// mark decoded), so the lines agree with the scan's. Never fails and never reports: a file that
// cannot be read or parsed gives an empty map.
SignatureMap collect_signatures(const std::filesystem::path& path);

}  // namespace ombrix::source_scan

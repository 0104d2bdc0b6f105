#pragma once
// One-line signatures of the method-like declarations of a C# source file, by first line.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace ombrix::source_scan {

// 1-based line on which a declaration starts (its attribute lists included) -> its signature text.
using SignatureMap = std::unordered_map<uint32_t, std::string>;

// Never fails and never reports: a file that cannot be read or parsed gives an empty map.
SignatureMap collect_signatures(const std::filesystem::path& path);

}  // namespace ombrix::source_scan

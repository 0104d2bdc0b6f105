#pragma once
// The two identity rules for project paths: the project id, and the exact component comparison
// under which the project graph matches references to projects.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths.hpp"

namespace ombrix::model {

// The 64-bit project id: SipHash-1-3 (zero keys) over the Unicode lower-cased path text with every
// '\' turned into '/', followed by one 0xFF byte. Equal for both separator styles.
uint64_t path_key(const std::filesystem::path& path);
uint64_t path_key_text(std::string_view text);

// A text under which two paths compare equal exactly when they have the same components:
// `\` and `/` both separate, repeated and trailing separators and inner "." components don't
// count, a drive letter compares without case, everything else byte for byte.
std::string path_match_key(const std::filesystem::path& path);

// The root that the paths of a run's documents are written against: the folder that PATH names, or
// the folder of a .sln or .csproj PATH (the working folder for a bare file name), as normalize_path
// gives it.
std::filesystem::path document_root(const paths::InputPath& input);

}  // namespace ombrix::model

#pragma once
// The two JSON forms of a document and the path-to-text rules every document shares.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace ombrix::json {

// Pretty (compact false): two-space indentation, "key": value entries one per line, empty
// collections as [] and {}. Compact: the same without any whitespace. Neither ends with a line
// break. Strings escape '"', '\\' and the control characters below 0x20 (\b \t \n \f \r, else
// \u00xx with lower-case hex) and keep everything else, non-ASCII included, as UTF-8; invalid
// UTF-8 in a string or key is written as U+FFFD. Non-finite numbers are written as null.
std::string dump(const nlohmann::ordered_json& doc, bool compact);

// "path contains invalid UTF-8 characters": a document holding such a path is not written.
Error invalid_path_error();

// The path's text exactly as stored, or invalid_path_error() when it is not valid UTF-8.
Result<std::string> path_text(const std::filesystem::path& path);

// The path's text with every invalid UTF-8 sequence replaced by U+FFFD, for texts only derived
// from paths.
std::string path_text_lossy(const std::filesystem::path& path);

}  // namespace ombrix::json

#pragma once
// The JSON forms of a document tree, and the one way every writer turns a path into text.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace ombrix::json {

using Tree = nlohmann::ordered_json;

// Pretty (two-space indentation, "[]" and "{}" for empty collections) or compact (no whitespace)
// JSON, with no line break at the end. Non-ASCII text is written as it is; a text that is not
// valid UTF-8 has its bad sequences replaced with U+FFFD instead of failing. Never throws.
std::string dump(const Tree& doc, bool compact);

// The error of a path that no document can hold: "path contains invalid UTF-8 characters".
Error invalid_path_error();
// A path's text for a document, or invalid_path_error() when it is not valid UTF-8.
Result<std::string> path_text(const std::filesystem::path& path);
// A path's text with every invalid sequence replaced by U+FFFD (for keys and labels derived from
// paths, and for text meant for people).
std::string path_text_lossy(const std::filesystem::path& path);

// A path's text as a tree value, or invalid_path_error().
Result<Tree> path_value(const std::filesystem::path& path);

// A list of texts as an array.
Tree text_array(const std::vector<std::string>& texts);

// Appends a member to an object whose keys the caller adds unique and already in order (the keys of
// an ordered map): the object's own insertion searches its members one by one, which is quadratic
// over a large map.
void append_member(Tree& object, std::string key, Tree value);

}  // namespace ombrix::json

#pragma once
// Reading a C# source file into text, in the two ways the tool needs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ombrix::source_text {

enum class Mode {
    // What the scan indexes: a UTF-8 byte-order mark is dropped, UTF-16 (LE or BE) with a
    // byte-order mark is decoded to UTF-8, anything else must be valid UTF-8 already.
    decoded,
    // The bytes as they are, which must be valid UTF-8 (a byte-order mark stays, UTF-16 fails), so
    // that byte offsets and lines match the file exactly.
    raw_utf8,
};

// Reads the whole file (a regular file of at most fs::max_source_file bytes). Errors carry no path
// (callers add "reading {}"): the read error, "stream did not contain valid UTF-8" or, for UTF-16
// with a byte-order mark in decoded mode, "stream did not contain valid UTF-16".
Result<std::string> read_source_file(const std::filesystem::path& path, Mode mode);

// UTF-16 code units (the bytes after the byte-order mark) to UTF-8; an odd byte count or an
// unpaired surrogate gives nothing.
std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool big_endian);

}  // namespace ombrix::source_text

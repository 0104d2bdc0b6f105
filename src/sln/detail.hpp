#pragma once
// Helpers shared by the readers of this module only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/text.hpp"

namespace ombrix::sln::detail {

using text::iequals_ascii;

// Reads a whole file as UTF-8 text. The error is the operating system's message alone, or
// "stream did not contain valid UTF-8"; callers add "reading {}".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

// Turns the Windows separator of a path written in a solution or project file into '/'.
std::string to_posix_separators(std::string_view text);

// The last name of a path text ('/'-separated), ignoring trailing separators; nothing for
// "", ".", ".." or a bare root.
std::optional<std::string_view> last_name(std::string_view text);

// The text after the last '.' of a name, when that '.' is not its first character.
std::optional<std::string_view> name_extension(std::string_view name);
// The name without its extension.
std::string_view name_stem(std::string_view name);

// The parent of a path, when it has one ("a" has the empty parent; "/" and "" have none).
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path);

}  // namespace ombrix::sln::detail

#pragma once
// Helpers shared by the readers of this module only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"

namespace ombrix::sln::detail {

using text::iequals_ascii;

using fs::read_utf8_file;

// Turns the Windows separator of a path written in a solution or project file into '/'.
std::string to_posix_separators(std::string_view text);

// The last name of a path text ('/'-separated), ignoring trailing separators; nothing for
// "", ".", ".." or a bare root.
std::optional<std::string_view> last_name(std::string_view text);

using text::name_extension;
// The name without its extension.
std::string_view name_stem(std::string_view name);

// The parent of a path, when it has one ("a" has the empty parent; "/" and "" have none).
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path);

}  // namespace ombrix::sln::detail

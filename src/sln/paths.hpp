#pragma once
// The path forms under which projects are compared, stored and identified.
//
// On this platform paths use '/' and are canonicalised with realpath. Windows path texts (drive
// letters, UNC shares, the verbatim prefix "\\?\", '\' separators) reach us inside solution and
// project files written on Windows; the text functions below handle those forms exactly, and do
// nothing to a POSIX path that carries no such prefix.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::sln {

// Canonicalises `path` (absolute, links resolved); when that fails (missing file, denied access),
// cleans it lexically instead, so a relative path that cannot be resolved stays relative.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// Removes a leading verbatim prefix: "\\?\UNC\server\share" becomes "\\server\share", any other
// "\\?\" prefix is dropped. Text that is not valid UTF-8, or has no such prefix, is returned unchanged.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);
std::string strip_verbatim_prefix_text(std::string_view text);

// Textual clean-up with '/' separators: "." dropped, ".." removes the previous name, a ".." with
// nothing to remove is dropped after the root and kept at the start of a relative path;
// doubled and trailing separators go. Never touches the file system.
std::filesystem::path clean_path_lexically(const std::filesystem::path& path);

// The same clean-up by the Windows rules: drive, UNC, device and verbatim prefixes; '\' and '/'
// both separate ('\' alone inside a verbatim path); the result always uses '\'.
std::string clean_path_lexically_windows(std::string_view text);

// The 64-bit project id: SipHash-1-3 (zero keys) over the Unicode lower-cased path text with every
// '\' turned into '/', followed by one 0xFF byte. Equal for both separator styles.
uint64_t path_key(const std::filesystem::path& path);
uint64_t path_key_text(std::string_view text);

}  // namespace ombrix::sln

#pragma once
// The path forms under which projects are compared, stored and identified.
//
// On this platform paths use '/' and are canonicalised with realpath. Windows path texts (drive
// letters, UNC shares, the verbatim prefix "\\?\", '\' separators) reach us inside solution and
// project files written on Windows; the text functions below handle those forms exactly, and do
// nothing to a POSIX path that carries no such prefix.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::paths {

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

// Stable sort in path order: component by component, names by their bytes, a path whose components
// run out first sorting first (so "a/b.csproj" comes before "a.b/c.csproj").
void sort_paths(std::vector<std::filesystem::path>& paths);

// The PATH argument of a command, exactly as typed, looked at once: every module that needs to know
// whether it names a file or a folder asks this record instead of the file system.
struct InputPath {
    std::filesystem::path typed;
    int stat_errno = 0;    // why its metadata could not be read (links followed); 0 when it could
    bool is_file = false;  // anything but a folder (a .sln or .csproj, or a FIFO or device read as one)

    // The folder that holds what PATH names: PATH itself, or the folder of a file (empty for a
    // bare file name, meaning the working folder).
    std::filesystem::path folder() const { return is_file ? typed.parent_path() : typed; }
};
InputPath classify_input_path(const std::filesystem::path& typed);

}  // namespace ombrix::paths

/*
 * Path-text helpers for the solution and project readers. They treat '/' as the only separator, so
 * Windows texts need to_posix_separators first; last_name and parent_of both drop trailing slashes
 * before taking the final name or the parent.
 */
#include "sln/detail.hpp"

namespace ombrix::sln::detail {

std::string to_posix_separators(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::optional<std::string_view> last_name(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // "a/b/.." yields nothing, since "." and ".." name no entry of their own.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::string_view name_stem(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A leading dot is not an extension: ".props" stays whole, "App.csproj" gives "App", "a.b.c"
    // gives "a.b".
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::filesystem::path trimmed(text);
    // "/" keeps only its root and "" holds nothing, so neither has a parent; "a" gives the empty
    // path.
    if (!trimmed.has_relative_path()) return std::nullopt;
    return trimmed.parent_path();
}

}  // namespace ombrix::sln::detail

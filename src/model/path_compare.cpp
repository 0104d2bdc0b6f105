/*
 * Reads path text into share or drive, root and name components, and on that one reading builds a
 * byte-wise order, a prefix test and root stripping. Every call splits its arguments afresh and
 * keeps no state.
 */
#include "model/path_compare.hpp"

#include <algorithm>
#include <string>
#include <system_error>

namespace ombrix::model {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One separator text for every root, so "\" and "/" roots compare equal.
constexpr std::string_view kRoot = "/";

}  // namespace

std::vector<PathComponent> split_path(std::string_view text) {
    std::vector<PathComponent> out;
    size_t i = 0;
    auto name_end = [&](size_t from) {
        while (from < text.size() && !is_separator(text[from])) ++from;
        return from;
    };
    // A UNC prefix needs exactly two leading separators: "\\srv\sh\x" stops the first scan after
    // "srv" and the second after "sh", giving a share that ends at offset 8, while "///a" reads as
    // a root and then names.
    if (text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) && !is_separator(text[2])) {
        // UNC share: "\\server\share" is one leading component.
        size_t end = name_end(2);
        if (end < text.size()) end = name_end(end + 1);
        out.push_back({PathComponent::Kind::share, text.substr(0, end), end});
        i = end;
    } else if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
        out.push_back({PathComponent::Kind::drive, text.substr(0, 2), 2});
        i = 2;
    }
    // A root follows the prefix only when the very next byte is a separator, so "C:foo" has a
    // drive and no root.
    if (i < text.size() && is_separator(text[i])) {
        out.push_back({PathComponent::Kind::root, kRoot, i + 1});
        ++i;
    }
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        const size_t end = name_end(i);
        const std::string_view name = text.substr(i, end - i);
        if (!name.empty() && name != ".") out.push_back({PathComponent::Kind::name, name, end});
        i = end;
    }
    return out;
}

std::vector<std::string_view> path_components(std::string_view text) {
    std::vector<std::string_view> out;
    for (const auto& c : split_path(text)) out.push_back(c.text);
    return out;
}

// The root always reads "/", so "\a" and "/a" compare equal; "src/Web" against "src/WebApi"
// compares "Web" with "WebApi" and returns -1.
int compare_path_components(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto ca = split_path(a.native());
    const auto cb = split_path(b.native());
    const size_t n = std::min(ca.size(), cb.size());
    for (size_t i = 0; i < n; ++i) {
        // std::string_view compares as unsigned bytes.
        if (int c = ca[i].text.compare(cb[i].text); c != 0) return c < 0 ? -1 : 1;
    }
    if (ca.size() == cb.size()) return 0;
    return ca.size() < cb.size() ? -1 : 1;
}

// Component texts must match one by one, so separator style and "." names don't matter but case
// does; every path lies under a base with no components.
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& base) {
    const auto cp = split_path(path.native());
    const auto cb = split_path(base.native());
    if (cb.size() > cp.size()) return false;
    for (size_t i = 0; i < cb.size(); ++i) {
        if (cp[i].text != cb[i].text) return false;
    }
    return true;
}

std::filesystem::path root_relative(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::string& text = path.native();
    const auto cp = split_path(text);
    const auto cr = split_path(root.native());
    if (cr.size() > cp.size()) return path;
    for (size_t i = 0; i < cr.size(); ++i) {
        if (cp[i].text != cr[i].text) return path;
    }
    // With root "/repo" and path "/repo/./src/A.csproj" the cut starts at 5, skips "/" and then
    // "./", and returns "src/A.csproj" with its separators as stored.
    size_t start = cr.empty() ? 0 : cr.back().end;
    while (start < text.size() && is_separator(text[start])) ++start;
    // "." components between the root and the rest make no component; skip them too.
    while (start + 1 < text.size() && text[start] == '.' && is_separator(text[start + 1])) {
        start += 2;
        while (start < text.size() && is_separator(text[start])) ++start;
    }
    // Equal component counts mean the path is the root itself, for example "/repo/.", which gives
    // the empty path.
    if (cp.size() == cr.size()) return std::filesystem::path();
    return std::filesystem::path(text.substr(start));
}

}  // namespace ombrix::model

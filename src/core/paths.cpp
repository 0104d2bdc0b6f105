#include "core/paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "core/fs.hpp"
#include "core/unicode.hpp"

namespace ombrix::paths {

namespace {

bool is_win_sep(char c) { return c == '\\' || c == '/'; }

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

enum class PrefixKind { none, disk, unc, device, verbatim, verbatim_unc, verbatim_disk };

struct WinPrefix {
    PrefixKind kind = PrefixKind::none;
    size_t length = 0;  // bytes of the text the prefix occupies
};

// Length of the next component starting at `pos`: up to the next separator ('\' alone when verbatim).
size_t component_end(std::string_view text, size_t pos, bool verbatim) {
    while (pos < text.size() && !(verbatim ? text[pos] == '\\' : is_win_sep(text[pos]))) ++pos;
    return pos;
}

WinPrefix parse_windows_prefix(std::string_view text) {
    if (text.size() >= 2 && is_win_sep(text[0]) && is_win_sep(text[1])) {
        // A verbatim prefix must be written with backslashes only.
        if (text.substr(0, 4) == "\\\\?\\") {
            if (text.substr(4, 4) == "UNC\\") {
                size_t server_end = component_end(text, 8, true);
                size_t share_end = server_end;
                if (server_end < text.size()) share_end = component_end(text, server_end + 1, true);
                return {PrefixKind::verbatim_unc, share_end};
            }
            size_t end = component_end(text, 4, true);
            std::string_view first = text.substr(4, end - 4);
            if (first.size() == 2 && is_ascii_alpha(first[0]) && first[1] == ':')
                return {PrefixKind::verbatim_disk, end};
            return {PrefixKind::verbatim, end};
        }
        if (text.size() >= 4 && text[2] == '.' && is_win_sep(text[3])) {
            return {PrefixKind::device, component_end(text, 4, false)};
        }
        size_t server_end = component_end(text, 2, false);
        if (server_end > 2 && server_end < text.size()) {
            size_t share_end = component_end(text, server_end + 1, false);
            if (share_end > server_end + 1) return {PrefixKind::unc, share_end};
        }
        return {};
    }
    if (text.size() >= 2 && is_ascii_alpha(text[0]) && text[1] == ':') return {PrefixKind::disk, 2};
    return {};
}

bool is_verbatim(PrefixKind kind) {
    return kind == PrefixKind::verbatim || kind == PrefixKind::verbatim_unc ||
           kind == PrefixKind::verbatim_disk;
}

// Appends `name` to a path text being built, with one '\' in between unless the text is empty,
// already ends in a separator or is a bare drive prefix ("C:" + "x" gives "C:x").
void append_windows_name(std::string& out, std::string_view name, bool bare_drive) {
    if (!out.empty() && !is_win_sep(out.back()) && !bare_drive) out += '\\';
    out += name;
}

// Adds one path component to the cleaned list: "." and empty names vanish, ".." removes the
// previous name. A relative path keeps its leading "..": dropping it would point somewhere else.
void push_component(std::vector<std::string_view>& names, std::string_view name, bool absolute) {
    if (name.empty() || name == ".") return;
    if (name == "..") {
        if (!names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (!absolute) {
            names.push_back(name);
        }
        return;
    }
    names.push_back(name);
}

}  // namespace

std::string strip_verbatim_prefix_text(std::string_view text) {
    if (!unicode::is_valid_utf8(text)) return std::string(text);
    if (text.substr(0, 8) == "\\\\?\\UNC\\") return "\\\\" + std::string(text.substr(8));
    if (text.substr(0, 4) == "\\\\?\\") return std::string(text.substr(4));
    return std::string(text);
}

std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.size() < 4 || text[0] != '\\') return path;
    return std::filesystem::path(strip_verbatim_prefix_text(text));
}

std::string clean_path_lexically_windows(std::string_view text) {
    const WinPrefix prefix = parse_windows_prefix(text);
    const bool verbatim = is_verbatim(prefix.kind);
    std::string_view rest = text.substr(prefix.length);
    const bool physical_root = !rest.empty() && (verbatim ? rest[0] == '\\' : is_win_sep(rest[0]));
    // Every prefix except a bare drive stands for an absolute location; non-verbatim ones carry
    // an implicit root even when no separator follows.
    const bool absolute = physical_root || (prefix.kind != PrefixKind::none && prefix.kind != PrefixKind::disk);
    const bool root = physical_root || (absolute && !verbatim && prefix.kind != PrefixKind::none);

    std::vector<std::string_view> names;
    size_t pos = physical_root ? 1 : 0;
    while (pos <= rest.size()) {
        size_t end = component_end(rest, pos, verbatim);
        std::string_view name = rest.substr(pos, end - pos);
        pos = end + 1;
        push_component(names, name, absolute);
    }

    std::string out(text.substr(0, prefix.length));
    if (root) out += '\\';
    const bool drive_only = prefix.kind == PrefixKind::disk && !root;
    for (size_t i = 0; i < names.size(); ++i) append_windows_name(out, names[i], drive_only && i == 0);
    return out;
}

std::filesystem::path clean_path_lexically(const std::filesystem::path& path) {
    const std::string& text = path.native();
    const bool absolute = !text.empty() && text[0] == '/';
    std::vector<std::string_view> names;
    std::string_view rest(text);
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view name = rest.substr(pos, end - pos);
        pos = end + 1;
        push_component(names, name, absolute);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += '/';
        out += names[i];
    }
    return std::filesystem::path(std::move(out));
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
    // The system would resolve only the text before a NUL, which is some other file.
    if (fs::contains_nul(path)) return clean_path_lexically(path);
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (!ec) return strip_verbatim_prefix(canonical);
    return clean_path_lexically(path);
}

void sort_paths(std::vector<std::filesystem::path>& paths) {
    // path::compare goes component by component (root name, root folder, then each name by its
    // bytes), which is the order wanted; plain text order would put "a.b/c" before "a/b".
    std::stable_sort(paths.begin(), paths.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return a.compare(b) < 0;
    });
}

InputPath classify_input_path(const std::filesystem::path& typed) {
    InputPath out;
    out.typed = typed;
    struct stat st;
    if (::stat(typed.c_str(), &st) != 0) {
        out.stat_errno = errno;
    } else {
        out.is_file = !S_ISDIR(st.st_mode);
    }
    return out;
}

}  // namespace ombrix::paths

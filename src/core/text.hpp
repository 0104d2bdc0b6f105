#pragma once
// Small text helpers shared across modules. The Unicode ones take valid UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::text {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal ignoring the case of ASCII letters; other characters must match exactly.
inline bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// The text after the last '.' of a file name; a name whose only '.' leads it (".cs") has none.
inline std::optional<std::string_view> name_extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Every maximal run of Unicode white space becomes one space; white space at both ends is dropped.
std::string collapse_whitespace(std::string_view s);
// The first `count` Unicode scalar values of `s` (all of it when it is shorter).
std::string_view first_chars(std::string_view s, size_t count);

}  // namespace ombrix::text

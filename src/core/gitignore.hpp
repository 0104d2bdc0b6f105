#pragma once
// The patterns of one ignore file (".gitignore", ".ignore", info/exclude or the global excludes
// file), compiled once and matched against paths relative to the folder the patterns belong to.
// Pattern rules are git's: `#` comments, `!` negation, trailing `/` for folders only, a `/` at the
// start or in the middle anchors the pattern to its folder, `*` `?` `[...]` never cross a `/`,
// `**` crosses folders when it stands as a whole component, `\` escapes the next character.
// Matching is case-sensitive.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::gitignore {

enum class Match {
    none,       // no pattern matched: the file's verdict comes from elsewhere
    ignore,     // the last matching pattern excludes the path
    whitelist,  // the last matching pattern is a `!` pattern: the path is explicitly kept
};

// A line that could not be compiled (an unclosed `[`, a trailing `\`, an unknown `[:class:]`), or
// a line past the bounds of one file: longer than 4096 bytes, after the first 100,000 patterns, or
// a wildcard pattern (one not found by its literal text or extension alone) after the first 65,536
// bytes of them. The line is left out; every other line still applies.
struct Problem {
    size_t line = 0;  // 1-based
    std::string message;
};

class Matcher {
public:
    Matcher();
    ~Matcher();
    Matcher(Matcher&&) noexcept;
    Matcher& operator=(Matcher&&) noexcept;

    // Compiles the text of an ignore file. A leading byte-order mark and "\r" line ends are accepted.
    static Matcher compile(std::string_view text);

    // `path` is relative to the ignore file's folder, components separated by "/", without a
    // leading or trailing "/". Only the path itself is tested, not the folders above it: the walker
    // never enters an ignored folder.
    Match match(std::string_view path, bool is_dir) const;

    bool empty() const;
    const std::vector<Problem>& problems() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ombrix::gitignore

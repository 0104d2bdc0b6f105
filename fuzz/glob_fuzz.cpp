// Compiles the input's first line as a glob and matches the rest against it. For short ASCII inputs
// the answer is checked against a plain reference: brace expansion plus a memoised recursive
// wildcard match, both fine at these sizes and written independently of the compiled matcher.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/glob.hpp"

namespace {

// Upper bound on the patterns one brace expansion may yield; past it, expand returns nullopt and
// the reference check is skipped for that input.
constexpr size_t kMaxAlternatives = 4096;

// End of the bracket class opening at s[i] (the index of its `]`), or npos when unclosed.
size_t class_end(std::string_view s, size_t i) {
    // A `!` or `^` right after `[` is skipped, and the first member after it may be `]` itself:
    // for "[]a]" the `]` at index 1 is taken as a member and the class ends at index 3.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '!' || s[j] == '^')) ++j;
    for (bool first = true; j < s.size(); ++j, first = false) {
        if (s[j] == ']' && !first) return j;
    }
    return std::string_view::npos;
}

// All brace-free patterns of s, or nullopt when there are too many.
std::optional<std::vector<std::string>> expand(std::string_view s) {
    // Only the first `{` outside a bracket class is expanded here; the rest is handled by
    // recursion on the alternatives and on the tail. Classes are stepped over whole, so a `{`
    // inside one stays literal.
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[') {
            i = class_end(s, i);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (s[i] == '{') {
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return std::vector<std::string>{std::string(s)};
    std::vector<std::string_view> alternatives;
    size_t depth = 0, start = open + 1, close = std::string_view::npos;
    // depth counts nested braces, so only commas at depth 1 split alternatives; "{a,{b,c}}" yields
    // "a" and "{b,c}", and the inner one is expanded by the recursive call.
    for (size_t i = open; i < s.size() && close == std::string_view::npos; ++i) {
        if (s[i] == '[') {
            i = class_end(s, i);
            if (i == std::string_view::npos) return std::nullopt;
        } else if (s[i] == '{') {
            ++depth;
        } else if (s[i] == ',' && depth == 1) {
            alternatives.push_back(s.substr(start, i - start));
            start = i + 1;
        } else if (s[i] == '}' && --depth == 0) {
            alternatives.push_back(s.substr(start, i - start));
            close = i;
        }
    }
    std::vector<std::string> heads;
    for (auto alt : alternatives) {
        // Empty alternatives are dropped, and when all are empty one empty head is kept: "a{,}b"
        // gives heads {""}, tails {"b"}, so the single pattern "ab".
        if (alt.empty()) continue;
        auto e = expand(alt);
        if (!e) return std::nullopt;
        heads.insert(heads.end(), e->begin(), e->end());
    }
    if (heads.empty()) heads.emplace_back();
    auto tails = expand(s.substr(close + 1));
    // The product is checked before any pattern is built: "{a,b}{c,d}" gives 2 heads times 2
    // tails, 4 patterns.
    if (!tails || heads.size() * tails->size() > kMaxAlternatives) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& h : heads) {
        for (const auto& t : *tails) out.push_back(std::string(s.substr(0, open)) + h + t);
    }
    return out;
}

// Tests char c against the class from s[i] to its closing `]` at end. A member followed by `-` and
// one more member before end forms an inclusive range, so "[a-c]" holds 'b', while in "[a-]" the
// `-` is a plain member.
bool class_matches(std::string_view s, size_t i, size_t end, char c) {
    size_t j = i + 1;
    bool negated = false;
    if (s[j] == '!' || s[j] == '^') negated = true, ++j;
    bool in = false;
    for (; j < end; ++j) {
        char lo = s[j], hi = lo;
        if (j + 2 < end && s[j + 1] == '-') hi = s[j + 2], j += 2;
        if (c >= lo && c <= hi) in = true;
    }
    return in != negated;
}

// Memoised wildcard match of p from i against t from j. memo is a (p.size()+1) by (t.size()+1)
// grid, where -1 means not yet known. A `*` first tries to match nothing, then consumes one text
// character and stays on the same `*`.
bool match_at(std::string_view p, size_t i, std::string_view t, size_t j, std::vector<signed char>& memo) {
    signed char& m = memo[i * (t.size() + 1) + j];
    if (m >= 0) return m;
    bool r;
    if (i == p.size()) r = j == t.size();
    else if (p[i] == '*') r = match_at(p, i + 1, t, j, memo) || (j < t.size() && match_at(p, i, t, j + 1, memo));
    else if (j == t.size()) r = false;
    else if (p[i] == '?') r = match_at(p, i + 1, t, j + 1, memo);
    else if (p[i] == '[') {
        const size_t end = class_end(p, i);
        r = class_matches(p, i, end, t[j]) && match_at(p, end + 1, t, j + 1, memo);
    } else r = p[i] == t[j] && match_at(p, i + 1, t, j + 1, memo);
    m = r;
    return r;
}

// Backslashes become `/` in both pattern and text first, so "a\b" and "a/b" compare equal here.
bool reference_matches(std::string pattern, std::string text, bool& decided) {
    for (auto* s : {&pattern, &text}) {
        for (char& c : *s) {
            if (c == '\\') c = '/';
        }
    }
    auto alternatives = expand(pattern);
    // decided is false when brace expansion gave up; the result is then false, and the caller does
    // not compare it.
    decided = alternatives.has_value();
    if (!decided) return false;
    for (const auto& alt : *alternatives) {
        // Each alternative gets a fresh memo, because the grid's shape depends on that
        // alternative's length.
        std::vector<signed char> memo((alt.size() + 1) * (text.size() + 1), -1);
        if (match_at(alt, 0, text, 0, memo)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nl = input.find('\n');
    // Without a newline, the whole input is the pattern and the path is empty.
    const std::string_view pattern = input.substr(0, nl);
    const std::string_view path = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

    auto compiled = ombrix::glob::compile(pattern);
    // Patterns that compile rejects end the run, so only compiled patterns are cross-checked.
    if (!compiled.ok()) return 0;
    const bool matched = compiled->matches(path);

    // Short inputs keep the reference's expansion and memo grid small. Any byte of 0x80 or above
    // skips the check, because the reference compares single bytes.
    bool plain = pattern.size() <= 24 && path.size() <= 48;
    for (unsigned char c : input) plain = plain && c < 0x80;
    if (plain) {
        bool decided = false;
        const bool expected = reference_matches(std::string(pattern), std::string(path), decided);
        // The run aborts only when the reference reached an answer and that answer differs from
        // the compiled matcher's.
        if (decided && expected != matched) std::abort();
    }
    return 0;
}

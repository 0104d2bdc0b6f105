#include "core/gitignore.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

namespace ombrix::gitignore {
namespace {

// A compiled glob is a small automaton: one state per token plus the accepting state. Running it as
// a set of live states costs pattern length times path length at worst, with no backtracking and no
// recursion, whatever the pattern holds.
enum class Kind : uint8_t {
    literal,  // one byte
    any,      // `?`: one byte other than "/"
    set,      // `[...]`: one byte of the class (never "/")
    star,     // `*`: any bytes other than "/"
    anyall,   // `**` as a component: any bytes, "/" included
    split,    // no byte: continue at the next token or jump to `target` (the empty case of `**/`)
};

struct Token {
    Kind kind = Kind::literal;
    unsigned char byte = 0;
    uint32_t target = 0;  // set: index into the class table; split: the state jumped to
};

using ByteSet = std::array<uint64_t, 4>;

bool has(const ByteSet& set, unsigned char c) { return (set[c >> 6] >> (c & 63)) & 1; }
void add(ByteSet& set, unsigned char c) { set[c >> 6] |= uint64_t{1} << (c & 63); }

struct Pattern {
    std::vector<Token> tokens;
    std::vector<ByteSet> sets;
    std::string literal;    // the whole pattern when it has no wildcard, or the text after a leading `*`
    std::string prefix;     // bytes every match must start with
    std::string suffix;     // bytes every match must end with
    std::string inner;      // the longest run of bytes every match must contain, when longer than both
    std::vector<uint64_t> closure;  // patterns of fewer than 64 tokens: the states each state reaches without a byte
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;  // matched against the whole relative path, not the file name alone
};

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && std::memcmp(s.data() + s.size() - tail.size(), tail.data(), tail.size()) == 0;
}
bool starts_with(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && std::memcmp(s.data(), head.data(), head.size()) == 0;
}

bool in_posix_class(std::string_view name, unsigned char c, bool& known) {
    known = true;
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
    const bool alpha = upper || lower;
    const bool graph = c > 0x20 && c < 0x7f;
    if (name == "alnum") return alpha || digit;
    if (name == "alpha") return alpha;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 0x20 || c == 0x7f;
    if (name == "digit") return digit;
    if (name == "graph") return graph;
    if (name == "lower") return lower;
    if (name == "print") return graph || c == ' ';
    if (name == "punct") return graph && !alpha && !digit;
    if (name == "space") return c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "upper") return upper;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    known = false;
    return false;
}

// Parses the class that starts after "[" at `pos`; leaves `pos` after the closing "]".
// Returns an error message, empty on success.
std::string parse_set(std::string_view p, size_t& pos, ByteSet& out) {
    ByteSet set{};
    bool negated = false;
    if (pos < p.size() && (p[pos] == '!' || p[pos] == '^')) {
        negated = true;
        ++pos;
    }
    bool first = true;
    int prev = -1;  // the last single byte added, a possible range start
    for (;;) {
        if (pos >= p.size()) return "unclosed character class";
        unsigned char c = static_cast<unsigned char>(p[pos]);
        if (c == ']' && !first) {
            ++pos;
            break;
        }
        first = false;
        if (c == '\\') {
            if (pos + 1 >= p.size()) return "unclosed character class";
            c = static_cast<unsigned char>(p[pos + 1]);
            pos += 2;
            add(set, c);
            prev = c;
            continue;
        }
        if (c == '-' && prev >= 0 && pos + 1 < p.size() && p[pos + 1] != ']') {
            size_t end_pos = pos + 1;
            unsigned char hi = static_cast<unsigned char>(p[end_pos]);
            if (hi == '\\') {
                if (end_pos + 1 >= p.size()) return "unclosed character class";
                hi = static_cast<unsigned char>(p[++end_pos]);
            }
            for (int b = prev; b <= hi; ++b) add(set, static_cast<unsigned char>(b));
            pos = end_pos + 1;
            prev = -1;
            continue;
        }
        if (c == '[' && pos + 1 < p.size() && p[pos + 1] == ':') {
            size_t close = p.find(']', pos + 2);
            if (close == std::string_view::npos) return "unclosed character class";
            if (close > pos + 2 && p[close - 1] == ':') {
                std::string_view name = p.substr(pos + 2, close - 1 - (pos + 2));
                bool known = true;
                for (int b = 0; b < 256 && known; ++b) {
                    if (in_posix_class(name, static_cast<unsigned char>(b), known)) add(set, static_cast<unsigned char>(b));
                }
                if (!known) return fmt::format("unknown character class [:{}:]", name);
                pos = close + 1;
                prev = -1;
                continue;
            }
            // No ":]" before the "]": the "[" is an ordinary member, as in git.
        }
        add(set, c);
        prev = c;
        ++pos;
    }
    if (negated) {
        for (auto& w : set) w = ~w;
    }
    // A class never matches the folder separator.
    set['/' >> 6] &= ~(uint64_t{1} << ('/' & 63));
    out = set;
    return {};
}

// Turns the glob text of one line into tokens. Returns an error message, empty on success.
std::string tokenize(std::string_view p, Pattern& pat) {
    auto after_slash = [&] {
        return pat.tokens.empty() || (pat.tokens.back().kind == Kind::literal && pat.tokens.back().byte == '/');
    };
    size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size()) return "pattern ends with an unescaped \\";
            pat.tokens.push_back({Kind::literal, static_cast<unsigned char>(p[i + 1]), 0});
            i += 2;
        } else if (c == '?') {
            pat.tokens.push_back({Kind::any, 0, 0});
            ++i;
        } else if (c == '[') {
            ++i;
            ByteSet set;
            std::string err = parse_set(p, i, set);
            if (!err.empty()) return err;
            pat.tokens.push_back({Kind::set, 0, static_cast<uint32_t>(pat.sets.size())});
            pat.sets.push_back(set);
        } else if (c == '*') {
            size_t run = 0;
            while (i + run < p.size() && p[i + run] == '*') ++run;
            const bool at_start = after_slash();
            const size_t next = i + run;
            if (run >= 2 && at_start && next == p.size()) {
                pat.tokens.push_back({Kind::anyall, 0, 0});
                i = next;
            } else if (run >= 2 && at_start && p[next] == '/') {
                // "**/": nothing at all, or any bytes followed by "/".
                const uint32_t base = static_cast<uint32_t>(pat.tokens.size());
                pat.tokens.push_back({Kind::split, 0, base + 3});
                pat.tokens.push_back({Kind::anyall, 0, 0});
                pat.tokens.push_back({Kind::literal, '/', 0});
                i = next + 1;
            } else {
                pat.tokens.push_back({Kind::star, 0, 0});
                i = next;
            }
        } else {
            pat.tokens.push_back({Kind::literal, static_cast<unsigned char>(c), 0});
            ++i;
        }
    }
    return {};
}

void set_bit(uint64_t* bits, size_t i) { bits[i >> 6] |= uint64_t{1} << (i & 63); }
bool test_bit(const uint64_t* bits, size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }

// Adds the states reachable without reading a byte. Every such move goes forward, so one pass in
// increasing order is enough.
void close_over(const Pattern& pat, uint64_t* bits) {
    const size_t n = pat.tokens.size();
    for (size_t i = 0; i < n; ++i) {
        if (!test_bit(bits, i)) continue;
        const Token& t = pat.tokens[i];
        if (t.kind == Kind::star || t.kind == Kind::anyall) {
            set_bit(bits, i + 1);
        } else if (t.kind == Kind::split) {
            set_bit(bits, i + 1);
            set_bit(bits, t.target);
        }
    }
}

// Patterns of fewer than 64 tokens (nearly all) keep their live states in one word.
bool run_small(const Pattern& pat, std::string_view text) {
    const size_t n = pat.tokens.size();
    const uint64_t* closure = pat.closure.data();
    uint64_t cur = closure[0];
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        uint64_t moved = 0;
        for (uint64_t bits = cur & ((uint64_t{1} << n) - 1); bits != 0; bits &= bits - 1) {
            const auto i = static_cast<size_t>(__builtin_ctzll(bits));
            const Token& t = pat.tokens[i];
            switch (t.kind) {
                case Kind::literal: if (c == t.byte) moved |= closure[i + 1]; break;
                case Kind::any: if (c != '/') moved |= closure[i + 1]; break;
                case Kind::set: if (has(pat.sets[t.target], c)) moved |= closure[i + 1]; break;
                case Kind::star: if (c != '/') moved |= closure[i]; break;
                case Kind::anyall: moved |= closure[i]; break;
                case Kind::split: break;
            }
        }
        if (moved == 0) return false;
        cur = moved;
    }
    return (cur >> n) & 1;
}

bool run_automaton(const Pattern& pat, std::string_view text) {
    if (!pat.closure.empty()) return run_small(pat, text);
    const size_t n = pat.tokens.size();
    const size_t words = (n + 1 + 63) / 64;
    std::array<uint64_t, 8> small{};
    std::vector<uint64_t> large;
    uint64_t* cur = small.data();
    uint64_t* nxt = small.data() + 4;
    if (words > 4) {
        large.assign(words * 2, 0);
        cur = large.data();
        nxt = large.data() + words;
    }
    set_bit(cur, 0);
    close_over(pat, cur);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        std::fill(nxt, nxt + words, 0);
        bool alive = false;
        for (size_t w = 0; w < words; ++w) {
            uint64_t bits = cur[w];
            while (bits != 0) {
                const size_t i = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                bits &= bits - 1;
                if (i >= n) continue;
                const Token& t = pat.tokens[i];
                size_t to = SIZE_MAX;
                switch (t.kind) {
                    case Kind::literal: if (c == t.byte) to = i + 1; break;
                    case Kind::any: if (c != '/') to = i + 1; break;
                    case Kind::set: if (has(pat.sets[t.target], c)) to = i + 1; break;
                    case Kind::star: if (c != '/') to = i; break;
                    case Kind::anyall: to = i; break;
                    case Kind::split: break;
                }
                if (to != SIZE_MAX) {
                    set_bit(nxt, to);
                    alive = true;
                }
            }
        }
        if (!alive) return false;
        close_over(pat, nxt);
        std::swap(cur, nxt);
    }
    return test_bit(cur, n);
}

// git's rule: trailing spaces go unless the last one is escaped by a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
    size_t last_space = std::string_view::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (last_space == std::string_view::npos) last_space = i;
            continue;
        }
        if (line[i] == '\\') ++i;
        last_space = std::string_view::npos;
    }
    return last_space == std::string_view::npos ? line : line.substr(0, last_space);
}

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Index = std::unordered_map<std::string, std::vector<uint32_t>, TransparentHash, std::equal_to<>>;

}  // namespace

// Bounds on one ignore file, far above what real ones hold (a few hundred patterns, lines under
// 200 bytes, a few kilobytes of wildcard patterns). Every pattern costs memory and compile time,
// and every wildcard pattern is run against every path walked below its folder, so a generated
// file must not make the walk slow or large; what lies past a bound is left out as a problem.
constexpr size_t kMaxLineBytes = 4096;
constexpr size_t kMaxPatterns = 100000;
constexpr size_t kMaxWildcardBytes = 65536;

struct Matcher::Impl {
    std::vector<Pattern> patterns;
    // Patterns sorted by how they can be found, each list in file order. Only the lists that can hold
    // a match for the path at hand are looked at.
    Index names;          // no wildcard, matched against the file name
    Index paths;          // no wildcard, anchored: matched against the whole path
    Index extensions;     // "*" then literal text holding a ".": keyed by the text after its last "."
    std::vector<uint32_t> others;
    size_t others_bytes = 0;  // pattern text of `others`
    bool patterns_capped = false;
    bool wildcards_capped = false;
    std::vector<Problem> problems;

    void add_line(std::string_view line, size_t line_no);
};

void Matcher::Impl::add_line(std::string_view line, size_t line_no) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    if (line.size() > kMaxLineBytes) {
        problems.push_back({line_no, fmt::format("line longer than {} bytes", kMaxLineBytes)});
        return;
    }
    if (patterns.size() >= kMaxPatterns) {
        if (!patterns_capped) {
            problems.push_back({line_no, fmt::format("more than {} patterns; this and later lines are left out", kMaxPatterns)});
        }
        patterns_capped = true;
        return;
    }
    line = trim_trailing_spaces(line);
    Pattern pat;
    if (!line.empty() && line.front() == '!') {
        pat.negated = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pat.dir_only = true;
        line.remove_suffix(1);
    }
    pat.anchored = line.find('/') != std::string_view::npos;
    if (!line.empty() && line.front() == '/') line.remove_prefix(1);
    if (line.empty()) return;

    std::string err = tokenize(line, pat);
    if (!err.empty()) {
        problems.push_back({line_no, std::move(err)});
        return;
    }
    size_t lead = 0;
    while (lead < pat.tokens.size() && pat.tokens[lead].kind == Kind::literal) pat.prefix.push_back(static_cast<char>(pat.tokens[lead++].byte));
    size_t tail = pat.tokens.size();
    while (tail > 0 && pat.tokens[tail - 1].kind == Kind::literal) --tail;
    // The empty case of "**/" jumps over its "/": bytes from before the jump's target are not certain.
    for (const Token& t : pat.tokens) {
        if (t.kind == Kind::split) tail = std::max<size_t>(tail, t.target);
    }
    for (size_t i = tail; i < pat.tokens.size(); ++i) pat.suffix.push_back(static_cast<char>(pat.tokens[i].byte));

    // The longest run of literal bytes that no match can skip (the empty case of "**/" skips its "/").
    std::vector<bool> skippable(pat.tokens.size(), false);
    for (size_t i = 0; i < pat.tokens.size(); ++i) {
        if (pat.tokens[i].kind != Kind::split) continue;
        for (size_t j = i + 1; j < pat.tokens[i].target; ++j) skippable[j] = true;
    }
    std::string run;
    for (size_t i = 0; i <= pat.tokens.size(); ++i) {
        const bool literal = i < pat.tokens.size() && pat.tokens[i].kind == Kind::literal && !skippable[i];
        if (!literal) {
            if (run.size() > pat.inner.size()) pat.inner = run;
            run.clear();
        } else {
            run.push_back(static_cast<char>(pat.tokens[i].byte));
        }
    }
    if (pat.inner.size() <= std::max(pat.prefix.size(), pat.suffix.size())) pat.inner.clear();

    if (pat.tokens.size() < 64) {
        const size_t n = pat.tokens.size();
        pat.closure.assign(n + 1, 0);
        pat.closure[n] = uint64_t{1} << n;
        for (size_t i = n; i-- > 0;) {
            uint64_t m = uint64_t{1} << i;
            const Token& t = pat.tokens[i];
            if (t.kind == Kind::star || t.kind == Kind::anyall) m |= pat.closure[i + 1];
            if (t.kind == Kind::split) m |= pat.closure[i + 1] | pat.closure[t.target];
            pat.closure[i] = m;
        }
    }

    const auto index = static_cast<uint32_t>(patterns.size());
    if (lead == pat.tokens.size()) {
        pat.literal = pat.prefix;
        (pat.anchored ? paths : names)[pat.literal].push_back(index);
    } else if (!pat.anchored && tail == 1 && pat.tokens[0].kind == Kind::star &&
               pat.suffix.find('.') != std::string::npos) {
        pat.literal = pat.suffix;
        extensions[pat.literal.substr(pat.literal.rfind('.') + 1)].push_back(index);
    } else {
        if (others_bytes + line.size() > kMaxWildcardBytes) {
            if (!wildcards_capped) {
                problems.push_back({line_no, fmt::format("wildcard patterns longer than {} bytes in total; this "
                                                         "and later ones are left out", kMaxWildcardBytes)});
            }
            wildcards_capped = true;
            return;
        }
        others_bytes += line.size();
        others.push_back(index);
    }
    patterns.push_back(std::move(pat));
}

Matcher::Matcher() : impl_(std::make_unique<Impl>()) {}
Matcher::~Matcher() = default;
Matcher::Matcher(Matcher&&) noexcept = default;
Matcher& Matcher::operator=(Matcher&&) noexcept = default;

Matcher Matcher::compile(std::string_view text) {
    Matcher m;
    if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    size_t line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const size_t eol = text.find('\n');
        m.impl_->add_line(text.substr(0, eol), line_no);
        if (eol == std::string_view::npos) break;
        text.remove_prefix(eol + 1);
    }
    return m;
}

bool Matcher::empty() const { return impl_->patterns.empty(); }
const std::vector<Problem>& Matcher::problems() const { return impl_->problems; }

Match Matcher::match(std::string_view path, bool is_dir) const {
    const Impl& im = *impl_;
    if (im.patterns.empty()) return Match::none;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);

    // The last matching pattern in the file decides; each list is searched from its end and only
    // above the best index found so far.
    int64_t best = -1;
    auto search = [&](const std::vector<uint32_t>& list, auto&& matches) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (static_cast<int64_t>(*it) <= best) return;
            const Pattern& pat = im.patterns[*it];
            if (pat.dir_only && !is_dir) continue;
            if (matches(pat)) {
                best = *it;
                return;
            }
        }
    };
    auto always = [](const Pattern&) { return true; };
    if (auto it = im.names.find(name); it != im.names.end()) search(it->second, always);
    if (auto it = im.paths.find(path); it != im.paths.end()) search(it->second, always);
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        if (auto it = im.extensions.find(name.substr(dot + 1)); it != im.extensions.end()) {
            search(it->second, [&](const Pattern& pat) { return ends_with(name, pat.literal); });
        }
    }
    search(im.others, [&](const Pattern& pat) {
        const std::string_view text = pat.anchored ? path : name;
        return starts_with(text, pat.prefix) && ends_with(text, pat.suffix) &&
               (pat.inner.empty() || text.find(pat.inner) != std::string_view::npos) && run_automaton(pat, text);
    });
    if (best < 0) return Match::none;
    return im.patterns[static_cast<size_t>(best)].negated ? Match::whitelist : Match::ignore;
}

}  // namespace ombrix::gitignore

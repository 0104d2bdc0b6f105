// Own matcher: the options needed (`*` across `/`, `\` as `/`, dropped empty alternatives) are not
// those of fnmatch or glob(3), and matching must stay linear in the text however many `*` there are.
#include "core/glob.hpp"

#include <fmt/format.h>

#include "core/unicode.hpp"

namespace ombrix::glob {
namespace {

// Invalid UTF-8 bytes decode to values above the Unicode range, one per byte, so that they still
// match themselves and `?`.
constexpr char32_t kInvalidByteBase = 0x110000;

// Turns UTF-8 text into one value per character, so that literals, `?` and ranges compare whole
// characters; both the pattern and every path go through here, which is why `\` and `/` count as
// the same on both sides.
std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // A backslash becomes "/" before any other check, so it can never escape the next
        // character.
        if (b0 == '\\') {
            out.push_back('/');
            ++i;
            continue;
        }
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0, min = 0;
        // Continuation bytes and the lead bytes C0, C1 and F5 to FF leave len at 0, so they take
        // the invalid-byte path.
        if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, cp = b0 & 0x1F, min = 0x80;
        else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, cp = b0 & 0x0F, min = 0x800;
        else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, cp = b0 & 0x07, min = 0x10000;
        // A sequence cut short by the end of the text fails here; the loop stops at the first byte
        // that is not of the form 10xxxxxx.
        bool ok = len > 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates; e.g. C3 A9 builds 0x03,
        // then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so it decodes to é.
        if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(cp);
            i += len;
        } else {
            // Only the lead byte is consumed; the bytes after it are decoded afresh, and any
            // continuation bytes among them become invalid-byte values too.
            out.push_back(kInvalidByteBase + b0);
            ++i;
        }
    }
    return out;
}

// Renders one decoded character for an error message; an invalid byte is shown as \x and two hex
// digits, e.g. 0x1100FF as \xFF.
std::string encode(char32_t cp) {
    if (cp >= kInvalidByteBase) return fmt::format("\\x{:02X}", static_cast<unsigned>(cp - kInvalidByteBase));
    std::string out;
    unicode::append_utf8(out, cp);
    return out;
}

}  // namespace

// Emits instructions in pattern order: each character or class reads one character, a brace group
// becomes a split to its alternatives' starts plus jumps from each alternative to the group's end,
// and a final match instruction marks acceptance.
Result<Pattern> compile(std::string_view text) {
    using Op = Pattern::Op;
    const std::vector<char32_t> p = decode(text);
    Pattern pattern;
    auto& prog = pattern.program_;

    // One open brace group: its split instruction, where the current alternative begins, the
    // starts of its non-empty alternatives and the jumps that leave them.
    struct Group {
        std::uint32_t split;
        std::uint32_t alt_start;
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> jumps;
    };
    std::vector<Group> groups;
    // Instructions are only appended, so the indexes taken by here() stay valid and split and jump
    // targets can be filled in later.
    auto emit = [&](Op op, char32_t ch = 0, std::uint32_t arg = 0) {
        Pattern::Instr in;
        in.op = op;
        in.ch = ch;
        in.arg = arg;
        prog.push_back(std::move(in));
    };
    auto here = [&] { return static_cast<std::uint32_t>(prog.size()); };

    // A run of stars is one star; a brace or comma between two stars ends the run.
    bool after_star = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        // Any character other than a star clears the flag, so "a*b*" keeps both stars while "a**b"
        // emits one.
        const bool star_run = after_star;
        after_star = c == '*';
        if (c == '*') {
            if (!star_run) emit(Op::star);
        } else if (c == '?') {
            emit(Op::any);
        } else if (c == '[') {
            Pattern::Class klass;
            size_t j = i + 1;
            if (j < p.size() && (p[j] == '!' || p[j] == '^')) klass.negated = true, ++j;
            for (bool first = true;; first = false) {
                if (j >= p.size()) return Error("unclosed character class");
                // A "]" in the first position is a member; running off the end without a later "]"
                // is an error.
                if (p[j] == ']' && !first) break;
                const char32_t lo = p[j++];
                char32_t hi = lo;
                // A "-" right before "]" starts no range, so "[a-]" holds a and "-"; a leading "-"
                // is read as lo and stands alone.
                if (j + 1 < p.size() && p[j] == '-' && p[j + 1] != ']') {
                    hi = p[j + 1];
                    j += 2;
                    if (hi < lo) return make_error("invalid character range `{}-{}`", encode(lo), encode(hi));
                }
                klass.ranges.push_back({lo, hi});
            }
            // i lands on the closing "]", and the loop's ++i steps past it.
            i = j;
            emit(Op::klass, 0, static_cast<std::uint32_t>(pattern.classes_.size()));
            pattern.classes_.push_back(std::move(klass));
        } else if (c == '{') {
            emit(Op::split);
            groups.push_back(Group{here() - 1, here(), {}, {}});
        } else if (c == ',' && !groups.empty()) {
            Group& g = groups.back();
            // An empty alternative emits nothing and records no start, which is how "{a,}" comes
            // to match only "a".
            if (here() > g.alt_start) {
                g.starts.push_back(g.alt_start);
                g.jumps.push_back(here());
                emit(Op::jump);
            }
            g.alt_start = here();
        } else if (c == '}' && !groups.empty()) {
            Group g = std::move(groups.back());
            groups.pop_back();
            // The last alternative needs no jump: it already runs into the group's end.
            if (here() > g.alt_start) g.starts.push_back(g.alt_start);
            const std::uint32_t end = here();
            for (std::uint32_t jump : g.jumps) prog[jump].arg = end;
            // For "{a,}": split at 0, literal a at 1, jump at 2; the jump gets end 3 and the split
            // gets targets [1]. With every alternative empty, as in "{}", the split goes straight
            // to end.
            prog[g.split].targets = g.starts.empty() ? std::vector<std::uint32_t>{end} : std::move(g.starts);
        } else {
            // Also takes "," and "}" outside any group as literal characters.
            emit(Op::literal, c);
        }
    }
    if (!groups.empty()) return Error("unclosed brace");
    emit(Op::match);
    return pattern;
}

// A character is in the class when any range holds it; negation flips that result, so "[!a]" takes
// every other character, "/" included.
bool Pattern::class_matches(std::uint32_t index, char32_t c) const {
    const Class& klass = classes_[index];
    bool in = false;
    for (const Range& r : klass.ranges) {
        if (c >= r.lo && c <= r.hi) {
            in = true;
            break;
        }
    }
    return in != klass.negated;
}

// A set-of-states simulation of the compiled program: every step touches each instruction at most
// once, so no pattern backtracks.
bool Pattern::matches(std::string_view path) const {
    if (program_.empty()) return false;  // default-constructed
    const std::vector<char32_t> text = decode(path);
    const size_t n = program_.size();
    std::vector<std::uint32_t> current, next, pending;
    // seen[at] == generation marks an instruction already added in this step, so each is visited
    // at most once per character without clearing the vector.
    std::vector<size_t> seen(n, 0);
    size_t generation = 1;

    // Adds pc and every instruction reachable from it without reading a character.
    auto add = [&](std::uint32_t pc, std::vector<std::uint32_t>& set) {
        pending.push_back(pc);
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            pending.pop_back();
            if (seen[at] == generation) continue;
            seen[at] = generation;
            const Instr& in = program_[at];
            switch (in.op) {
                case Op::jump: pending.push_back(in.arg); break;
                case Op::split:
                    for (auto it = in.targets.rbegin(); it != in.targets.rend(); ++it) pending.push_back(*it);
                    break;
                // A star stays live for the next character and also passes through at once, so it
                // can match zero characters.
                case Op::star:
                    set.push_back(at);
                    pending.push_back(at + 1);
                    break;
                default: set.push_back(at); break;
            }
        }
    };

    add(0, current);
    for (char32_t c : text) {
        // With no live instruction, no later character can revive one, so the walk stops early.
        if (current.empty()) return false;
        ++generation;
        next.clear();
        for (std::uint32_t pc : current) {
            const Instr& in = program_[pc];
            switch (in.op) {
                case Op::literal: if (in.ch == c) add(pc + 1, next); break;
                case Op::any: add(pc + 1, next); break;
                case Op::klass: if (class_matches(in.arg, c)) add(pc + 1, next); break;
                // Re-adding the star keeps it live and again opens its continuation after this
                // character.
                case Op::star: add(pc, next); break;
                default: break;
            }
        }
        current.swap(next);
    }
    // The text matches only if the match instruction is live after the last character; e.g. "a*"
    // on "ab" ends with the star and match both live.
    for (std::uint32_t pc : current) {
        if (program_[pc].op == Op::match) return true;
    }
    return false;
}

}  // namespace ombrix::glob

/*
 * Handles UTF-8 on top of utf8proc. decode wraps utf8proc_iterate, and the scanning functions call
 * it behind an ASCII fast path. They fall back to invalid_length, so each maximal invalid sequence
 * is skipped as one unit and stands for one U+FFFD. to_lower first decodes into a code-point
 * array, because the final-sigma test must look at neighbours on both sides; is_cased and
 * is_case_ignorable serve only that test.
 */
#include "core/unicode.hpp"

#include <utf8proc.h>

#include <vector>

namespace ombrix::unicode {
namespace {

// Decodes one code point at text[i]; returns its length, or -1 for an invalid sequence.
utf8proc_ssize_t decode(std::string_view text, size_t i, utf8proc_int32_t& cp) {
    // The length passed is the bytes left from i, so a sequence cut off by the end of the text
    // does not decode.
    return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
}

void append(std::string& out, utf8proc_int32_t cp) {
    utf8proc_uint8_t buf[4];
    // utf8proc_encode_char returns how many bytes it wrote into buf, and exactly that many are
    // appended.
    auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Length of the maximal invalid prefix at text[i] (the bytes one U+FFFD stands for).
size_t invalid_length(std::string_view text, size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t need = 0;
    // lo and hi bound only the second byte. For E0, ED, F0 and F4 it is narrowed to exclude
    // overlong forms, surrogates and values above U+10FFFF; later bytes go back to 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
    else if (b0 == 0xED) { need = 2; hi = 0x9F; }
    else if (b0 >= 0xE1 && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) { need = 3; lo = 0x90; }
    else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else return 1;
    // Example: E2 82 41 gives 2, since E2 82 is a valid start and 41 ends it. A byte that cannot
    // start any sequence has already returned 1.
    size_t len = 1;
    // The loop also stops at the end of the text, so a truncated sequence counts all of its valid
    // bytes.
    for (size_t k = 0; k < need && i + len < text.size(); ++k) {
        const auto b = static_cast<unsigned char>(text[i + len]);
        if (b < lo || b > hi) break;
        lo = 0x80; hi = 0xBF;
        ++len;
    }
    return len;
}

bool is_cased(utf8proc_int32_t cp) {
    const auto cat = utf8proc_category(cp);
    // Cased means one of the three letter categories Lu, Ll and Lt.
    return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT;
}

// Marks, format characters, modifier letters, modifier symbols and the listed punctuation are
// skipped when looking for the letters around a sigma.
bool is_case_ignorable(utf8proc_int32_t cp) {
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_SK:
            return true;
        default:
            break;
    }
    // Word_Break MidLetter / MidNumLet / Single_Quote characters.
    switch (cp) {
        case '\'': case '.': case ':': case 0x00B7: case 0x0387: case 0x05F4: case 0x2018:
        case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55:
        case 0xFF07: case 0xFF0E: case 0xFF1A:
            return true;
        default:
            return false;
    }
}

}  // namespace

size_t next_code_point(std::string_view text, size_t i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(text[i]);
    // ASCII is decoded inline without a utf8proc call.
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    utf8proc_int32_t decoded;
    const auto n = decode(text, i, decoded);
    if (n > 0) {
        cp = static_cast<char32_t>(decoded);
        return static_cast<size_t>(n);
    }
    // Only an invalid sequence reaches here, and its length matches the one to_utf8_lossy
    // replaces.
    cp = 0xFFFD;
    return invalid_length(text, i);
}

void append_utf8(std::string& out, char32_t cp) { append(out, static_cast<utf8proc_int32_t>(cp)); }

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) { ++i; continue; }
        utf8proc_int32_t cp;
        auto n = decode(text, i, cp);
        // Any sequence utf8proc will not decode, including one cut off by the end, makes the whole
        // text invalid.
        if (n <= 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

std::string to_utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) { out += static_cast<char>(b); ++i; continue; }
        utf8proc_int32_t cp;
        auto n = decode(text, i, cp);
        if (n > 0) {
            // A valid sequence is copied as its original bytes rather than re-encoded.
            out.append(text.substr(i, static_cast<size_t>(n)));
            i += static_cast<size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += invalid_length(text, i);
        }
    }
    return out;
}

std::string to_lower(std::string_view input) {
    std::string repaired;
    if (!is_valid_utf8(input)) {
        repaired = to_utf8_lossy(input);
        // After repair every decode below succeeds, so n is never negative when it is added to i.
        input = repaired;
    }
    std::vector<utf8proc_int32_t> cps;
    cps.reserve(input.size());
    for (size_t i = 0; i < input.size();) {
        utf8proc_int32_t cp;
        auto n = decode(input, i, cp);
        cps.push_back(cp);
        i += static_cast<size_t>(n);
    }
    std::string out;
    out.reserve(input.size());
    for (size_t i = 0; i < cps.size(); ++i) {
        const auto cp = cps[i];
        if (cp < 0x80) {
            // ASCII letters are lowered by adding 32, for example 'A' (65) to 'a' (97).
            out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        } else if (cp == 0x0130) {
            out += "i\xCC\x87";  // LATIN CAPITAL LETTER I WITH DOT ABOVE lowers to two code points
        } else if (cp == 0x03A3) {
            // Final sigma: preceded by a cased letter and not followed by one (case-ignorables skipped).
            bool before = false;
            // k-- > 0 visits i-1 down to 0 and does not wrap when i is 0.
            for (size_t k = i; k-- > 0;) {
                if (is_case_ignorable(cps[k])) continue;
                before = is_cased(cps[k]);
                break;
            }
            bool after = false;
            for (size_t k = i + 1; k < cps.size(); ++k) {
                if (is_case_ignorable(cps[k])) continue;
                after = is_cased(cps[k]);
                break;
            }
            // Example: in "ΟΔΟΣ." the Σ has a cased letter before it, and the '.' after it is
            // skipped as case-ignorable, so it becomes ς; a Σ standing alone becomes σ.
            append(out, before && !after ? 0x03C2 : 0x03C3);
        } else {
            // All other code points take utf8proc's one-to-one lower-case mapping.
            append(out, utf8proc_tolower(cp));
        }
    }
    return out;
}

bool is_whitespace(char32_t c) {
    // These are the 25 code points of the White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        utf8proc_int32_t cp;
        auto n = decode(text, start, cp);
        // An invalid sequence stops trimming, so it is kept along with everything after it.
        if (n <= 0 || !is_whitespace(static_cast<char32_t>(cp))) break;
        start += static_cast<size_t>(n);
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
        utf8proc_int32_t cp;
        auto n = decode(text, k, cp);
        // The decoded length must reach exactly to end; otherwise the bytes from k are not one
        // whole code point and trimming stops.
        if (n <= 0 || static_cast<size_t>(n) != end - k || !is_whitespace(static_cast<char32_t>(cp))) break;
        end = k;
    }
    return text.substr(start, end - start);
}

}  // namespace ombrix::unicode

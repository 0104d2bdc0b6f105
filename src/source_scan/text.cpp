/*
 * UTF-8 helpers that step through text one encoded scalar at a time. sequence_length reads a lead
 * byte and decode builds the value, so collapse_whitespace and first_chars never split a
 * multi-byte character.
 */
#include "source_scan/text.hpp"

#include <algorithm>

#include "core/unicode.hpp"

namespace ombrix::source_scan::text {

namespace {

// Length of the UTF-8 sequence led by byte `b`; a stray byte counts as one.
size_t sequence_length(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

char32_t decode(std::string_view s, size_t i, size_t len) {
    auto b = static_cast<unsigned char>(s[i]);
    if (len == 1) return b;
    // The mask keeps the lead byte's payload bits. For "é" (C3 A9), len is 2, 0xC3 & 0x1F = 0x03,
    // and (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

}  // namespace

std::string collapse_whitespace(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending_space = false;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = sequence_length(b);
        // A sequence cut off by the end of `s` is taken one byte at a time.
        if (i + len > s.size()) len = 1;
        char32_t c = decode(s, i, len);
        if (unicode::is_whitespace(c)) {
            // The flag is set only once `out` has text, so leading white space is dropped.
            // Trailing white space leaves the flag set, but nothing follows to emit the space.
            pending_space = !out.empty();
        } else {
            if (pending_space) out.push_back(' ');
            pending_space = false;
            out.append(s.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string_view first_chars(std::string_view s, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n) {
        size_t len = sequence_length(static_cast<unsigned char>(s[i]));
        // `min` keeps a lead byte whose sequence runs past the end from pushing `i` beyond `s`.
        i = std::min(s.size(), i + len);
    }
    return s.substr(0, i);
}

}  // namespace ombrix::source_scan::text

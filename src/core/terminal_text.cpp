/*
 * Makes text harmless for a terminal: invalid UTF-8 is repaired first, then control characters are
 * replaced byte by byte with U+FFFD.
 */
#include "core/terminal_text.hpp"

#include "core/unicode.hpp"

namespace ombrix::text {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
}

std::string terminal_safe(std::string_view text) {
    // Repairing first means the scan below sees only well-formed sequences, where every byte under
    // 0x80 is a whole character.
    const std::string valid = unicode::is_valid_utf8(text) ? std::string(text) : unicode::to_utf8_lossy(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const auto c = static_cast<unsigned char>(valid[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            out += kReplacement;
        } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            // U+0080..U+009F: in valid UTF-8, 0xC2 is always followed by a continuation byte >= 0x80.
            out += kReplacement;
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace ombrix::text

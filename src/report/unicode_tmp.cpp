// Temporary stand-in for the shared UTF-8 helpers until they land on main; dropped at merge.

#include <utf8proc.h>

#include "core/unicode.hpp"

namespace ombrix::unicode {

// Steps through one code point at a time; any non-positive length from utf8proc_iterate means a
// malformed or truncated sequence, so the text is invalid. Empty text is valid.
bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) return false;
        i += static_cast<size_t>(n);
    }
    return true;
}

// Well-formed sequences are copied as written; each bad byte becomes U+FFFD and scanning resumes
// at the next byte, so the truncated pair E2 82 gives two replacement characters.
std::string to_utf8_lossy(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.data() + i, static_cast<size_t>(n));
            i += static_cast<size_t>(n);
        }
    }
    return out;
}

}  // namespace ombrix::unicode

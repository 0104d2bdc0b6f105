/*
 * Collapses white space and takes prefixes counted in code points, both stepping through the text
 * with unicode::next_code_point.
 */
#include "core/text.hpp"

#include "core/unicode.hpp"

namespace ombrix::text {

std::string collapse_whitespace(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending_space = false;
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        const size_t len = unicode::next_code_point(s, i, c);
        if (unicode::is_whitespace(c)) {
            // A space is owed only once something has been written, so leading white space gives
            // nothing and trailing white space is never flushed.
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
    // Each maximal invalid sequence counts as one character here, because next_code_point steps
    // over it whole.
    for (size_t n = 0; n < count && i < s.size(); ++n) {
        char32_t c;
        i += unicode::next_code_point(s, i, c);
    }
    return s.substr(0, i);
}

}  // namespace ombrix::text

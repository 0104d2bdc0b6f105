/*
 * Checks that terminal_safe turns control characters such as ESC, NUL, CR, LF, DEL and C1 codes,
 * and invalid or cut-off UTF-8, into U+FFFD, while tab and other text pass through byte for byte.
 */
#include "core/terminal_text.hpp"

#include <gtest/gtest.h>

namespace ombrix::text {
namespace {

TEST(TerminalSafe, ControlCharactersAndInvalidUtf8BecomeReplacementCharacters) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"Plain text, tabs\tand Zürich 東京 \U0001F600", "Plain text, tabs\tand Zürich 東京 \U0001F600"},
        {"a\x1b[31mb", "a\uFFFD[31mb"},
        {std::string("nul\0end", 7), "nul\uFFFDend"},
        {"line\r\nbreak", "line\uFFFD\uFFFDbreak"},
        {"del\x7f", "del\uFFFD"},
        {"c1 \u0085 \u009b \u009f", "c1 \uFFFD \uFFFD \uFFFD"},
        {"kept \u00a0 \u00c2", "kept \u00a0 \u00c2"},  // U+00A0 and U+00C2 are no controls
        {"bad \xff\xfe end", "bad \uFFFD\uFFFD end"},
        {"cut \xe6\x9d", "cut \uFFFD"},
        {"\xc2", "\uFFFD"},
    };
    // Each control character is replaced on its own, so CR LF becomes two U+FFFD, but a cut
    // multibyte sequence becomes a single U+FFFD.
    for (const Case& c : cases) EXPECT_EQ(terminal_safe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace ombrix::text

#include "core/unicode.hpp"

#include <gtest/gtest.h>

namespace ombrix::unicode {
namespace {

TEST(Utf8, Validation) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain ascii"));
    EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));            // truncated
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));        // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));    // surrogate
    EXPECT_FALSE(is_valid_utf8("a\xFF" "b"));
}

TEST(Utf8, LossyReplacesEachMaximalInvalidSequence) {
    EXPECT_EQ(to_utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(to_utf8_lossy("\xE2\x82" "x"), "\xEF\xBF\xBD" "x");  // one replacement for a cut sequence
    EXPECT_EQ(to_utf8_lossy("\xC3\xA9"), "\xC3\xA9");
}

TEST(Lower, FullMapping) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\Src\\App.csproj", "c:\\src\\app.csproj"},
        {"\xC3\x84PFEL", "\xC3\xA4pfel"},                    // Ä -> ä
        {"\xC4\xB0", "i\xCC\x87"},                           // İ -> i + combining dot above
        {"\xCE\x9F\xCE\x94\xCE\xA3", "\xCE\xBF\xCE\xB4\xCF\x82"},  // ΟΔΣ -> οδς (final sigma)
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},            // ΣΑ -> σα (not final)
        {"\xCE\xA3", "\xCF\x83"},                            // lone Σ -> σ
        {"A\xCE\xA3 b", "a\xCF\x82 b"},                      // word-final before a space
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

TEST(Whitespace, TrimUnicodeSpace) {
    EXPECT_EQ(trim("  x y\t\n"), "x y");
    EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");  // NBSP and ideographic space
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t "), "");
}

}  // namespace
}  // namespace ombrix::unicode

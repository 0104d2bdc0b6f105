/*
 * Tests the glob compiler from core/glob.hpp: each case runs a pattern through compile, which
 * returns either a Pattern or an error, and then checks Pattern::matches against a whole path. In
 * these patterns `*` and `?` cross `/`, `\` is read as `/` on both sides, and braces offer
 * alternatives. Malformed classes and braces are rejected with one joined message. A timing test
 * checks that long runs of stars and stacked brace groups are matched without exponential cost.
 */
#include "core/glob.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace ombrix::glob {
namespace {

// Each case must match the entire path, not a prefix or a suffix, so a literal pattern rejects the
// same text with anything added before or after it.
TEST(Glob, Matching) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        // Literals match the whole text, case-sensitively.
        {"src/Web", "src/Web", true},
        {"src/Web", "src/WebApi", false},
        {"src/Web", "src/web", false},
        {"src/Web", "x/src/Web", false},
        {"", "", true},
        {"", "a", false},
        // * and ? also match '/'.
        {"src/Web*", "src/WebApi", true},
        {"src/Web*", "src/Web/Api/Api.csproj", true},
        {"*", "", true},
        {"*", "a/b/c", true},
        {"**/Tests", "src/App/Tests", true},
        {"**/Tests", "Tests", false},
        {"*Tests", "Tests", true},
        {"src/*.csproj", "src/a/b/App.csproj", true},
        {"src/?", "src/a", true},
        {"src/?", "src/ab", false},
        {"a?b", "a/b", true},
        {"?", "\xC3\xA9", true},  // one character, not one byte
        {"??", "\xC3\xA9", false},
        {"*a*b*c*", "xxaxxbxxcxx", true},
        {"*a*b*c*", "xxaxxcxxbxx", false},
        {"a*", "b", false},
        // `\` stands for `/`, in the pattern and in the path.
        {"src\\Web*", "src/WebApi", true},
        {"src/Web*", "src\\WebApi", true},
        {"src\\*\\App.csproj", "src\\x\\App.csproj", true},
        // Braces, nested, with empty alternatives dropped.
        {"src/{Web,Api}", "src/Web", true},
        {"src/{Web,Api}", "src/Api", true},
        {"src/{Web,Api}", "src/Core", false},
        {"src/{Web,Api}/*", "src/Api/Api.csproj", true},
        {"{a,b}{c,d}", "bd", true},
        {"{a,{b,c}x}", "cx", true},
        {"{a,{b,c}x}", "c", false},
        {"src/{Web,}", "src/Web", true},
        {"src/{Web,}", "src/", false},  // the empty alternative is dropped
        {"src/{,Web}", "src/", false},
        {"src/{,,Web,,}x", "src/Webx", true},
        {"src/{}x", "src/x", true},     // nothing left: the group adds nothing
        {"{*.cs,*.csproj}", "a/b.csproj", true},
        {"{b,a*}*", "bz", true},         // a star after a group is not merged into it
        {"a,b}", "a,b}", true},          // ',' and '}' outside braces are literal
        // Bracket classes.
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "Bx", false},
        {"[!a-c]", "d", true},
        {"[!a-c]", "a", false},
        {"[^a-c]", "a", false},
        {"[!a]", "/", true},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[-a]", "-", true},
        {"[{,}]", ",", true},            // braces mean nothing inside a class
        {"[\xC3\xA9]", "\xC3\xA9", true},
        {"[/]", "\\", true},
        {"[\\]", "/", true},
        // Bytes that are not UTF-8 still match themselves.
        {"a\xFF*", "a\xFF" "b", true},
        {"a?", "a\xFF", true},
    };
    // ASSERT_TRUE returns from the test body, so a pattern that fails to compile stops the loop at
    // that case and prints the compiler's message.
    for (const auto& c : cases) {
        auto p = compile(c.pattern);
        ASSERT_TRUE(p.ok()) << c.pattern << ": " << p.error().joined();
        EXPECT_EQ(p->matches(c.path), c.matches) << c.pattern << " ~ " << c.path;
    }
}

// A default-constructed Pattern matches nothing, not even the empty path, whereas a compiled empty
// pattern does match the empty path in the table above.
TEST(Glob, DefaultPatternMatchesNothing) {
    EXPECT_FALSE(Pattern().matches(""));
    EXPECT_FALSE(Pattern().matches("a"));
}

// The whole message text is compared, so its wording is fixed by these cases. "[]" is unclosed
// because a `]` right after the opening bracket is a member of the class, just as "[]]" matches
// "]" above.
TEST(Glob, InvalidPatterns) {
    struct Case {
        const char* pattern;
        const char* message;
    };
    const Case cases[] = {
        {"src/[ab", "unclosed character class"},
        {"[", "unclosed character class"},
        {"[!", "unclosed character class"},
        {"[]", "unclosed character class"},
        {"{[}", "unclosed character class"},
        {"{[}]", "unclosed brace"},  // the class takes the `}`
        {"[z-a]", "invalid character range `z-a`"},
        {"src/{Web,Api", "unclosed brace"},
        {"{a,{b}", "unclosed brace"},
    };
    for (const auto& c : cases) {
        auto p = compile(c.pattern);
        ASSERT_FALSE(p.ok()) << c.pattern;
        EXPECT_EQ(p.error().joined(), c.message) << c.pattern;
    }
}

TEST(Glob, ManyStarsStayLinear) {
    // A backtracking matcher would retry star placements at a cost that grows with the path length
    // raised to the number of stars. Here 31 stars run against 10,000 characters, so the time
    // limit below only holds if matching stays near linear in the path.
    std::string pattern;
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "*b";
    std::string braces;
    for (int i = 0; i < 20; ++i) braces += "{*a,*b,*c}";  // 3^20 alternatives if expanded
    braces += "x";
    const std::string path(10'000, 'a');
    const auto start = std::chrono::steady_clock::now();
    auto p = compile(pattern);
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(p->matches(path));
    // With "b" appended the path ends in b after enough a's for all 30 "a" pieces, so the same
    // pattern must now match.
    EXPECT_TRUE(p->matches(path + "b"));
    auto q = compile(braces);
    ASSERT_TRUE(q.ok());
    // Every group ends in a, b or c and the pattern ends in "x", so a path made only of a's cannot
    // match.
    EXPECT_FALSE(q->matches(path));
    // The clock started before the first compile, so the limit covers both compiles and all three
    // matches.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace ombrix::glob

#include "core/gitignore.hpp"

#include <string>

#include <gtest/gtest.h>

namespace ombrix::gitignore {
namespace {

const char* name_of(Match m) {
    switch (m) {
        case Match::none: return "none";
        case Match::ignore: return "ignore";
        case Match::whitelist: return "whitelist";
    }
    return "?";
}

struct Case {
    const char* patterns;  // the whole ignore file
    const char* path;      // relative to the ignore file's folder
    bool is_dir;
    Match expected;
};

constexpr Match N = Match::none, I = Match::ignore, W = Match::whitelist;

const Case kCases[] = {
    // A pattern without a slash matches the name at any depth, files and folders alike.
    {"foo", "foo", false, I},
    {"foo", "a/b/foo", true, I},
    {"foo", "foobar", false, N},
    {"foo", "foo/bar", false, N},  // only the path itself; the walker never enters an ignored folder
    // Trailing "/": folders only.
    {"foo/", "foo", true, I},
    {"foo/", "foo", false, N},
    {"foo/", "a/foo", true, I},
    {"bin/", "src/App/bin", true, I},
    {".vs/", ".vs", true, I},
    // A leading or inner "/" anchors the pattern to the file's folder.
    {"/foo", "foo", false, I},
    {"/foo", "a/foo", false, N},
    {"a/foo", "a/foo", false, I},
    {"a/foo", "b/a/foo", false, N},
    {"doc/*.txt", "doc/a.txt", false, I},
    {"doc/*.txt", "doc/x/a.txt", false, N},
    {"/*", "x", false, I},
    {"/*", "a/x", false, N},
    {"a/*/b", "a/x/b", false, I},
    {"a/*/b", "a/x/y/b", false, N},
    // `*` and `?` within a name.
    {"*.cs", "x.cs", false, I},
    {"*.cs", "a/b/x.cs", false, I},
    {"*.cs", ".cs", false, I},
    {"*.cs", "x.csx", false, N},
    {"*.Designer.cs", "Form.Designer.cs", false, I},
    {"*.Designer.cs", "Form.designer.cs", false, N},  // case-sensitive
    {"*~", "notes.txt~", false, I},
    {"*~", "notes.txt", false, N},
    {"?.txt", "a.txt", false, I},
    {"?.txt", "ab.txt", false, N},
    {"a?b", "a/b", false, N},
    {"a*b", "axyzb", false, I},
    {"a*b", "a/b", false, N},
    {"*", "anything", false, I},
    {"a*a", "a", false, N},
    // Character classes.
    {"[abc].txt", "b.txt", false, I},
    {"[abc].txt", "d.txt", false, N},
    {"[a-c]x", "bx", false, I},
    {"[a-c]x", "dx", false, N},
    {"[!a-c]x", "dx", false, I},
    {"[!a-c]x", "ax", false, N},
    {"[^a]x", "bx", false, I},
    {"[]]x", "]x", false, I},
    {"[a-]x", "-x", false, I},
    {"[[:digit:]]x", "5x", false, I},
    {"[[:digit:]]x", "ax", false, N},
    {"[[:upper:][:digit:]]", "Q", false, I},
    {"[\\]]x", "]x", false, I},
    {"a[/]b", "a/b", false, N},
    {"a/[!x]/b", "a/y/b", false, I},
    {"a/[!x]/b", "a///b", false, N},
    // `**` as a whole component crosses folders; elsewhere it is a plain `*`.
    {"**/foo", "foo", false, I},
    {"**/foo", "a/b/foo", false, I},
    {"**/foo/bar", "foo/bar", false, I},
    {"**/foo/bar", "x/y/foo/bar", false, I},
    {"**/foo/bar", "foo/x/bar", false, N},
    {"**/*", "a b", false, I},
    {"x/**/*", "x/a", false, I},
    {"abc/**", "abc/x", false, I},
    {"abc/**", "abc/x/y", false, I},
    {"abc/**", "abc", true, N},
    {"a/**/b", "a/b", false, I},
    {"a/**/b", "a/x/b", false, I},
    {"a/**/b", "a/x/y/b", false, I},
    {"a/**/b", "a/xb", false, N},
    {"a/**/b", "b", false, N},
    {"a/**/**/b", "a/b", false, I},
    {"a**b", "axyb", false, I},
    {"a/b**", "a/bxx", false, I},
    {"a/b**", "a/b/x", false, N},
    {"**", "x/y", false, I},
    {"foo/**/", "foo/a/b", true, I},
    {"foo/**/", "foo/a/b", false, N},
    // Comments, blank lines, escapes and trailing spaces.
    {"#foo", "#foo", false, N},
    {"\\#foo", "#foo", false, I},
    {"\\!important", "!important", false, I},
    {"\n\n   \nfoo", "foo", false, I},
    {"foo   ", "foo", false, I},
    {"foo\\ ", "foo ", false, I},
    {"foo\\ ", "foo", false, N},
    {"foo\\\\ ", "foo\\", false, I},  // an escaped backslash does not protect the space
    {"\\*", "*", false, I},
    {"\\*", "x", false, N},
    {"\\a\\b", "ab", false, I},
    {"/", "x", true, N},
    {"foo\r\nbar\r\n", "foo", false, I},
    {"\xEF\xBB\xBF" "foo", "foo", false, I},
    // Negation; the last matching line wins, across every kind of pattern.
    {"!foo", "foo", false, W},
    {"*.log\n!keep.log", "keep.log", false, W},
    {"*.log\n!keep.log", "other.log", false, I},
    {"!keep.log\n*.log", "keep.log", false, I},
    {"*.cs\n!a*.cs", "ab.cs", false, W},
    {"*.cs\n!a*.cs", "b.cs", false, I},
    {"a*.cs\n!ab.cs", "ab.cs", false, W},
    {"!ab.cs\n*.cs", "ab.cs", false, I},
    {"/a/b\n!b", "a/b", false, W},
    {"!b\n/a/b", "a/b", false, I},
    {"build/\n!build", "build", true, W},
    {"!build\nbuild/", "build", false, W},  // the folder-only line does not apply to a file
    {"!build\nbuild/", "build", true, I},
    {"foo\n!foo\nfoo", "foo", false, I},
};

TEST(Gitignore, PatternTable) {
    for (const Case& c : kCases) {
        const Matcher m = Matcher::compile(c.patterns);
        EXPECT_TRUE(m.problems().empty()) << c.patterns;
        const Match got = m.match(c.path, c.is_dir);
        EXPECT_EQ(got, c.expected) << "patterns " << testing::PrintToString(std::string(c.patterns)) << " path "
                                   << c.path << (c.is_dir ? " (dir)" : "") << ": got " << name_of(got)
                                   << ", expected " << name_of(c.expected);
    }
}

TEST(Gitignore, BadLinesAreReportedAndLeftOutWhileOthersApply) {
    const Matcher m = Matcher::compile("[abc\nfoo\nbar\\\n[[:nope:]]x\n*.tmp\n");
    ASSERT_EQ(m.problems().size(), 3u);
    EXPECT_EQ(m.problems()[0].line, 1u);
    EXPECT_EQ(m.problems()[0].message, "unclosed character class");
    EXPECT_EQ(m.problems()[1].line, 3u);
    EXPECT_EQ(m.problems()[2].line, 4u);
    EXPECT_EQ(m.match("foo", false), Match::ignore);
    EXPECT_EQ(m.match("x.tmp", false), Match::ignore);
    EXPECT_EQ(m.match("[abc", false), Match::none);
    EXPECT_EQ(m.match("bar", false), Match::none);
}

TEST(Gitignore, EmptyFileAndCommentsOnlyMatchNothing) {
    EXPECT_TRUE(Matcher::compile("").empty());
    const Matcher m = Matcher::compile("# build output\n\n   \n");
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.match("anything", false), Match::none);
}

TEST(Gitignore, LongPatternsAndPathsMatch) {
    // More states than the automaton's small inline buffer holds.
    std::string pattern, path;
    for (int i = 0; i < 150; ++i) {
        pattern += "d*/";
        path += "dx/";
    }
    pattern += "f?le";
    path += "file";
    const Matcher m = Matcher::compile(pattern);
    EXPECT_EQ(m.match(path, false), Match::ignore);
    EXPECT_EQ(m.match(path + "s", false), Match::none);
    // Many stars against a long name do not blow up.
    const Matcher stars = Matcher::compile(std::string(200, '*') + "a*a*a*a*a*a*a*b");
    EXPECT_EQ(stars.match(std::string(5000, 'a'), false), Match::none);
}

// A generated ignore file cannot make every later match slow: lines and patterns past the bounds are
// left out as problems, and the lines within them still apply.
TEST(Gitignore, OversizedFilesAreCappedWhileTheirOtherLinesApply) {
    // A line of 4096 bytes is a pattern; one byte more is not.
    const std::string fits(4096, 'k'), too_long(4097, 'l');
    const Matcher lines = Matcher::compile(fits + "\n" + too_long + "\n");
    EXPECT_EQ(lines.match(fits, false), Match::ignore);
    EXPECT_EQ(lines.match(too_long, false), Match::none);
    ASSERT_EQ(lines.problems().size(), 1u);
    EXPECT_EQ(lines.problems()[0].line, 2u);
    EXPECT_EQ(lines.problems()[0].message, "line longer than 4096 bytes");

    // The first 100,000 patterns apply; the rest are left out with one problem.
    std::string many;
    for (int i = 0; i <= 100000; ++i) {
        many += 'f';
        many += std::to_string(i);
        many += '\n';
    }
    const Matcher counted = Matcher::compile(many);
    EXPECT_EQ(counted.match("f99999", false), Match::ignore);
    EXPECT_EQ(counted.match("f100000", false), Match::none);
    ASSERT_EQ(counted.problems().size(), 1u);
    EXPECT_EQ(counted.problems()[0].line, 100001u);
    EXPECT_EQ(counted.problems()[0].message, "more than 100000 patterns; this and later lines are left out");

    // Wildcard patterns up to 65,536 bytes in all; later ones are left out, later literal names and
    // extensions still apply.
    std::string wild;
    for (char c = 'a'; c < 'a' + 16; ++c) wild += std::string(4095, c) + "?\n";
    wild += std::string(4095, 'z') + "?\n*.log\nplain\n";
    const Matcher budget = Matcher::compile(wild);
    EXPECT_EQ(budget.match(std::string(4095, 'p') + "x", false), Match::ignore);
    EXPECT_EQ(budget.match(std::string(4095, 'z') + "x", false), Match::none);
    EXPECT_EQ(budget.match("x.log", false), Match::ignore);
    EXPECT_EQ(budget.match("plain", false), Match::ignore);
    ASSERT_EQ(budget.problems().size(), 1u);
    EXPECT_EQ(budget.problems()[0].line, 17u);
    EXPECT_EQ(budget.problems()[0].message,
              "wildcard patterns longer than 65536 bytes in total; this and later ones are left out");
}

}  // namespace
}  // namespace ombrix::gitignore

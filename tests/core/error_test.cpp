/*
 * Tests for Error, Result and Status and the two propagation macros. An Error holds a chain of
 * messages, outermost first: context() wraps it in a new outer message, message() returns the
 * outermost, joined() puts them on one line separated by ": ", and report() lays them out for the
 * terminal. OMBRIX_TRY returns a failing Status from the calling function, and OMBRIX_TRY_BIND
 * either binds the value or returns the error.
 */
#include "core/error.hpp"

#include <memory>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// The last entry becomes the root cause and each earlier one is added as context going outwards;
// the `i-- > 0` loop runs i from size-2 down to 0, so {"top","c0"} ends with message() "top" and a
// one-entry list adds no context.
Error chain(std::vector<std::string> outer_first) {
    Error e(outer_first.back());
    for (size_t i = outer_first.size() - 1; i-- > 0;) e.context(outer_first[i]);
    return e;
}

// report() puts the outermost message after "Error: ", then a "Caused by:" block where a single
// cause is indented four spaces without a number and several are numbered from 0; control bytes
// turn into U+FFFD.
TEST(ErrorReport, Layouts) {
    struct Case {
        std::vector<std::string> chain;
        std::string expected;
    };
    const Case cases[] = {
        {{"boom"}, "Error: boom\n"},
        {{"reading a.sln", "No such file or directory"},
         "Error: reading a.sln\n\nCaused by:\n    No such file or directory\n"},
        {{"top", "c0", "c1", "c2"},
         "Error: top\n\nCaused by:\n    0: c0\n    1: c1\n    2: c2\n"},
        // Further lines of a cause: seven spaces when numbered, four otherwise.
        {{"top", "line one\nline two"}, "Error: top\n\nCaused by:\n    line one\n    line two\n"},
        {{"top", "a\nb", "c"}, "Error: top\n\nCaused by:\n    0: a\n       b\n    1: c\n"},
        // Paths in messages come from other people's files: no escape sequence reaches the terminal.
        {{"reading /r/\x1b]0;PWN\x07.csproj", "bad\x1b[31m"},
         "Error: reading /r/\uFFFD]0;PWN\uFFFD.csproj\n\nCaused by:\n    bad\uFFFD[31m\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(chain(c.chain).report(), c.expected);
}

// With causes numbered 0 to 10, the numbers are right aligned, "9:" after four spaces and "10:"
// after three, so the text column stays fixed.
TEST(ErrorReport, NumbersAlignRightInFiveColumns) {
    std::vector<std::string> links{"top"};
    for (int i = 0; i < 11; ++i) links.push_back("c");
    const std::string r = chain(links).report();
    EXPECT_NE(r.find("\n    9: c\n   10: c\n"), std::string::npos) << r;
}

TEST(ErrorChain, ContextAndJoin) {
    // context on a failed Result adds an outer message; on the ok Result below it leaves the value
    // as it was.
    Result<int> r = Error("No such file or directory");
    r = std::move(r).context("reading x.csproj");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "reading x.csproj");
    EXPECT_EQ(r.error().joined(), "reading x.csproj: No such file or directory");
    Result<int> good = 3;
    good = std::move(good).context("unused");
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 3);
}

Status fails_inside() {
    // The failing Status is returned unchanged, so the caller sees "inner" with no added context.
    OMBRIX_TRY(Status(Error("inner")));
    return {};
}

TEST(ErrorChain, TryPropagates) {
    auto st = fails_inside();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "inner");
}

// Two binds in one function (distinct hidden names), a move-only value, and the first failure ending
// the function before the second expression is evaluated.
Result<std::string> joined_lengths(Result<std::unique_ptr<std::string>> first, Result<std::string> second, int& evaluated) {
    OMBRIX_TRY_BIND(auto a, std::move(first));
    // The comma expression counts evaluation, so evaluated stays 0 when the first bind has already
    // returned.
    OMBRIX_TRY_BIND(const auto b, (++evaluated, std::move(second)));
    return *a + b;
}

TEST(ErrorChain, TryBindGivesTheValueOrReturnsTheError) {
    int evaluated = 0;
    auto both = joined_lengths(std::make_unique<std::string>("ab"), std::string("cd"), evaluated);
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(*both, "abcd");
    EXPECT_EQ(evaluated, 1);

    evaluated = 0;
    auto first_fails = joined_lengths(Error("first"), std::string("cd"), evaluated);
    ASSERT_FALSE(first_fails.ok());
    EXPECT_EQ(first_fails.error().joined(), "first");
    EXPECT_EQ(evaluated, 0);

    // The second error's own context survives propagation, giving "outer: second".
    auto second_fails = joined_lengths(std::make_unique<std::string>("ab"), Error("second").context("outer"), evaluated);
    ASSERT_FALSE(second_fails.ok());
    EXPECT_EQ(second_fails.error().joined(), "outer: second");
}

}  // namespace
}  // namespace ombrix

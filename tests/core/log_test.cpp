/*
 * Tests the log line formatter and the level filter from core/log_filter.hpp. format_line turns a
 * microsecond timestamp, a level, a target and a message into one UTC line, with ANSI colours if
 * asked. Filter::parse reads comma-separated directives, each a level, a target, or target=level,
 * and rejects the whole text if any directive is bad. Filter::enabled then decides by level and
 * target, with the longest matching target prefix winning.
 */
#include "core/log_filter.hpp"

#include <gtest/gtest.h>

namespace ombrix::log {
namespace {

// 2025-03-01T09:15:42.123456Z
constexpr long long kTime = 1740820542123456LL;

// The timestamp is microseconds since the Unix epoch, printed with six fractional digits. The
// level is right-aligned to five characters, so WARN gets two spaces before it and DEBUG one.
TEST(LogLine, PlainFormat) {
    EXPECT_EQ(format_line(kTime, Level::warn, "ombrix::cli", "referenced csproj not found: x", false),
              "2025-03-01T09:15:42.123456Z  WARN ombrix::cli: referenced csproj not found: x\n");
    EXPECT_EQ(format_line(kTime, Level::debug, "ombrix::source_scan", "m", false),
              "2025-03-01T09:15:42.123456Z DEBUG ombrix::source_scan: m\n");
    EXPECT_EQ(format_line(0, Level::error, "t", "m", false), "1970-01-01T00:00:00.000000Z ERROR t: m\n");
}

TEST(LogLine, ColouredFormat) {
    EXPECT_EQ(format_line(kTime, Level::warn, "ombrix::cli", "msg", true),
              "\x1b[2m2025-03-01T09:15:42.123456Z\x1b[0m  \x1b[33mWARN\x1b[0m "
              "\x1b[2mombrix::cli\x1b[0m\x1b[2m:\x1b[0m msg\n");
    // The padding space before a four-letter level such as INFO stays outside the escape codes.
    // The search below includes the reset and space before the level and the space after it, so
    // each colour code is checked in its column.
    const struct { Level level; const char* text; } levels[] = {
        {Level::trace, "\x1b[35mTRACE\x1b[0m"}, {Level::debug, "\x1b[34mDEBUG\x1b[0m"},
        {Level::info, " \x1b[32mINFO\x1b[0m"}, {Level::error, "\x1b[31mERROR\x1b[0m"}};
    for (const auto& l : levels) {
        EXPECT_NE(format_line(kTime, l.level, "t", "m", true).find(std::string("\x1b[0m ") + l.text + " "),
                  std::string::npos)
            << l.text;
    }
}

// Levels can be given as numbers: "4" enables debug, and "0" turns everything off, as "off" does.
// A target with no level enables every level for it. Empty text, or empty directives alone,
// enables nothing.
TEST(LogFilter, Directives) {
    struct Case {
        const char* filter;
        Level level;
        const char* target;
        bool enabled;
    };
    const Case cases[] = {
        {"warn", Level::warn, "ombrix::cli", true},
        {"warn", Level::debug, "ombrix::source_scan", false},
        {"debug", Level::debug, "ombrix::source_scan", true},
        {"DeBuG", Level::debug, "ombrix::source_scan", true},
        {"4", Level::debug, "x", true},
        {"0", Level::error, "x", false},
        {"off", Level::error, "x", false},
        {"ombrix::cache=debug", Level::debug, "ombrix::cache", true},
        {"ombrix::cache=debug", Level::warn, "ombrix::cli", false},
        {"ombrix::cache", Level::trace, "ombrix::cache", true},
        {"ombrix::c=error", Level::error, "ombrix::cli", true},  // a plain text prefix
        // The longest matching target decides.
        {"ombrix=debug,ombrix::cli=error", Level::warn, "ombrix::cli", false},
        {"ombrix=debug,ombrix::cli=error", Level::debug, "ombrix::cache", true},
        {"error,ombrix::source_scan=debug", Level::debug, "ombrix::source_scan", true},
        {"error,ombrix::source_scan=debug", Level::warn, "ombrix::cli", false},
        {"", Level::error, "x", false},
        {",,,", Level::error, "x", false},
        {"warn,,", Level::warn, "x", true},
    };
    for (const auto& c : cases) {
        auto f = Filter::parse(c.filter);
        ASSERT_TRUE(f.has_value()) << c.filter;
        EXPECT_EQ(f->enabled(c.level, c.target), c.enabled) << c.filter << " / " << c.target;
    }
}

TEST(LogFilter, AnyInvalidDirectiveRejectsTheWholeText) {
    // The bad directives here are an unknown level name, an empty target, a number past those
    // accepted, a space in a target, a second `=`, and a bracketed span.
    for (const char* bad : {"debug,ombrix::cli=loud", "=debug", "ombrix::cli=6", "ombrix cli", "a=b=c", "warn,[span]"}) {
        EXPECT_FALSE(Filter::parse(bad).has_value()) << bad;
    }
}

TEST(LogFilter, DefaultIsWarn) {
    const Filter f = Filter::default_filter();
    EXPECT_TRUE(f.enabled(Level::warn, "ombrix::cli"));
    EXPECT_FALSE(f.enabled(Level::debug, "ombrix::cli"));
    // The default filter's maximum is 2, the number for warn, on the same scale on which "4" means
    // debug above.
    EXPECT_EQ(f.max_level(), 2);
}

}  // namespace
}  // namespace ombrix::log

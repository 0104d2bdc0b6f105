/*
 * Checks the core-schema helpers: `core_schema_type` sorts a scalar's text into null, boolean,
 * integer, floating or string, and `core_bool`, `core_int`, `core_uint` and `core_float` turn
 * accepted text into values. The table pins the case rules (all lower, capitalised or all upper),
 * the 0o and 0x prefixes, and forms that other YAML readers accept but this schema reads as
 * strings.
 */
#include "core/yaml_scalar.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace ombrix::yaml {
namespace {

TEST(CoreSchema, Types) {
    struct Case {
        const char* text;
        ScalarType type;
    };
    // A sign is allowed before decimal digits but not before 0x; underscores, colon-separated
    // numbers and dates stay strings; a lone point or an exponent without digits is a string; .nan
    // takes no sign while .inf does.
    const Case cases[] = {
        {"", ScalarType::null},           {"~", ScalarType::null},          {"null", ScalarType::null},
        {"Null", ScalarType::null},       {"NULL", ScalarType::null},       {"nULL", ScalarType::string},
        {"true", ScalarType::boolean},    {"True", ScalarType::boolean},    {"FALSE", ScalarType::boolean},
        {"tRUE", ScalarType::string},     {"yes", ScalarType::string},      {"on", ScalarType::string},
        {"0", ScalarType::integer},       {"007", ScalarType::integer},     {"-12", ScalarType::integer},
        {"+12", ScalarType::integer},     {"0o17", ScalarType::integer},    {"0x1fA", ScalarType::integer},
        {"0o8", ScalarType::string},      {"0x", ScalarType::string},       {"0xg", ScalarType::string},
        {"-0x1", ScalarType::string},     {"1_000", ScalarType::string},    {"1:20", ScalarType::string},
        {"1.5", ScalarType::floating},    {"-.5", ScalarType::floating},    {"1.", ScalarType::floating},
        {"1e5", ScalarType::floating},    {"1E-5", ScalarType::floating},   {"2.0e+3", ScalarType::floating},
        {".inf", ScalarType::floating},   {"-.Inf", ScalarType::floating},  {"+.INF", ScalarType::floating},
        {".nan", ScalarType::floating},   {"-.nan", ScalarType::string},    {".", ScalarType::string},
        {"1e", ScalarType::string},       {"e5", ScalarType::string},       {"1.2.3", ScalarType::string},
        {"2024-01-01", ScalarType::string}, {"-", ScalarType::string},     {"+", ScalarType::string},
    };
    for (const auto& c : cases) EXPECT_EQ(core_schema_type(c.text), c.type) << c.text;
}

TEST(CoreSchema, Values) {
    EXPECT_TRUE(core_bool("True"));
    EXPECT_FALSE(core_bool("false"));
    EXPECT_EQ(core_int("-12"), -12);
    // 0o17 is octal, 1*8 + 7 = 15.
    EXPECT_EQ(core_int("0o17"), 15);
    EXPECT_EQ(core_int("0x1F"), 31);
    // The most negative int64 reads, but one past the largest positive value gives nullopt instead
    // of wrapping.
    EXPECT_EQ(core_int("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(core_int("9223372036854775808"), std::nullopt);
    EXPECT_EQ(core_uint("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(core_uint("18446744073709551616"), std::nullopt);
    // `core_uint` rejects any minus sign, even for in-range text.
    EXPECT_EQ(core_uint("-1"), std::nullopt);
    // `core_float` still reads integers beyond uint64, decimal or hex, here both 2^64.
    EXPECT_DOUBLE_EQ(core_float("18446744073709551616"), 18446744073709551616.0);
    EXPECT_DOUBLE_EQ(core_float("0x10000000000000000"), 18446744073709551616.0);
    EXPECT_DOUBLE_EQ(core_float("+1.5e3"), 1500.0);
    EXPECT_DOUBLE_EQ(core_float("-.5"), -0.5);
    EXPECT_EQ(core_float("-.inf"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(core_float(".NaN")));
    // Magnitudes out of double's range go to infinity or to zero rather than failing.
    EXPECT_EQ(core_float("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(core_float("-1e-999"), 0.0);
    // A decimal with hundreds of zeros before its final 1 still reads, rounding to 0.0.
    EXPECT_EQ(core_float("0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"),
              0.0);
}

}  // namespace
}  // namespace ombrix::yaml

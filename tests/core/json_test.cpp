/*
 * Tests the JSON writer in core/json.hpp. dump writes an ordered_json value in a pretty or a
 * compact layout with minimal string escaping, repairs invalid UTF-8 the same way
 * unicode::to_utf8_lossy does, and writes non-finite numbers as null. It also checks path_text,
 * which refuses a path with invalid UTF-8, against path_text_lossy, which repairs it. A final test
 * checks document::render, which picks YAML or JSON.
 */
#include "core/json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/document.hpp"
#include "core/unicode.hpp"

namespace ombrix::json {
namespace {

using Json = nlohmann::ordered_json;

// ordered_json keeps insertion order, so the expected text lists keys in the order they are set
// here, not sorted. The empty containers and the nested null cover the layout's edge cases.
Json sample() {
    Json doc = Json::object();
    doc["name"] = "App";
    doc["empty_list"] = Json::array();
    doc["empty_map"] = Json::object();
    doc["items"] = Json::array({1, Json::object({{"k", true}}), Json::array({Json()})});
    doc["n"] = 2;
    return doc;
}

TEST(JsonDump, PrettyAndCompactLayout) {
    EXPECT_EQ(dump(sample(), false),
              "{\n"
              "  \"name\": \"App\",\n"
              "  \"empty_list\": [],\n"
              "  \"empty_map\": {},\n"
              "  \"items\": [\n"
              "    1,\n"
              "    {\n"
              "      \"k\": true\n"
              "    },\n"
              "    [\n"
              "      null\n"
              "    ]\n"
              "  ],\n"
              "  \"n\": 2\n"
              "}");
    // The compact form has no spaces after colons or commas. Empty containers print as [] and {}
    // in both forms.
    EXPECT_EQ(dump(sample(), true), R"({"name":"App","empty_list":[],"empty_map":{},"items":[1,{"k":true},[null]],"n":2})");
    EXPECT_EQ(dump(Json::array(), false), "[]");
    EXPECT_EQ(dump(Json::object(), true), "{}");
}

TEST(JsonDump, StringEscapes) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"q\"b\\", R"("q\"b\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
        {"del\x7f", "\"del\x7f\""},                      // DEL is not below 0x20: raw
        {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\""},  // non-ASCII raw
        {"/", "\"/\""},                                  // no escaped solidus
    };
    // Escaping must not depend on the layout, so each case is checked in both forms.
    for (const auto& c : cases) {
        EXPECT_EQ(dump(Json(c.text), true), c.json);
        EXPECT_EQ(dump(Json(c.text), false), c.json);
    }
}

TEST(JsonDump, InvalidUtf8BecomesReplacementLikeTheLossyRepair) {
    // The YAML writer repairs with unicode::to_utf8_lossy: both forms must carry the same text.
    for (std::string bad : {"a\xFF" "b", "\xE2\x82" "x", "\xE0\x80", "\xC3", "ok\xED\xA0\x80", "\xF0\x9F\x98"}) {
        Json doc = Json::object();
        doc[bad] = bad;  // keys too
        // The expected text is the library's own quoting of the repaired string, so dump and the
        // lossy repair must agree byte for byte on both the key and the value.
        const std::string quoted = Json(unicode::to_utf8_lossy(bad)).dump();
        EXPECT_EQ(dump(doc, true), fmt::format("{{{}:{}}}", quoted, quoted)) << bad;
    }
}

TEST(JsonDump, NonFiniteNumbersAreNull) {
    // NaN has no JSON form: dump writes null in its place and leaves the finite number beside it
    // unchanged.
    EXPECT_EQ(dump(Json::array({std::numeric_limits<double>::quiet_NaN(), 1.5}), true), "[null,1.5]");
}

// path_text returns the path unchanged when it is valid and an error otherwise. The lossy variant
// never fails: it puts the replacement sequence in place of the bad byte and keeps the rest.
TEST(PathText, ExactOrFailing) {
    EXPECT_EQ(*path_text("src/App/App.csproj"), "src/App/App.csproj");
    EXPECT_EQ(*path_text("caf\xC3\xA9"), "caf\xC3\xA9");
    auto bad = path_text("src/\xFF" "App");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().joined(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(invalid_path_error().joined(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(path_text_lossy("src/\xFF" "App"), "src/\xEF\xBF\xBD" "App");
    EXPECT_EQ(path_text_lossy("ok"), "ok");
}

TEST(DocumentRender, FormSelector) {
    const Json doc = Json::object({{"a", Json::array({1})}});
    // With the second argument true the output is YAML and the third argument has no effect. With
    // it false, the third argument chooses compact or pretty JSON.
    EXPECT_EQ(document::render(doc, true, false), "a:\n- 1\n");
    EXPECT_EQ(document::render(doc, true, true), "a:\n- 1\n");  // compact has no effect on YAML
    EXPECT_EQ(document::render(doc, false, true), R"({"a":[1]})");
    EXPECT_EQ(document::render(doc, false, false), "{\n  \"a\": [\n    1\n  ]\n}");
}

}  // namespace
}  // namespace ombrix::json

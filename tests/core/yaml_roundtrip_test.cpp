// Every document the emitter writes must read back, with our reader, as the same value.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/yaml_reader.hpp"
#include "core/yaml_writer.hpp"

namespace ombrix::yaml {
namespace {

using Json = nlohmann::ordered_json;

const std::vector<std::string>& tricky_texts() {
    // Texts chosen to trip a writer: indicator characters, words a core-schema or YAML 1.1 reader
    // would type, control and non-ASCII bytes, line-break layouts and long texts;
    // `std::string("\0", 1)` keeps a NUL byte that a plain literal would end on.
    static const std::vector<std::string> texts = {
        "", " ", "  lead", "trail ", "'", "\"", "it's", "say \"hi\"", "a: b", "a:b", "a:", ":a", "a #b", "a#b", "#x",
        "-", "-x", "- x", "--- x", "---", "...", "...x", "?", "? x", "@x", "`x", "%x", "!x", "&x", "*x", "|x", ">x",
        "[x", "]x", "{x", "}x", ",x", "x,y", "x[y]", "x{y}", "007", "-007", "0", "-0", "+1", "1", "1.5", "2.0", ".5",
        "1e5", "0x1F", "0o17", "0b101", "1_000", "1:20", "1:20:30.5", "2024-01-01", "2024-1-1 10:00:00", "yes",
        "Yes", "no", "NO", "y", "n", "on", "Off", "true", "False", "null", "~", ".inf", "-.Inf", ".nan", "<<", "=",
        "1.2.3", "v1.0", "a\tb", "\t", "a\rb", "\r\n", "a\x7f" "b", std::string("\0", 1), "\x1b[0m",
        "\xC2\x85", "\xE2\x80\xA8", "\xEF\xBB\xBF" "bom", "\xC2\xA0" "nbsp\xC2\xA0", "caf\xC3\xA9", "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80", "a\nb", "a\nb\n", "a\nb\n\n", "\n", "\n\n", "\nx", " a\nb", "a\n b", "a\n  \nb", "a\n   ",
        "  \n", "line\n\n\nend", "a\n#b", "a\n- b", "a\n...\nb", "a\n---\nb", "x\ty\nz", "\\", "a\\nb",
        std::string(1500, 'x'), std::string("long: ").append(1100, 'y'),
    };
    return texts;
}

// A parse or convert failure records an EXPECT naming the YAML and returns null JSON, which then
// fails the comparison with the expected value.
Json read_back(const std::string& yaml) {
    auto node = parse(yaml);
    EXPECT_TRUE(node.ok()) << yaml << (node.ok() ? "" : node.error().joined());
    if (!node.ok()) return Json();
    auto json = to_json(*node);
    EXPECT_TRUE(json.ok()) << yaml;
    return json.ok() ? *json : Json();
}

// Each text goes in as a value, as a key, as a list item, at two list depths and as a key in a
// list-item mapping, all in one document.
TEST(YamlRoundTrip, TrickyTextsEverywhere) {
    Json values = Json::object();
    Json keys = Json::object();
    Json list = Json::array();
    Json nested = Json::array();
    Json item_maps = Json::array();
    int i = 0;
    for (const std::string& text : tricky_texts()) {
        values[fmt::format("k{}", i)] = text;
        keys[text] = i;
        list.push_back(text);
        // Each entry is [text, [text]], so the text also appears one list deeper.
        nested.push_back(Json::array({text, Json::array({text})}));
        // The text key is followed by "after", so a badly ended key would spoil the next entry
        // too.
        item_maps.push_back(Json::object({{text, text}, {"after", text}}));
        ++i;
    }
    const Json doc = Json::object(
        {{"values", values}, {"keys", keys}, {"list", list}, {"nested", nested}, {"item_maps", item_maps}});
    const std::string yaml = emit(doc);
    EXPECT_EQ(read_back(yaml), doc);

    // Each text also stands alone as the whole document.
    for (const std::string& text : tricky_texts()) EXPECT_EQ(read_back(emit(Json(text))), Json(text)) << text;
}

// Numbers at the edges of the 64-bit integer ranges and of double, empty collections at several
// depths, and a deep mixed nesting must all survive emit and parse.
TEST(YamlRoundTrip, OtherValues) {
    const Json doc = Json::parse(R"({
        "numbers": [0, -1, 18446744073709551615, -9223372036854775808, 1.0, -0.5, 1e300, 5e-324, 123456.789],
        "flags": [true, false, null],
        "empty": {"list": [], "map": {}, "lists": [[], [[]], {}]},
        "deep": [[[[{"a": [{"b": {"c": ["d"]}}]}]]]]
    })");
    EXPECT_EQ(read_back(emit(doc)), doc);
}

}  // namespace
}  // namespace ombrix::yaml

/*
 * Pins `emit`'s exact output for JSON values: block layout with two-space indentation, where a
 * list under a key starts at the key's indentation, literal blocks for multi-line text, the
 * quoting each string needs, explicit `?` entries for very long keys, and a tree 100000 levels
 * deep. Each test compares whole output strings, so any change in spacing or quoting shows up.
 */
#include "core/yaml_writer.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace ombrix::yaml {
namespace {

using Json = nlohmann::ordered_json;

TEST(YamlEmit, Layout) {
    struct Case {
        const char* name;
        const char* json;
        const char* yaml;
    };
    // 'y' is quoted because YAML 1.1 readers take y as a boolean; " a\n" starts with a space, so
    // its block gets the indentation indicator 2; floats always keep a point or an exponent so
    // they read back as floats.
    const Case cases[] = {
        {"scalars", R"({"a": 1, "b": -2, "c": true, "d": null, "e": "text", "f": 1.5})",
         "a: 1\nb: -2\nc: true\nd: null\ne: text\nf: 1.5\n"},
        {"nested mapping two deeper", R"({"a": {"b": {"c": 1}}, "d": 2})", "a:\n  b:\n    c: 1\nd: 2\n"},
        {"list under a key at the key's indentation", R"({"a": {"l": ["x", "y"]}})", "a:\n  l:\n  - x\n  - 'y'\n"},
        {"list item mapping", R"({"l": [{"name": "A", "refs": ["B"], "m": {"k": 1}}, {"name": "C"}]})",
         "l:\n- name: A\n  refs:\n  - B\n  m:\n    k: 1\n- name: C\n"},
        {"list in list", R"([["a", "b"], [["c"]], [{"k": 1, "j": 2}]])", "- - a\n  - b\n- - - c\n- - k: 1\n    j: 2\n"},
        {"empty collections on the key's line", R"({"l": [], "m": {}, "x": [[], {}], "o": [{"p": []}]})",
         "l: []\nm: {}\nx:\n- []\n- {}\no:\n- p: []\n"},
        {"empty root mapping", "{}", "{}\n"},
        {"empty root list", "[]", "[]\n"},
        {"root scalar", R"("x")", "x\n"},
        {"root literal", R"("a\nb")", "|-\n  a\n  b\n"},
        {"literal in a list item", R"({"l": ["a\nb\n"], "m": [["x\ny"]]})", "l:\n- |\n  a\n  b\nm:\n- - |-\n    x\n    y\n"},
        {"literal in a list item mapping", R"([{"k": " a\n"}])", "- k: |2\n     a\n"},
        {"key order kept", R"({"z": 1, "a": 2, "m": 3})", "z: 1\na: 2\nm: 3\n"},
        {"floats keep a point", R"([1.0, 1e100, 2.5e-7, -0.0])", "- 1.0\n- 1.0e+100\n- 2.5e-07\n- -0.0\n"},
        {"large integers", "[18446744073709551615, -9223372036854775808]",
         "- 18446744073709551615\n- -9223372036854775808\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(emit(Json::parse(c.json)), c.yaml) << c.name;
}

TEST(YamlEmit, LiteralBlocks) {
    struct Case {
        std::string text;
        std::string yaml;  // the value written under the key "k"
    };
    // The chomping indicator follows the count of final breaks, and indicator 2 is added when the
    // first line starts with a space or is empty, since a reader would otherwise take the
    // indentation from that line.
    const Case cases[] = {
        {"a\nb", "k: |-\n  a\n  b\n"},                 // no final break: strip
        {"a\nb\n", "k: |\n  a\n  b\n"},                // one final break: clip
        {"a\nb\n\n", "k: |+\n  a\n  b\n\n"},           // more: keep
        {"\n", "k: |2+\n\n"},                          // only breaks: keep
        {"\n\n", "k: |2+\n\n\n"},
        {"  lead\nx", "k: |2-\n    lead\n  x\n"},      // leading blank: indentation indicator
        {"\nx\n", "k: |2\n\n  x\n"},                   // leading empty line: indicator too
        {"a\n\n\nb", "k: |-\n  a\n\n\n  b\n"},         // empty lines carry no indentation
        {"a\n  b  \n", "k: |\n  a\n    b  \n"},        // inner blanks kept
        {"a: b\n# c\n- d\n'e'", "k: |-\n  a: b\n  # c\n  - d\n  'e'\n"},  // no quoting inside a block
        {"a\n" + std::string(3000, 'x'), "k: |-\n  a\n  " + std::string(3000, 'x') + "\n"},  // never folded
    };
    // Each text goes under the key k of a one-entry mapping, matching the `yaml` column.
    for (const auto& c : cases) {
        Json doc = Json::object();
        doc["k"] = c.text;
        EXPECT_EQ(emit(doc), c.yaml) << c.text;
    }
}

TEST(YamlEmit, ScalarQuoting) {
    struct Case {
        std::string text;
        std::string written;
    };
    // Rows run from plain texts, through words a reader would type and YAML 1.1 words, to texts
    // plain style cannot carry and texts that need double-quoted escapes.
    const Case cases[] = {
        // Plain.
        {"App.Core", "App.Core"},
        {"1.2.3", "1.2.3"},
        {"1.0-preview", "1.0-preview"},
        {"src/App/App.csproj", "src/App/App.csproj"},
        {"a-b", "a-b"},
        {"a:b", "a:b"},
        {"a#b", "a#b"},
        {"it's", "it's"},
        {"x, y [z] {w}", "x, y [z] {w}"},
        {"<global>", "<global>"},
        {"f1:10-20", "f1:10-20"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},  // printable non-ASCII raw
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
        {"nan", "nan"},
        {"yes please", "yes please"},
        {std::string(5000, 'w'), std::string(5000, 'w')},  // never folded
        // Core schema null, booleans, numbers.
        {"", "''"},
        {"~", "'~'"},
        {"null", "'null'"},
        {"NULL", "'NULL'"},
        {"true", "'true'"},
        {"False", "'False'"},
        {"2.0", "'2.0'"},
        {"42", "'42'"},
        {"-1", "'-1'"},
        {"+1", "'+1'"},
        {"007", "'007'"},
        {"-007", "'-007'"},
        {"0x1F", "'0x1F'"},
        {"0o17", "'0o17'"},
        {".5", "'.5'"},
        {"1e5", "'1e5'"},
        {".inf", "'.inf'"},
        {"-.Inf", "'-.Inf'"},
        {".NaN", "'.NaN'"},
        // YAML 1.1 readers.
        {"yes", "'yes'"},
        {"No", "'No'"},
        {"ON", "'ON'"},
        {"off", "'off'"},
        {"y", "'y'"},
        {"N", "'N'"},
        {"1_000", "'1_000'"},
        {"0b101", "'0b101'"},
        {"1:20", "'1:20'"},
        {"-1:20:30.5", "'-1:20:30.5'"},
        {"2024-01-01", "'2024-01-01'"},
        {"2024-1-1 10:00:00", "'2024-1-1 10:00:00'"},
        {"2024-01-01T10:00:00Z", "'2024-01-01T10:00:00Z'"},
        {"<<", "'<<'"},
        {"=", "'='"},
        // What plain style cannot carry.
        {"-x", "'-x'"},
        {"- x", "'- x'"},
        {"? x", "'? x'"},
        {":x", "':x'"},
        {"#x", "'#x'"},
        {"&a", "'&a'"},
        {"*a", "'*a'"},
        {"!x", "'!x'"},
        {"|x", "'|x'"},
        {">x", "'>x'"},
        {"%x", "'%x'"},
        {"@x", "'@x'"},
        {"`x", "'`x'"},
        {"[x]", "'[x]'"},
        {"{x}", "'{x}'"},
        {",x", "',x'"},
        {"'q'", "'''q'''"},
        {"\"q\"", "'\"q\"'"},
        {"a: b", "'a: b'"},
        {"a #b", "'a #b'"},
        {"a:", "'a:'"},
        {" lead", "' lead'"},
        {"trail ", "'trail '"},
        {"...", "'...'"},
        {"...x", "'...x'"},
        // Escapes.
        {"tab\there", "\"tab\\there\""},
        {"cr\r", "\"cr\\r\""},
        {"a\r\nb", "\"a\\r\\nb\""},  // a line break with a control character: escaped, not a block
        {"del\x7f", "\"del\\x7F\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {"\x1b[0m", "\"\\e[0m\""},
        {"\x01\x07\x08\x0b\x0c", "\"\\x01\\a\\b\\v\\f\""},
        {"q\"\\ \x01", "\"q\\\"\\\\ \\x01\""},
        {"nel\xC2\x85", "\"nel\\N\""},
        {"c1\xC2\x80", "\"c1\\x80\""},
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "\"ls\\Lps\\P\""},
        {"\xEF\xBB\xBF" "bom", "\"\\uFEFFbom\""},
        {"\xEF\xBF\xBE", "\"\\uFFFE\""},
        {"bad\xFF", "bad\xEF\xBF\xBD"},  // invalid UTF-8 written as U+FFFD
    };
    // Each text is checked as a mapping value, as a list item and, when possible, as a key.
    for (const auto& c : cases) {
        Json doc = Json::object();
        doc["v"] = c.text;
        EXPECT_EQ(emit(doc), "v: " + c.written + "\n") << c.text;
        EXPECT_EQ(emit(Json::array({c.text})), "- " + c.written + "\n") << c.text;
        // Texts with a line break and writings of 1000 bytes or more are left out here, since as
        // keys they are written differently (see Keys).
        if (c.text.find('\n') == std::string::npos && c.written.size() < 1000) {
            Json keyed = Json::object();
            keyed[c.text] = 1;
            EXPECT_EQ(emit(keyed), c.written + ": 1\n") << c.text;
        }
    }
}

TEST(YamlEmit, Keys) {
    // A line break forces a double-quoted key; '' and YAML 1.1 booleans such as n and yes are
    // single-quoted; a mapping value starts on the next line.
    EXPECT_EQ(emit(Json::parse(R"({"multi\nline": 1, "": 2, "n": 3, "yes": {"a": 1}})")),
              "\"multi\\nline\": 1\n'': 2\n'n': 3\n'yes':\n  a: 1\n");
    // Keys beyond the length readers accept for an implicit key become explicit entries.
    const std::string long_key(1200, 'k');
    Json doc = Json::object();
    doc[long_key] = Json::object({{"a", 1}, {"b", 2}});
    doc["short"] = Json::array({long_key});
    Json list_value = Json::object();
    list_value[long_key] = Json::array({"x", Json::array({"y"})});
    Json text_value = Json::object();
    text_value[long_key] = "t\nu";
    doc["nested"] = Json::array({list_value, text_value});
    // A long key is written as "? key" and its value after ": "; nested values continue two
    // columns in, and inside list items both lines move in with the item.
    EXPECT_EQ(emit(doc), "? " + long_key + "\n: a: 1\n  b: 2\nshort:\n- " + long_key + "\nnested:\n- ? " + long_key +
                             "\n  : - x\n    - - 'y'\n- ? " + long_key + "\n  : |-\n    t\n    u\n");
}

TEST(YamlEmit, DeepTreeWithoutRecursion) {
    // Lists in lists share one line, so the text stays small however deep the tree.
    constexpr size_t kDepth = 100'000;
    // Builds 100000 single-element arrays, each inside the last, with the string x at the bottom.
    Json doc = Json::array();
    Json* at = &doc;
    for (size_t i = 0; i < kDepth; ++i) {
        at->push_back(Json::array());
        // Each push goes only into the innermost array, so `at` never points into an array that is
        // later grown.
        at = &(*at)[0];
    }
    at->push_back("x");
    std::string expected;
    // kDepth + 1 markers: one per array, the root included.
    for (size_t i = 0; i <= kDepth; ++i) expected += "- ";
    EXPECT_EQ(emit(doc), expected + "x\n");
}

}  // namespace
}  // namespace ombrix::yaml

/*
 * Exercises the YAML reader. `parse` and `parse_document` build a `Node` tree that keeps each
 * scalar's text, style, tag and position, and `to_json`, `repeated_key` and `check_unique_keys`
 * then read that tree. Three helpers wrap `parse`: `parsed` expects success and returns a default
 * `Node` otherwise, `failure` returns the joined error text or a marker, and `json_of` chains
 * `parsed` with `to_json`. The tests fix exact error messages, line and column included, and time
 * the limits on alias expansion and key checks so they stay fast.
 */
#include "core/yaml_reader.hpp"

#include <chrono>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/yaml_bombs.hpp"

namespace ombrix::yaml {
namespace {

using Json = nlohmann::ordered_json;

// On a failed parse the EXPECT records the input and joined error, and the caller gets a default
// Node, so `*r` is only taken when `r` holds a value.
Node parsed(std::string_view text) {
    auto r = parse(text);
    EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().joined());
    return r.ok() ? std::move(*r) : Node{};
}

// Returns the "(parsed)" marker on success, so an EXPECT_EQ against an error message shows plainly
// that the input was accepted.
std::string failure(std::string_view text) {
    auto r = parse(text);
    return r.ok() ? "(parsed)" : r.error().joined();
}

// A parse failure is already reported inside `parsed`; a `to_json` failure is reported here with
// the input, and the result is a null Json.
Json json_of(std::string_view text) {
    auto j = to_json(parsed(text));
    EXPECT_TRUE(j.ok()) << text;
    return j.ok() ? *j : Json();
}

// `parse_document` tells "no document" (an empty optional) apart from an empty document, while
// `parse` maps both to a null Node.
TEST(YamlRead, Documents) {
    // Empty input, a lone comment and blank lines all hold no document at all.
    for (std::string_view none : {"", "# only a comment\n", "\n\n"}) {
        auto doc = parse_document(none);
        ASSERT_TRUE(doc.ok());
        EXPECT_FALSE(doc->has_value()) << none;
        EXPECT_EQ(parsed(none).kind, Node::Kind::null);
    }
    // A lone document marker is a document holding nothing.
    auto marker = parse_document("---\n");
    ASSERT_TRUE(marker.ok());
    ASSERT_TRUE(marker->has_value());
    EXPECT_EQ((*marker)->kind, Node::Kind::null);

    EXPECT_EQ(failure("a: 1\n---\nb: 2\n"), "more than one document (the second starts at line 2 column 1)");
    EXPECT_EQ(failure("a: 1\n...\n---\n"), "more than one document (the second starts at line 3 column 1)");
}

TEST(YamlRead, SyntaxErrorsNameThePlace) {
    // Positions count from 1: in " b: 2" column 3 is the colon that the indentation makes invalid.
    EXPECT_EQ(failure("a: 1\n b: 2\n"), "mapping values are not allowed in this context at line 2 column 3");
    EXPECT_EQ(failure("rules:\n- area: A\n  deny: [B\n"),
              "did not find expected ',' or ']' at line 4 column 1 (while parsing a flow sequence at line 3 column 9)");
    // Encoding errors give a byte offset counted from 0 instead of line and column; "a: \"" fills
    // offsets 0 to 3, so the bad byte is at 4.
    EXPECT_EQ(failure("a: \"\x01\"\n"), "control characters are not allowed at byte offset 4");
    EXPECT_EQ(failure("a: \xFF\n"), "invalid leading UTF-8 octet at byte offset 3");
}

TEST(YamlRead, ScalarsKeepStyleTextAndTag) {
    const Node doc = parsed(
        "plain: x\n"
        "single: 'x'\n"
        "double: \"a\\tb\"\n"
        "literal: |\n  l\n"
        "folded: >\n  f\n  g\n"
        "empty:\n"
        "quoted_empty: ''\n"
        "tilde: ~\n"
        "null_word: null\n"
        "number: 007\n"
        "quoted_number: '007'\n"
        "str_tag: !!str 12\n"
        "local_tag: !x 12\n"
        "bare_tag: ! 12\n"
        "bool: True\n");
    ASSERT_TRUE(doc.is_mapping());
    struct Case {
        const char* key;
        Node::Kind kind;
        const char* text;
        ScalarStyle style;
        const char* tag;
        ScalarType type;
    };
    // An empty value is Kind::null while '' stays a string scalar; ~ and null stay scalars whose
    // scalar_type is null; !!str is stored as its full tag and makes 12 a string; a local tag like
    // !x leaves 12 an integer, but the bare ! tag makes it a string; folding joins f and g with
    // one space and keeps the final break.
    const Case cases[] = {
        {"plain", Node::Kind::scalar, "x", ScalarStyle::plain, "", ScalarType::string},
        {"single", Node::Kind::scalar, "x", ScalarStyle::single_quoted, "", ScalarType::string},
        {"double", Node::Kind::scalar, "a\tb", ScalarStyle::double_quoted, "", ScalarType::string},
        {"literal", Node::Kind::scalar, "l\n", ScalarStyle::literal, "", ScalarType::string},
        {"folded", Node::Kind::scalar, "f g\n", ScalarStyle::folded, "", ScalarType::string},
        {"empty", Node::Kind::null, "", ScalarStyle::plain, "", ScalarType::null},
        {"quoted_empty", Node::Kind::scalar, "", ScalarStyle::single_quoted, "", ScalarType::string},
        {"tilde", Node::Kind::scalar, "~", ScalarStyle::plain, "", ScalarType::null},
        {"null_word", Node::Kind::scalar, "null", ScalarStyle::plain, "", ScalarType::null},
        {"number", Node::Kind::scalar, "007", ScalarStyle::plain, "", ScalarType::integer},
        {"quoted_number", Node::Kind::scalar, "007", ScalarStyle::single_quoted, "", ScalarType::string},
        {"str_tag", Node::Kind::scalar, "12", ScalarStyle::plain, "tag:yaml.org,2002:str", ScalarType::string},
        {"local_tag", Node::Kind::scalar, "12", ScalarStyle::plain, "!x", ScalarType::integer},
        {"bare_tag", Node::Kind::scalar, "12", ScalarStyle::plain, "!", ScalarType::string},
        {"bool", Node::Kind::scalar, "True", ScalarStyle::plain, "", ScalarType::boolean},
    };
    // Each field is checked separately, with the key streamed into the message so a failure names
    // its row.
    for (const auto& c : cases) {
        const Node* v = doc.find(c.key);
        ASSERT_NE(v, nullptr) << c.key;
        EXPECT_EQ(v->kind, c.kind) << c.key;
        EXPECT_EQ(v->text, c.text) << c.key;
        EXPECT_EQ(v->style, c.style) << c.key;
        EXPECT_EQ(v->tag(), c.tag) << c.key;
        EXPECT_EQ(v->scalar_type(), c.type) << c.key;
    }
    // "Empty or a core-schema null" and "missing" are told apart.
    EXPECT_TRUE(doc.find("empty")->is_null());
    EXPECT_TRUE(doc.find("tilde")->is_null());
    EXPECT_FALSE(doc.find("quoted_empty")->is_null());
    EXPECT_EQ(doc.find("absent"), nullptr);
    EXPECT_EQ(doc.find("tilde")->line, 11u);
    EXPECT_EQ(doc.find("tilde")->column, 8u);
}

TEST(YamlRead, MappingsKeepOrderAndRepeatedKeys) {
    // Key b appears twice, and '1' and 1 differ in type, so all five entries stay, in source
    // order.
    const Node doc = parsed("b: 1\na: 2\nb: 3\n'1': x\n1: y\n");
    ASSERT_EQ(doc.entries.size(), 5u);
    EXPECT_EQ(doc.entries[0].key.text, "b");
    EXPECT_EQ(doc.entries[1].key.text, "a");
    EXPECT_EQ(doc.entries[2].key.text, "b");
    EXPECT_EQ(doc.entries[2].value.text, "3");
    EXPECT_EQ(doc.find("b")->text, "1");  // the first entry
    EXPECT_EQ(doc.find("1")->text, "x");  // only string keys match: the plain 1 is a number
    // `repeated_key` returns the later of the two equal keys, the second b at entries[2], not the
    // first one.
    const Node* repeated = repeated_key(doc);
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ(repeated, &doc.entries[2].key);
    EXPECT_EQ(repeated_key(parsed("'1': x\n1: y\n")), nullptr);  // a string and a number

    // Large mappings are searched another way; the answer is still the earliest repeating entry.
    std::string many;
    // Forty distinct keys k0..k39 make the mapping large; after them '7' versus 7, ~ and '' differ
    // in type or text, so nothing repeats.
    for (int i = 0; i < 40; ++i) many += fmt::format("k{}: 1\n", i);
    EXPECT_EQ(repeated_key(parsed(many + "'7': a\n7: b\n~: c\n'': d\n")), nullptr);
    // Entries 40, 41 and 42 are k30, k5 and k30; the answer is entries[40], the first entry that
    // repeats any earlier key, not entry 42 that repeats a nearer one.
    const Node large = parsed(many + "k30: 2\nk5: 2\nk30: 3\n");
    EXPECT_EQ(repeated_key(large), &large.entries[40].key);

    // The check reaches into flow mappings inside sequence items; the error points at the second
    // x: in "- {x: 1, x: 2}" that is column 10.
    EXPECT_EQ(check_unique_keys(parsed("a:\n- {x: 1, y: 2}\n- {x: 1, x: 2}\n")).error().joined(),
              "duplicate key `x` at line 3 column 10");
    // Equal keys in separate mappings are not duplicates.
    EXPECT_TRUE(check_unique_keys(parsed("a: {x: 1}\nb: {x: 1}\n")).ok());
    // `to_json` refuses duplicate keys as well and names the second k.
    EXPECT_EQ(to_json(parsed("k: 1\nk: 2\n")).error().joined(), "duplicate key `k` at line 2 column 1");
    // JSON objects need scalar keys, so a sequence key fails; column 3 is the `[` after "? ".
    EXPECT_EQ(to_json(parsed("? [a]\n: 1\n")).error().joined(), "a key that is a sequence or a mapping at line 1 column 3");
}

TEST(YamlRead, ToJsonTypesScalars) {
    // In input order: ~ and null give null, quoted 'true' and '1' stay strings, 0x1F gives 31,
    // 18446744073709551615 fits as an unsigned integer, and 99999999999999999999 fits no integer
    // type and becomes the double 1e20.
    Json expected = Json::parse(R"({"a": [null, null, "", true, "true", 12, -3, 31, 1.5, "inf", "text", "1",
                                         18446744073709551615, 1e20], "b": null, "c": {}})");
    // JSON text cannot spell infinity, so element 9, from .inf, is set after parsing.
    expected["a"][9] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(json_of("a: [~, null, '', true, 'true', 12, -3, 0x1F, 1.5, .inf, text, '1', 18446744073709551615, "
                      "99999999999999999999]\nb:\nc: {}\n"),
              expected);
    // An empty document converts to JSON null.
    EXPECT_EQ(json_of(""), Json());
}

TEST(YamlRead, Aliases) {
    // Aliases to a mapping and to a scalar show up in full at each use, in block and flow
    // collections alike.
    EXPECT_EQ(json_of("base: &b {x: 1}\nuse: *b\nlist: [&s str, *s]\n"),
              Json::parse(R"({"base": {"x": 1}, "use": {"x": 1}, "list": ["str", "str"]})"));
    // Anchors may sit on inner nodes (&two on a list item), and an alias may serve as a key: `*v :
    // b` yields the key "deep".
    EXPECT_EQ(json_of("list:\n- &m {k: [1, &two 2]}\n- other\n- *m\n- *two\nmap: {a: &v deep, *v : b, c: *m}\n"),
              Json::parse(R"({"list": [{"k": [1, 2]}, "other", {"k": [1, 2]}, 2],
                              "map": {"a": "deep", "deep": "b", "c": {"k": [1, 2]}}})"));
    // A name defined again names the later node from there on.
    EXPECT_EQ(json_of("a: &n 1\nb: *n\nc: &n 2\nd: *n\n"), Json::parse(R"({"a": 1, "b": 1, "c": 2, "d": 2})"));
    // An alias with no earlier anchor of that name fails; column 4 is the `*`.
    EXPECT_EQ(failure("a: *nowhere\n"), "unknown anchor `nowhere` at line 1 column 4");
    // An alias inside the node its own anchor labels is refused instead of forming a cycle; column
    // 11 is `*r`.
    EXPECT_EQ(failure("a: &r [1, *r]\n"), "alias `r` inside its own anchored node at line 1 column 11");
}

// Tags stay on sequences and mappings, empty ones too, and an alias carries both the tag and the
// text of the anchored node.
TEST(YamlRead, TagsStayOnCollectionsAndCopies) {
    const Node doc = parsed("s: !x [1, 2]\nm: !!map {a: 1}\nt: &t !y v\nu: *t\ne: !z []\n");
    struct Case {
        const char* key;
        const char* tag;
        size_t items;
        size_t entries;
    };
    const Case cases[] = {
        {"s", "!x", 2, 0}, {"m", "tag:yaml.org,2002:map", 0, 1}, {"t", "!y", 0, 0}, {"u", "!y", 0, 0}, {"e", "!z", 0, 0},
    };
    for (const auto& c : cases) {
        const Node* v = doc.find(c.key);
        ASSERT_NE(v, nullptr) << c.key;
        EXPECT_EQ(v->tag(), c.tag) << c.key;
        EXPECT_EQ(v->items.size(), c.items) << c.key;
        EXPECT_EQ(v->entries.size(), c.entries) << c.key;
    }
    EXPECT_EQ(doc.find("u")->text, "v");
    EXPECT_EQ(doc.find("s")->items[1].text, "2");
}

// Small files that expand without end: ten levels of ten aliases (nodes), and one large anchored
// scalar named many times (bytes). Both fail before the expansion is made.
TEST(YamlRead, AliasBombsFailFast) {
    // Level a holds ten scalars and each of b..j lists the previous level ten times, so j alone
    // stands for 10^10 scalars.
    std::string nodes = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        const char prev = static_cast<char>(c - 1);
        // The named argument p fills every `*{p}` with the previous level's letter, while the two
        // positional `{}` take c.
        nodes += fmt::format("{}: &{} [*{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}, *{p}]\n", c, c,
                             fmt::arg("p", prev));
    }
    const std::string bytes = testing::alias_bomb();
    struct Case {
        const char* label;
        // Held by reference; `nodes` and `bytes` outlive the `cases` array.
        const std::string& text;
        std::string message;
    };
    const Case cases[] = {
        {"nodes", nodes, "aliases expand to more than 100000 nodes at line"},
        {"bytes", bytes, testing::kAliasBombMessage},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const std::string message = failure(c.text);
        // Generous for a loaded machine: a full expansion would take minutes or end the process.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.label;
        // Only the prefix is compared, because the message goes on with a position.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.label;
    }
    // Short of the budget, large aliases read.
    const std::string fits = "a: &a " + std::string(1 << 20, 'x') + "\nb: [*a, *a]\n";
    EXPECT_EQ(parsed(fits).find("b")->items[1].text.size(), 1u << 20);
}

// Every key repeating the same complex key: none equals another, and the check takes one pass.
TEST(YamlRead, ManyEqualComplexKeysAreCheckedInOnePass) {
    const std::string keys = testing::complex_key_bomb(100'000);
    // The number 1 and the text '1' differ; the second number 1 repeats the first.
    const Node repeating = parsed("1: a\n" + keys + "'1': b\n" + keys + "1: c\n");
    // Here '1' and k follow the keys with no second number 1, so no key repeats.
    const Node unique = parsed("1: a\n" + keys + "'1': b\nk: c\n");
    // Comparing every pair would take minutes.
    const auto start = std::chrono::steady_clock::now();
    // The final entry, 1: c, repeats the first entry 1: a, and no earlier entry repeats anything.
    EXPECT_EQ(repeated_key(repeating), &repeating.entries.back().key);
    EXPECT_EQ(repeated_key(unique), nullptr);
    EXPECT_TRUE(check_unique_keys(unique).ok());
    // One two-second bound covers all three checks.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The tree's memory, the parser's pending input included, is held to a budget (lowered here).
TEST(YamlRead, TreeMemoryIsBounded) {
    // 1 MiB budget passed to `parse`; the last check in the loop parses without it.
    constexpr size_t kBudget = 1 << 20;
    // 100001 one-byte scalars: the text is about 200 KB, yet the nodes outgrow the budget.
    std::string flow = "[a";
    for (int i = 0; i < 100'000; ++i) flow += ",a";
    flow += "]\n";
    std::string mappings;
    // 20000 two-entry mappings, each a line of its own.
    for (int i = 0; i < 20'000; ++i) mappings += "- {a: 1, b: 2}\n";
    // A 4 MiB scalar is four times the budget on its own.
    const std::string scalar = "k: " + std::string(4 << 20, 'x') + "\n";
    struct Case {
        const char* label;
        const std::string& text;
    };
    for (const Case& c : {Case{"flow list of one-byte scalars", flow}, Case{"many small mappings", mappings},
                          Case{"one long scalar", scalar}}) {
        auto r = parse(c.text, kBudget);
        ASSERT_FALSE(r.ok()) << c.label;
        // The budget appears in bytes: 1048576 is 1 << 20.
        EXPECT_THAT(r.error().joined(), ::testing::StartsWith("the document takes more than 1048576 bytes of memory at line "))
            << c.label;
        // With no budget argument the same text parses, so the failure above comes from the
        // lowered limit alone.
        EXPECT_TRUE(parse(c.text).ok()) << c.label;
    }
}

TEST(YamlRead, NestingDepthIsCapped) {
    // `nested(n)` opens n flow sequences and closes them, giving depth n.
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse(nested(kMaxDepth)).ok());
    // One extra level fails at column 257, the 257th `[`, matching the 256 in the message.
    EXPECT_EQ(failure(nested(kMaxDepth + 1)), "nesting deeper than 256 levels at line 1 column 257");
    // A million unclosed brackets give the same error as one extra level, not an unclosed-sequence
    // error.
    EXPECT_EQ(failure(std::string(1'000'000, '[')), "nesting deeper than 256 levels at line 1 column 257");
    std::string block;
    // Line i+1 holds "k:" indented i spaces, each key a mapping inside the previous; the 257th
    // line, with 256 spaces, puts its k at column 257.
    for (size_t i = 0; i <= kMaxDepth; ++i) block += std::string(i, ' ') + "k:\n";
    EXPECT_EQ(failure(block), "nesting deeper than 256 levels at line 257 column 257");
    // An alias cannot carry a tree past the cap either.
    std::string deep_alias = "a: &a " + nested(200) + "\nb: " + std::string(100, '[') + "*a" + std::string(100, ']');
    // Only the phrase is matched, not the position.
    EXPECT_NE(failure(deep_alias).find("nesting deeper than 256 levels"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::yaml

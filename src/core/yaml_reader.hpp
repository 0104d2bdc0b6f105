#pragma once
// Reading YAML text into a tree of our own that keeps what typed readers need to judge: key order
// and every key as written (repeated keys included), plain against quoted scalars, tags, and
// nothing written against "~".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/yaml_scalar.hpp"

namespace ombrix::yaml {

// Collections nested deeper than this are refused.
constexpr size_t kMaxDepth = 256;
// Aliases may bring in at most this many nodes in all (each alias counts the nodes it copies).
constexpr size_t kMaxAliasNodes = 100'000;

enum class ScalarStyle : std::uint8_t { plain, single_quoted, double_quoted, literal, folded };

struct Entry;

struct Node {
    enum class Kind : std::uint8_t {
        null,      // nothing written: an empty value, an empty document, or no document at all
        scalar,
        sequence,
        mapping,
    };

    // Kept small and together: large artifacts hold hundreds of thousands of nodes.
    Kind kind = Kind::null;
    ScalarStyle style = ScalarStyle::plain;
    // A scalar's text after unescaping and folding ("~" and "null" stay texts here).
    std::string text;
    // The tag as the parser resolved it ("tag:yaml.org,2002:str" for "!!str", "!" for a
    // non-specific tag, "!x" for a local one); empty when none was written.
    std::string tag;
    std::vector<Node> items;     // a sequence's items
    std::vector<Entry> entries;  // a mapping's entries in document order, repeated keys included
    // Where the node starts, 1-based; 0 for the null node of a text without a document.
    size_t line = 0;
    size_t column = 0;

    bool is_scalar() const { return kind == Kind::scalar; }
    bool is_sequence() const { return kind == Kind::sequence; }
    bool is_mapping() const { return kind == Kind::mapping; }
    // Nothing written, or a scalar read as null ("~", "null", "Null", "NULL" plain).
    bool is_null() const { return (kind == Kind::null || kind == Kind::scalar) && scalar_type() == ScalarType::null; }
    // The type of a null or scalar node: a quoted scalar, or one tagged "!!str" or "!", is a
    // string; a plain one is typed by core_schema_type (other tags count as the value they wrap).
    // Collections give ScalarType::string.
    ScalarType scalar_type() const;
    bool is_string() const { return kind == Kind::scalar && scalar_type() == ScalarType::string; }

    // The value of the first entry of a mapping whose key is a string equal to `key`, byte for
    // byte; nullptr when there is none or this is not a mapping.
    const Node* find(std::string_view key) const;
};

struct Entry {
    Node key;
    Node value;
};

// The key of the first entry of a mapping whose key equals an earlier key (scalar keys of the
// same type and text); nullptr when every key is different.
const Node* repeated_key(const Node& mapping);

// Fails on the first mapping anywhere in the tree that repeats a key:
// "duplicate key `{}` at line {} column {}".
Status check_unique_keys(const Node& root);

// The tree as a JSON value: null, booleans, integers (beyond 64 bits: floats), floats and strings
// as scalar_type() says; keys as their texts. Fails on a repeated key (as check_unique_keys) and on
// a key that is a sequence or a mapping.
Result<nlohmann::ordered_json> to_json(const Node& root);

// Parses a text that holds at most one YAML document. nullopt for a text without any document
// (empty, or only comments). Errors, each naming the place as "line {} column {}":
// - the parser's own problem, with its context when it has one, e.g. "did not find expected key
//   at line 3 column 1 (while parsing a block mapping at line 1 column 1)";
// - "more than one document (the second starts at line {} column {})";
// - "nesting deeper than 256 levels at line {} column {}";
// - "unknown anchor `{}` at line {} column {}", "alias `{}` inside its own anchored node at line {}
//   column {}", "aliases expand to more than 100000 nodes at line {} column {}".
Result<std::optional<Node>> parse_document(std::string_view text);

// parse_document with a text without any document read as the null node.
Result<Node> parse(std::string_view text);

}  // namespace ombrix::yaml

#pragma once
// Reading YAML text into a tree of our own that keeps what typed readers need to judge: key order
// and every key as written (repeated keys included), plain against quoted scalars, tags, and
// nothing written against "~".

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/yaml_scalar.hpp"

namespace ombrix::yaml {

// Collections nested deeper than this are refused.
constexpr size_t kMaxDepth = 256;
// Aliases may bring in at most this many nodes in all (each alias counts the nodes it copies).
constexpr size_t kMaxAliasNodes = 100'000;
// Aliases may bring in at most this many bytes of scalar and tag text in all: a 1 MiB file can
// otherwise name one large anchored scalar thousands of times. Documents we write use no aliases;
// even so, this is more than ten times the text of the largest artifact set we have made.
constexpr size_t kMaxAliasBytes = 128ull << 20;
// The memory one document's tree may take while it is read, the parser's pending input included.
// Lookup holds four documents at once beside the text of a file of up to 1 GiB: four of these and
// that text stay under 2 GB. The largest artifact we have made needs under a tenth of it.
constexpr size_t kMaxTreeBytes = 200ull << 20;

enum class ScalarStyle : std::uint8_t { plain, single_quoted, double_quoted, literal, folded };

// The children of a collection, sized once when it is complete: no spare room, and one pointer
// wide. The block also carries the node's tag, which few nodes have, so that it does not widen
// every node. Read like a std::vector; at most 2^32 - 1 elements (the tree budget keeps far below).
template <typename T>
class Children {
public:
    Children() = default;
    Children(const Children& other) : block_(clone(other)) {}
    Children(Children&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Children& operator=(Children other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~Children() { release(); }

    // `n` elements, element i made by make(i), and the tag text (empty: none). Nothing is
    // allocated when both are empty.
    template <typename Make>
    static Children build(size_t n, std::string_view tag, Make&& make) {
        static_assert(sizeof(Block) % alignof(T) == 0, "elements follow the block header");
        Children out;
        if (n == 0 && tag.empty()) return out;
        out.block_ = static_cast<Block*>(::operator new(bytes_for(n, tag.size())));
        out.block_->size = 0;
        out.block_->tag_size = static_cast<std::uint32_t>(tag.size());
        if (!tag.empty()) std::memcpy(reinterpret_cast<char*>(out.data() + n), tag.data(), tag.size());
        for (size_t i = 0; i < n; ++i) {  // on a throw, the elements made so far go with the block
            new (out.data() + i) T(make(i));
            ++out.block_->size;
        }
        return out;
    }
    // What build() asks of the allocator.
    static size_t bytes_for(size_t n, size_t tag_size) { return sizeof(Block) + n * sizeof(T) + tag_size; }

    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](size_t i) const { return data()[i]; }
    const T& front() const { return data()[0]; }
    const T& back() const { return data()[size() - 1]; }
    std::string_view tag() const {
        if (!block_) return {};
        return {reinterpret_cast<const char*>(data() + size()), block_->tag_size};
    }
    // The bytes of the block; 0 when there is none.
    size_t allocated() const { return block_ ? bytes_for(size(), block_->tag_size) : 0; }

private:
    struct Block {
        std::uint32_t size;
        std::uint32_t tag_size;
    };
    T* data() const { return block_ ? reinterpret_cast<T*>(block_ + 1) : nullptr; }
    static Block* clone(const Children& other) {
        if (!other.block_) return nullptr;
        const T* from = other.data();
        return build(other.size(), other.tag(), [&](size_t i) -> const T& { return from[i]; }).release_block();
    }
    Block* release_block() { return std::exchange(block_, nullptr); }
    void release() {
        if (!block_) return;
        for (size_t i = size(); i > 0; --i) data()[i - 1].~T();
        ::operator delete(block_);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

struct Entry;

struct Node {
    enum class Kind : std::uint8_t {
        null,      // nothing written: an empty value, an empty document, or no document at all
        scalar,
        sequence,
        mapping,
    };

    // Kept small: large artifacts hold hundreds of thousands of nodes (64 bytes on 64-bit targets).
    // A scalar's text after unescaping and folding ("~" and "null" stay texts here).
    std::string text;
    Children<Node> items;     // a sequence's items; also where the tag is kept, for any kind
    Children<Entry> entries;  // a mapping's entries in document order, repeated keys included
    // Where the node starts, 1-based; 0 for the null node of a text without a document.
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    Kind kind = Kind::null;
    ScalarStyle style = ScalarStyle::plain;

    bool is_scalar() const { return kind == Kind::scalar; }
    bool is_sequence() const { return kind == Kind::sequence; }
    bool is_mapping() const { return kind == Kind::mapping; }
    // The tag as the parser resolved it ("tag:yaml.org,2002:str" for "!!str", "!" for a
    // non-specific tag, "!x" for a local one); empty when none was written.
    std::string_view tag() const { return items.tag(); }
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
//   column {}", "aliases expand to more than 100000 nodes at line {} column {}", "aliases expand
//   to more than 134217728 bytes at line {} column {}";
// - "the document takes more than {} bytes of memory at line {} column {}", past
//   `max_tree_bytes` (lowered only by tests).
Result<std::optional<Node>> parse_document(std::string_view text, size_t max_tree_bytes = kMaxTreeBytes);

// parse_document with a text without any document read as the null node.
Result<Node> parse(std::string_view text, size_t max_tree_bytes = kMaxTreeBytes);

}  // namespace ombrix::yaml

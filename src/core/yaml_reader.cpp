#include "core/yaml_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <yaml.h>

#include "core/siphash.hpp"

namespace ombrix::yaml {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

std::string at(const yaml_mark_t& mark) { return fmt::format("at line {} column {}", mark.line + 1, mark.column + 1); }

std::string at(const Node& node) { return fmt::format("at line {} column {}", node.line, node.column); }

std::uint32_t narrow(size_t n) { return static_cast<std::uint32_t>(std::min<size_t>(n, UINT32_MAX)); }

// What the allocator takes for a block of `n` bytes: its own header, rounded up to 16 bytes, and
// at least 32 (glibc's sizes, near enough elsewhere). The tree budget counts this, so that it
// follows the memory the process really uses.
size_t allocation(size_t n) { return std::max<size_t>(32, (n + 8 + 15) & ~size_t{15}); }

const size_t kInlineText = std::string().capacity();

size_t text_allocation(size_t length) { return length > kInlineText ? allocation(length + 1) : 0; }

// The memory a node holds beyond its own slot: its text and its block of children (and tag).
size_t held_bytes(const Node& node) {
    size_t n = text_allocation(node.text.size());
    if (const size_t b = node.items.allocated()) n += allocation(b);
    if (const size_t b = node.entries.allocated()) n += allocation(b);
    return n;
}

// A tree's number of nodes, nesting depth in collections, text (scalars and tags) and memory,
// counted without recursion; stops counting once more than `max_nodes` nodes or `max_text` bytes
// of text are seen.
struct Extent {
    size_t nodes = 0;
    size_t depth = 0;
    size_t text = 0;
    size_t memory = 0;
};
Extent measure(const Node& root, size_t max_nodes, size_t max_text) {
    Extent e;
    std::vector<std::pair<const Node*, size_t>> todo{{&root, 0}};
    while (!todo.empty() && e.nodes <= max_nodes && e.text <= max_text) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        ++e.nodes;
        e.text += node->text.size() + node->tag().size();
        e.memory += held_bytes(*node);
        if (node->is_sequence() || node->is_mapping()) {
            e.depth = std::max(e.depth, depth + 1);
            for (const Node& item : node->items) todo.emplace_back(&item, depth + 1);
            for (const Entry& entry : node->entries) {
                todo.emplace_back(&entry.key, depth + 1);
                todo.emplace_back(&entry.value, depth + 1);
            }
        }
    }
    return e;
}

// The nodes of the open collections, the innermost collection's children last, kept in chunks so
// that a node never moves while it is built. A collection's children move into a block of their
// exact size once it closes; a vector per collection would keep up to half its room spare.
class Scratch {
public:
    static constexpr size_t kChunk = 1024;

    size_t size() const { return size_; }
    Node& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    // A fresh slot after the last; `grown` receives the bytes of the chunk added for it, if any.
    Node& push(size_t& grown) {
        grown = 0;
        if (size_ == chunks_.size() * kChunk) {
            chunks_.push_back(std::make_unique<Node[]>(kChunk));
            grown = allocation(kChunk * sizeof(Node));
        }
        return (*this)[size_++];
    }
    // Drops the slots from `n` on; their nodes have been moved out.
    void truncate(size_t n) {
        while (size_ > n) (*this)[--size_] = Node{};
    }

private:
    std::vector<std::unique_ptr<Node[]>> chunks_;
    size_t size_ = 0;
};

class Parser {
public:
    Parser(std::string_view text, size_t max_tree_bytes) : text_(text), max_bytes_(max_tree_bytes) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input(&parser_, &Parser::read, this);
    }
    ~Parser() { yaml_parser_delete(&parser_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Result<std::optional<Node>> run() {
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser_, &event)) return parser_error();
            Status status = handle(event);
            const bool end = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
            read_at_event_ = read_;
            if (!status.ok()) return std::move(status).error();
            if (end) break;
        }
        return std::move(root_);
    }

private:
    struct Open {
        Node* node = nullptr;
        size_t start = 0;       // where its children begin in the scratch
        std::string anchor;     // empty: none
        size_t anchor_id = 0;
    };
    struct Anchor {
        std::vector<size_t> path;  // child indices from the root (a mapping entry i: 2i key, 2i+1 value)
        size_t id;
        bool complete;
    };

    // libyaml's input. The text read since the last event is what libyaml holds in buffers of its
    // own (a long scalar being scanned, say), and it counts against the budget before libyaml reads
    // on: three times, as libyaml doubles such a buffer by copying it and clearing the new half.
    static int read(void* data, unsigned char* buffer, size_t size, size_t* size_read) {
        Parser& self = *static_cast<Parser*>(data);
        if (self.used_ + 3 * (self.read_ - self.read_at_event_) > self.max_bytes_) {
            self.over_budget_ = true;
            return 0;
        }
        const size_t n = std::min(size, self.text_.size() - self.read_);
        std::memcpy(buffer, self.text_.data() + self.read_, n);
        self.read_ += n;
        *size_read = n;
        return 1;
    }

    Error over_budget(const std::string& where) const {
        return make_error("the document takes more than {} bytes of memory {}", max_bytes_, where);
    }

    // Counts `bytes` more of tree memory; fails past the budget.
    Status charge(size_t bytes, const yaml_mark_t& mark) {
        used_ += bytes;
        if (used_ > max_bytes_) return over_budget(at(mark));
        return {};
    }

    Error parser_error() const {
        if (over_budget_) return over_budget(at(parser_.mark));
        const char* problem = parser_.problem ? parser_.problem : "unknown error";
        switch (parser_.error) {
            case YAML_MEMORY_ERROR:
                return Error("out of memory while parsing YAML");
            case YAML_READER_ERROR:
                return make_error("{} at byte offset {}", problem, parser_.problem_offset);
            default:
                break;
        }
        std::string message = fmt::format("{} {}", problem, at(parser_.problem_mark));
        if (parser_.context) message += fmt::format(" ({} {})", parser_.context, at(parser_.context_mark));
        return Error(std::move(message));
    }

    Status handle(const yaml_event_t& event) {
        switch (event.type) {
            case YAML_DOCUMENT_START_EVENT:
                if (documents_++ > 0) {
                    return make_error("more than one document (the second starts {})", at(event.start_mark));
                }
                return {};
            case YAML_SCALAR_EVENT: {
                const auto& s = event.data.scalar;
                const std::string_view tag = s.tag ? reinterpret_cast<const char*>(s.tag) : "";
                Node* node = nullptr;
                size_t index = 0;
                OMBRIX_TRY(place(node, index, event.start_mark));
                // Counted before the text is copied: a scalar past the budget is never copied.
                OMBRIX_TRY(charge(text_allocation(s.length) + tag_allocation(tag), event.start_mark));
                node->text.assign(reinterpret_cast<const char*>(s.value), s.length);
                node->style = style_of(s.style);
                set_tag(*node, tag);
                node->kind = node->text.empty() && node->style == ScalarStyle::plain && tag.empty() ? Node::Kind::null
                                                                                                    : Node::Kind::scalar;
                set_mark(*node, event.start_mark);
                if (s.anchor) OMBRIX_TRY(define_anchor(s.anchor, index, true, event.start_mark));
                return {};
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: {
                const bool seq = event.type == YAML_SEQUENCE_START_EVENT;
                if (open_.size() >= kMaxDepth) {
                    return make_error("nesting deeper than {} levels {}", kMaxDepth, at(event.start_mark));
                }
                const yaml_char_t* tag = seq ? event.data.sequence_start.tag : event.data.mapping_start.tag;
                const yaml_char_t* anchor = seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
                const std::string_view tag_text = tag ? reinterpret_cast<const char*>(tag) : "";
                size_t index = 0;
                const bool nested = !open_.empty();
                Open open;
                OMBRIX_TRY(place(open.node, index, event.start_mark));
                OMBRIX_TRY(charge(tag_allocation(tag_text), event.start_mark));
                Node& node = *open.node;
                node.kind = seq ? Node::Kind::sequence : Node::Kind::mapping;
                set_tag(node, tag_text);
                set_mark(node, event.start_mark);
                open.start = scratch_.size();
                if (anchor) {
                    open.anchor = reinterpret_cast<const char*>(anchor);
                    auto id = define_anchor(anchor, index, false, event.start_mark);
                    if (!id) return std::move(id).error();
                    open.anchor_id = *id;
                }
                if (nested) path_.push_back(index);
                open_.push_back(std::move(open));
                return {};
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
                OMBRIX_TRY(close(event.start_mark));
                Open closed = std::move(open_.back());
                open_.pop_back();
                if (!open_.empty()) path_.pop_back();
                if (closed.anchor_id != 0) {
                    // Unless a node inside redefined the name, the anchor can now be used.
                    Anchor& anchor = anchors_[closed.anchor];
                    if (anchor.id == closed.anchor_id) anchor.complete = true;
                }
                return {};
            }
            case YAML_ALIAS_EVENT:
                return alias(reinterpret_cast<const char*>(event.data.alias.anchor), event.start_mark);
            default:
                return {};
        }
    }

    static ScalarStyle style_of(yaml_scalar_style_t style) {
        switch (style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::single_quoted;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::double_quoted;
            case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::literal;
            case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::folded;
            default: return ScalarStyle::plain;
        }
    }

    static size_t tag_allocation(std::string_view tag) {
        return tag.empty() ? 0 : allocation(Children<Node>::bytes_for(0, tag.size()));
    }

    // A node's tag rides in its block of items, empty until a sequence closes.
    static void set_tag(Node& node, std::string_view tag) {
        if (!tag.empty()) node.items = Children<Node>::build(0, tag, [](size_t) -> Node { return {}; });
    }

    static void set_mark(Node& node, const yaml_mark_t& mark) {
        node.line = narrow(mark.line + 1);
        node.column = narrow(mark.column + 1);
    }

    // Makes room for the next node under the innermost open collection (or as the root), where
    // the caller builds it in place. `index` receives its position among the collection's children.
    Status place(Node*& node, size_t& index, const yaml_mark_t& mark) {
        if (open_.empty()) {
            root_.emplace();
            node = &*root_;
            index = 0;
            return {};
        }
        size_t grown = 0;
        node = &scratch_.push(grown);
        index = scratch_.size() - 1 - open_.back().start;
        return grown ? charge(grown, mark) : Status{};
    }

    // Moves the children of the innermost open collection out of the scratch into its block.
    Status close(const yaml_mark_t& mark) {
        const Open& open = open_.back();
        Node& node = *open.node;
        const size_t start = open.start;
        const size_t n = scratch_.size() - start;
        if (node.is_sequence()) {
            const std::string_view tag = node.tag();
            OMBRIX_TRY(charge(allocation(Children<Node>::bytes_for(n, tag.size())), mark));
            node.items = Children<Node>::build(n, tag, [&](size_t i) -> Node&& { return std::move(scratch_[start + i]); });
        } else {
            // libyaml gives every key its value, an empty one when none is written.
            OMBRIX_TRY(charge(allocation(Children<Entry>::bytes_for(n / 2, 0)), mark));
            node.entries = Children<Entry>::build(n / 2, {}, [&](size_t i) {
                return Entry{std::move(scratch_[start + 2 * i]), std::move(scratch_[start + 2 * i + 1])};
            });
        }
        scratch_.truncate(start);
        return {};
    }

    static size_t anchor_bytes(const std::string& name, const Anchor& anchor) {
        return allocation(64) + text_allocation(name.size()) + allocation(anchor.path.size() * sizeof(size_t));
    }

    Result<size_t> define_anchor(const yaml_char_t* name, size_t index, bool complete, const yaml_mark_t& mark) {
        std::vector<size_t> path = path_;
        if (!open_.empty()) path.push_back(index);
        const size_t id = ++anchor_ids_;
        std::string key = reinterpret_cast<const char*>(name);
        Anchor anchor{std::move(path), id, complete};
        auto it = anchors_.find(key);
        if (it != anchors_.end()) {
            used_ -= anchor_bytes(it->first, it->second);
            it->second = std::move(anchor);
        } else {
            it = anchors_.emplace(std::move(key), std::move(anchor)).first;
        }
        OMBRIX_TRY(charge(anchor_bytes(it->first, it->second), mark));
        return id;
    }

    // The node at `path`: below an open collection, in the scratch; below a closed one, in its block.
    const Node& resolve(const std::vector<size_t>& path) {
        const Node* node = &*root_;
        for (size_t k = 0; k < path.size(); ++k) {
            const size_t i = path[k];
            if (k < open_.size() && open_[k].node == node) node = &scratch_[open_[k].start + i];
            else if (node->is_sequence()) node = &node->items[i];
            else node = i % 2 == 0 ? &node->entries[i / 2].key : &node->entries[i / 2].value;
        }
        return *node;
    }

    Status alias(const std::string& name, const yaml_mark_t& mark) {
        auto it = anchors_.find(name);
        if (it == anchors_.end()) return make_error("unknown anchor `{}` {}", name, at(mark));
        if (!it->second.complete) return make_error("alias `{}` inside its own anchored node {}", name, at(mark));
        const Node& source = resolve(it->second.path);
        const size_t node_budget = kMaxAliasNodes - alias_nodes_;
        const size_t text_budget = kMaxAliasBytes - alias_text_;
        const Extent extent = measure(source, node_budget, text_budget);
        if (extent.nodes > node_budget) return make_error("aliases expand to more than {} nodes {}", kMaxAliasNodes, at(mark));
        if (extent.text > text_budget) return make_error("aliases expand to more than {} bytes {}", kMaxAliasBytes, at(mark));
        if (open_.size() + extent.depth > kMaxDepth) {
            return make_error("nesting deeper than {} levels {}", kMaxDepth, at(mark));
        }
        alias_nodes_ += extent.nodes;
        alias_text_ += extent.text;
        Node* node = nullptr;
        size_t index = 0;
        OMBRIX_TRY(place(node, index, mark));
        OMBRIX_TRY(charge(extent.memory, mark));
        *node = source;  // the source never moves: it is complete, in the scratch or in a block
        return {};
    }

    yaml_parser_t parser_;
    std::string_view text_;
    size_t read_ = 0;           // bytes of the text handed to libyaml
    size_t read_at_event_ = 0;  // ... when it last gave an event
    size_t max_bytes_;
    size_t used_ = 0;  // tree memory counted so far
    bool over_budget_ = false;
    std::optional<Node> root_;
    Scratch scratch_;
    std::vector<Open> open_;
    std::vector<size_t> path_;  // child indices leading from the root to the innermost open collection
    std::unordered_map<std::string, Anchor> anchors_;
    size_t anchor_ids_ = 0;
    size_t alias_nodes_ = 0;
    size_t alias_text_ = 0;
    int documents_ = 0;
};

Json scalar_json(const Node& node) {
    switch (node.scalar_type()) {
        case ScalarType::null: return nullptr;
        case ScalarType::boolean: return core_bool(node.text);
        case ScalarType::integer:
            if (auto u = core_uint(node.text); u && !(node.text.size() > 0 && node.text[0] == '-')) return *u;
            if (auto i = core_int(node.text)) return *i;
            return core_float(node.text);
        case ScalarType::floating: return core_float(node.text);
        case ScalarType::string: return node.text;
    }
    return nullptr;
}

}  // namespace

ScalarType Node::scalar_type() const {
    if (kind == Kind::null) return ScalarType::null;
    if (kind != Kind::scalar || style != ScalarStyle::plain) return ScalarType::string;
    if (const std::string_view t = tag(); t == kStrTag || t == "!") return ScalarType::string;
    return core_schema_type(text);
}

const Node* Node::find(std::string_view key) const {
    for (const Entry& e : entries) {
        if (e.key.text == key && e.key.is_string()) return &e.value;
    }
    return nullptr;
}

const Node* repeated_key(const Node& mapping) {
    // Keys compare by their type and text: `1` and '1' differ, two plain `a` are the same; keys
    // that are collections never equal another key. Typing a key costs more than comparing its
    // text, and large artifacts hold hundreds of thousands of small mappings: texts are compared
    // first, types only where texts agree.
    const auto& entries = mapping.entries;
    const size_t n = entries.size();
    auto scalar = [&](size_t i) { return !entries[i].key.is_sequence() && !entries[i].key.is_mapping(); };
    if (n <= 16) {
        for (size_t b = 1; b < n; ++b) {
            if (!scalar(b)) continue;
            for (size_t a = 0; a < b; ++a) {
                if (entries[a].key.text == entries[b].key.text && scalar(a) &&
                    entries[a].key.scalar_type() == entries[b].key.scalar_type()) {
                    return &entries[b].key;
                }
            }
        }
        return nullptr;
    }
    // Larger mappings: one pass over a table of the first entry of each text, so that the earliest
    // repeat is found however many keys share a text. Open addressing with 32-bit slots keeps it
    // to a few bytes a key for a mapping of millions; the hash is keyed per process, so that no
    // file can be written to make all its keys collide.
    static const std::pair<uint64_t, uint64_t> seed = [] {
        std::random_device random;
        auto word = [&] { return (uint64_t{random()} << 32) | random(); };
        return std::pair{word(), word()};
    }();
    size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    std::vector<uint32_t> first(capacity, 0);    // 1 + the index of the first entry with the text; 0: free
    std::vector<uint8_t> types(capacity, 0);     // bit per ScalarType seen; 0 while only the first, untyped
    auto bit = [&](size_t i) { return static_cast<uint8_t>(1u << static_cast<unsigned>(entries[i].key.scalar_type())); };
    for (size_t b = 0; b < n; ++b) {
        if (!scalar(b)) continue;
        const std::string& text = entries[b].key.text;
        size_t slot = siphash13(text.data(), text.size(), seed.first, seed.second) & (capacity - 1);
        while (first[slot] != 0 && entries[first[slot] - 1].key.text != text) slot = (slot + 1) & (capacity - 1);
        if (first[slot] == 0) {
            first[slot] = static_cast<uint32_t>(b + 1);
            continue;
        }
        if (types[slot] == 0) types[slot] = bit(first[slot] - 1);
        if (types[slot] & bit(b)) return &entries[b].key;
        types[slot] |= bit(b);
    }
    return nullptr;
}

Status check_unique_keys(const Node& root) {
    std::vector<const Node*> todo{&root};
    while (!todo.empty()) {
        const Node* node = todo.back();
        todo.pop_back();
        if (const Node* key = repeated_key(*node)) return make_error("duplicate key `{}` {}", key->text, at(*key));
        // Only collections can hold a mapping; scalars, most of a large document, are not visited.
        auto visit = [&](const Node& child) {
            if (child.kind == Node::Kind::sequence || child.kind == Node::Kind::mapping) todo.push_back(&child);
        };
        for (const Node& item : node->items) visit(item);
        for (const Entry& e : node->entries) {
            visit(e.key);
            visit(e.value);
        }
    }
    return {};
}

Result<Json> to_json(const Node& root) {
    Json out;
    std::vector<std::pair<const Node*, Json*>> todo{{&root, &out}};
    while (!todo.empty()) {
        auto [node, target] = todo.back();
        todo.pop_back();
        if (node->is_sequence()) {
            *target = Json::array();
            target->get_ref<Json::array_t&>().resize(node->items.size());
            for (size_t i = 0; i < node->items.size(); ++i) todo.emplace_back(&node->items[i], &(*target)[i]);
        } else if (node->is_mapping()) {
            *target = Json::object();
            // ordered_json finds keys by a linear scan: entries are appended to its vector directly,
            // repeated keys caught by a hash set.
            auto& object = target->get_ref<Json::object_t&>();
            auto& slots = static_cast<std::vector<std::pair<const std::string, Json>>&>(object);
            slots.reserve(node->entries.size());
            std::unordered_set<std::string_view> seen;
            for (const Entry& e : node->entries) {
                if (e.key.is_sequence() || e.key.is_mapping()) {
                    return make_error("a key that is a sequence or a mapping {}", at(e.key));
                }
                if (!seen.insert(e.key.text).second) return make_error("duplicate key `{}` {}", e.key.text, at(e.key));
                slots.emplace_back(e.key.text, Json());
            }
            for (size_t i = 0; i < node->entries.size(); ++i) todo.emplace_back(&node->entries[i].value, &slots[i].second);
        } else {
            *target = scalar_json(*node);
        }
    }
    return out;
}

Result<std::optional<Node>> parse_document(std::string_view text, size_t max_tree_bytes) {
    return Parser(text, max_tree_bytes).run();
}

Result<Node> parse(std::string_view text, size_t max_tree_bytes) {
    auto doc = parse_document(text, max_tree_bytes);
    if (!doc.ok()) return std::move(doc).error();
    if (!*doc) return Node{};
    return std::move(**doc);
}

}  // namespace ombrix::yaml

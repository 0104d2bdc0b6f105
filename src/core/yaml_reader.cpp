#include "core/yaml_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <yaml.h>

namespace ombrix::yaml {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

std::string at(const yaml_mark_t& mark) { return fmt::format("at line {} column {}", mark.line + 1, mark.column + 1); }

std::string at(const Node& node) { return fmt::format("at line {} column {}", node.line, node.column); }

// Keys compare by their type and text: `1` and '1' differ, two plain `a` are the same.
struct KeyId {
    ScalarType type;
    std::string_view text;
    bool operator==(const KeyId&) const = default;
};

std::optional<KeyId> key_id(const Node& key) {
    if (key.kind == Node::Kind::sequence || key.kind == Node::Kind::mapping) return std::nullopt;
    return KeyId{key.scalar_type(), key.text};
}

// Number of nodes of a tree and its nesting depth in collections, counted without recursion;
// stops counting once `budget` nodes are exceeded.
struct Extent {
    size_t nodes = 0;
    size_t depth = 0;
};
Extent measure(const Node& root, size_t budget) {
    Extent e;
    std::vector<std::pair<const Node*, size_t>> todo{{&root, 0}};
    while (!todo.empty() && e.nodes <= budget) {
        auto [node, depth] = todo.back();
        todo.pop_back();
        ++e.nodes;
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

class Parser {
public:
    explicit Parser(std::string_view text) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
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
            if (!status.ok()) return std::move(status).error();
            if (end) break;
        }
        return std::move(root_);
    }

private:
    struct Open {
        Node* node = nullptr;
        std::string anchor;     // empty: none
        size_t anchor_id = 0;
        bool expect_value = false;
    };
    struct Anchor {
        std::vector<size_t> path;  // child indices from the root (a mapping entry i: 2i key, 2i+1 value)
        size_t id;
        bool complete;
    };

    Error parser_error() const {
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
                size_t index = 0;
                Node& node = *place(index);
                node.text.assign(reinterpret_cast<const char*>(s.value), s.length);
                node.style = style_of(s.style);
                if (s.tag) node.tag = reinterpret_cast<const char*>(s.tag);
                node.kind = node.text.empty() && node.style == ScalarStyle::plain && node.tag.empty() ? Node::Kind::null
                                                                                                       : Node::Kind::scalar;
                set_mark(node, event.start_mark);
                if (s.anchor) define_anchor(s.anchor, index, true);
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
                size_t index = 0;
                const bool nested = !open_.empty();
                Open open;
                open.node = place(index);
                Node& node = *open.node;
                node.kind = seq ? Node::Kind::sequence : Node::Kind::mapping;
                if (tag) node.tag = reinterpret_cast<const char*>(tag);
                set_mark(node, event.start_mark);
                if (anchor) {
                    open.anchor = reinterpret_cast<const char*>(anchor);
                    open.anchor_id = define_anchor(anchor, index, false);
                }
                if (nested) path_.push_back(index);
                open_.push_back(std::move(open));
                return {};
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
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

    static void set_mark(Node& node, const yaml_mark_t& mark) {
        node.line = mark.line + 1;
        node.column = mark.column + 1;
    }

    // Makes room for the next node under the innermost open collection (or as the root), where
    // the caller builds it in place: moving every node in once more is a noticeable share of the
    // time on large artifacts. `index` receives its position there. The pointer stays valid until
    // that collection grows again, which happens only after the node is complete or closed.
    Node* place(size_t& index) {
        if (open_.empty()) {
            root_.emplace();
            index = 0;
            return &*root_;
        }
        Open& parent = open_.back();
        if (parent.node->kind == Node::Kind::sequence) {
            auto& items = parent.node->items;
            index = items.size();
            return &items.emplace_back();
        }
        auto& entries = parent.node->entries;
        if (!parent.expect_value) {
            parent.expect_value = true;
            index = 2 * entries.size();
            return &entries.emplace_back().key;
        }
        parent.expect_value = false;
        index = 2 * (entries.size() - 1) + 1;
        return &entries.back().value;
    }

    size_t define_anchor(const yaml_char_t* name, size_t index, bool complete) {
        std::vector<size_t> path = path_;
        if (!open_.empty()) path.push_back(index);
        const size_t id = ++anchor_ids_;
        anchors_[reinterpret_cast<const char*>(name)] = Anchor{std::move(path), id, complete};
        return id;
    }

    const Node& resolve(const std::vector<size_t>& path) const {
        const Node* node = &*root_;
        for (size_t i : path) {
            if (node->is_sequence()) node = &node->items[i];
            else node = i % 2 == 0 ? &node->entries[i / 2].key : &node->entries[i / 2].value;
        }
        return *node;
    }

    Status alias(const std::string& name, const yaml_mark_t& mark) {
        auto it = anchors_.find(name);
        if (it == anchors_.end()) return make_error("unknown anchor `{}` {}", name, at(mark));
        if (!it->second.complete) return make_error("alias `{}` inside its own anchored node {}", name, at(mark));
        const Node& source = resolve(it->second.path);
        const size_t budget = kMaxAliasNodes - alias_nodes_;
        const Extent extent = measure(source, budget);
        if (extent.nodes > budget) return make_error("aliases expand to more than {} nodes {}", kMaxAliasNodes, at(mark));
        if (open_.size() + extent.depth > kMaxDepth) {
            return make_error("nesting deeper than {} levels {}", kMaxDepth, at(mark));
        }
        alias_nodes_ += extent.nodes;
        Node copy = source;  // copied first: the source may live in the vector that grows next
        size_t index = 0;
        *place(index) = std::move(copy);
        return {};
    }

    yaml_parser_t parser_;
    std::optional<Node> root_;
    std::vector<Open> open_;
    std::vector<size_t> path_;  // child indices leading from the root to the innermost open collection
    std::unordered_map<std::string, Anchor> anchors_;
    size_t anchor_ids_ = 0;
    size_t alias_nodes_ = 0;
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
    if (kind != Kind::scalar || style != ScalarStyle::plain || tag == kStrTag || tag == "!") return ScalarType::string;
    return core_schema_type(text);
}

const Node* Node::find(std::string_view key) const {
    for (const Entry& e : entries) {
        if (e.key.text == key && e.key.is_string()) return &e.value;
    }
    return nullptr;
}

const Node* repeated_key(const Node& mapping) {
    // Typing a key costs more than comparing its text, and large artifacts hold hundreds of
    // thousands of small mappings: texts are compared first, types only where texts agree.
    const auto& entries = mapping.entries;
    const size_t n = entries.size();
    auto same = [&](size_t a, size_t b) {
        const Node& x = entries[a].key;
        const Node& y = entries[b].key;
        return x.text == y.text && key_id(x) && key_id(y) && key_id(x)->type == key_id(y)->type;
    };
    if (n <= 16) {
        for (size_t b = 1; b < n; ++b) {
            for (size_t a = 0; a < b; ++a) {
                if (same(a, b)) return &entries[b].key;
            }
        }
        return nullptr;
    }
    // Larger mappings: runs of equal texts, found by sorting; the answer is the earliest entry that
    // repeats an earlier one.
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = entries[a].key.text.compare(entries[b].key.text);
        return c < 0 || (c == 0 && a < b);
    });
    size_t first_repeat = n;
    for (size_t run = 0; run < n;) {
        size_t end = run + 1;
        while (end < n && entries[order[end]].key.text == entries[order[run]].key.text) ++end;
        for (size_t b = run + 1; b < end; ++b) {
            for (size_t a = run; a < b; ++a) {
                if (same(order[a], order[b])) {
                    first_repeat = std::min<size_t>(first_repeat, order[b]);
                    break;
                }
            }
        }
        run = end;
    }
    return first_repeat < n ? &entries[first_repeat].key : nullptr;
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

Result<std::optional<Node>> parse_document(std::string_view text) { return Parser(text).run(); }

Result<Node> parse(std::string_view text) {
    auto doc = parse_document(text);
    if (!doc.ok()) return std::move(doc).error();
    if (!*doc) return Node{};
    return std::move(**doc);
}

}  // namespace ombrix::yaml

#pragma once
// Thin owning wrappers over the tree-sitter C API, the C# grammar's language, and the node kinds and
// field names the extraction tests, resolved once to numeric ids so the walks never compare strings.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "core/error.hpp"

extern "C" const TSLanguage* tree_sitter_c_sharp(void);

namespace ombrix::source_scan::ts {

class Tree {
public:
    Tree() = default;
    explicit Tree(TSTree* tree) : tree_(tree) {}
    Tree(Tree&& o) noexcept : tree_(std::exchange(o.tree_, nullptr)) {}
    Tree& operator=(Tree&& o) noexcept {
        if (this != &o) {
            reset();
            tree_ = std::exchange(o.tree_, nullptr);
        }
        return *this;
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { reset(); }

    explicit operator bool() const { return tree_ != nullptr; }
    TSNode root() const { return ts_tree_root_node(tree_); }

private:
    void reset() {
        if (tree_) ts_tree_delete(tree_);
        tree_ = nullptr;
    }
    TSTree* tree_ = nullptr;
};

class Parser {
public:
    Parser() : parser_(ts_parser_new()) {}
    Parser(Parser&& o) noexcept : parser_(std::exchange(o.parser_, nullptr)) {}
    Parser& operator=(Parser&&) = delete;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    ~Parser() {
        if (parser_) ts_parser_delete(parser_);
    }

    TSParser* get() const { return parser_; }
    // Parses the whole text as UTF-8 with no previous tree; an empty Tree when the parser gives none.
    Tree parse(std::string_view text) const;

private:
    TSParser* parser_;
};

class Cursor {
public:
    explicit Cursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor() { ts_tree_cursor_delete(&cursor_); }

    TSTreeCursor* get() { return &cursor_; }
    void reset(TSNode node) { ts_tree_cursor_reset(&cursor_, node); }
    TSNode node() const { return ts_tree_cursor_current_node(&cursor_); }
    TSFieldId field() const { return ts_tree_cursor_current_field_id(&cursor_); }
    bool first_child() { return ts_tree_cursor_goto_first_child(&cursor_); }
    bool next_sibling() { return ts_tree_cursor_goto_next_sibling(&cursor_); }
    bool parent() { return ts_tree_cursor_goto_parent(&cursor_); }

private:
    TSTreeCursor cursor_;
};

// The grammar ABI versions this runtime loads.
inline constexpr uint32_t kMinAbi = 13;
inline constexpr uint32_t kMaxAbi = 15;

// The C# grammar's language.
const TSLanguage* csharp();
// A new parser set to the C# grammar, or "set_language: Incompatible language version ..." when the
// grammar's ABI version lies outside what the runtime loads.
Result<Parser> csharp_parser();
// The version check alone, for a language given by the caller.
Status check_language(const TSLanguage* language);

// The node kinds the extraction tests. `other` covers every kind it does not.
enum class Kind : uint8_t {
    other = 0,
    // declarations
    using_directive,
    namespace_declaration,
    file_scoped_namespace_declaration,
    class_declaration,
    interface_declaration,
    struct_declaration,
    record_declaration,
    record_struct_declaration,
    enum_declaration,
    delegate_declaration,
    // type-position holders
    attribute,
    base_list,
    primary_constructor_base_type,
    parameter,
    as_expression,
    is_expression,
    declaration_pattern,
    recursive_pattern,
    type_pattern,
    cast_expression,
    typeof_expression,
    method_declaration,
    indexer_declaration,
    variable_declaration,
    property_declaration,
    operator_declaration,
    object_creation_expression,
    conversion_operator_declaration,
    type_parameter_constraint,
    // type parameters
    type_parameter_list,
    type_parameter,
    local_function_statement,
    // type names
    identifier,
    qualified_name,
    generic_name,
    type_argument_list,
    array_type,
    nullable_type,
    pointer_type,
    tuple_type,
    tuple_element,
    // type bodies
    declaration_list,
    field_declaration,
    event_field_declaration,
    event_declaration,
    constructor_declaration,
    destructor_declaration,
    modifier,
    variable_declarator,
    attribute_list,
    attribute_argument_list,
    parameter_list,
    preproc_if,    // #if, and the #elif / #else blocks that follow it
    preproc_elif,
    preproc_else,
    // decision nodes
    if_statement,
    while_statement,
    do_statement,
    for_statement,
    catch_clause,
    conditional_expression,
    when_clause,
    for_each_statement,
    foreach_statement,
    case_switch_label,
    switch_section,
    case_keyword,
    // calls
    invocation_expression,
    member_access_expression,
    this_keyword,
    this_expression,
    tilde,
    count_
};

// The five method-like member kinds: methods, constructors, destructors and the two operator forms.
inline bool is_method_like(Kind k) {
    switch (k) {
        case Kind::method_declaration:
        case Kind::constructor_declaration:
        case Kind::destructor_declaration:
        case Kind::operator_declaration:
        case Kind::conversion_operator_declaration: return true;
        default: return false;
    }
}

// The field ids the extraction reads; 0 for a field the grammar does not have.
struct Fields {
    TSFieldId name = 0;
    TSFieldId type = 0;
    TSFieldId returns = 0;
    TSFieldId return_type = 0;
    TSFieldId body = 0;
    TSFieldId parameters = 0;
    TSFieldId expression = 0;
    TSFieldId function = 0;
    TSFieldId right = 0;
};

// Symbol and field tables of one language, built once.
class Vocabulary {
public:
    explicit Vocabulary(const TSLanguage* language);
    Kind kind(TSNode node) const {
        TSSymbol s = ts_node_symbol(node);
        return s < kinds_.size() ? kinds_[s] : Kind::other;
    }
    const Fields& fields() const { return fields_; }

private:
    std::vector<Kind> kinds_;
    Fields fields_;
};

// The vocabulary of the C# grammar.
const Vocabulary& csharp_vocabulary();

inline bool is_null(TSNode n) { return ts_node_is_null(n); }
inline TSNode child_by_field(TSNode n, TSFieldId field) {
    if (field == 0) return TSNode{};
    return ts_node_child_by_field_id(n, field);
}

// Source text of a node; the caller has checked that the text is valid UTF-8, and tree-sitter nodes
// always begin and end between characters of a valid text.
inline std::string_view node_text(TSNode n, std::string_view source) {
    uint32_t s = ts_node_start_byte(n), e = ts_node_end_byte(n);
    if (e > source.size()) e = static_cast<uint32_t>(source.size());
    if (s > e) s = e;
    return source.substr(s, e - s);
}

}  // namespace ombrix::source_scan::ts

/*
 * Connects the program to the tree-sitter C# grammar. It builds parsers after checking the
 * grammar's ABI version, parses whole UTF-8 texts, and turns symbol and field names into the
 * numeric Kind and field ids the walks compare. kKindNames is the one name-to-Kind table. The
 * Vocabulary constructor matches every symbol id against it once, and csharp_vocabulary keeps a
 * single instance for the whole run.
 */
#include "source_scan/ts.hpp"

#include <array>
#include <cstring>

namespace ombrix::source_scan::ts {

namespace {

struct KindName {
    Kind kind;
    std::string_view name;
};

// Kinds are matched by their whole name, named and anonymous symbols alike, so every symbol id the
// grammar gives a name (aliases included) maps to the same kind.
constexpr std::array kKindNames = {
    KindName{Kind::using_directive, "using_directive"},
    KindName{Kind::namespace_declaration, "namespace_declaration"},
    KindName{Kind::file_scoped_namespace_declaration, "file_scoped_namespace_declaration"},
    KindName{Kind::class_declaration, "class_declaration"},
    KindName{Kind::interface_declaration, "interface_declaration"},
    KindName{Kind::struct_declaration, "struct_declaration"},
    KindName{Kind::record_declaration, "record_declaration"},
    KindName{Kind::record_struct_declaration, "record_struct_declaration"},
    KindName{Kind::enum_declaration, "enum_declaration"},
    KindName{Kind::delegate_declaration, "delegate_declaration"},
    KindName{Kind::attribute, "attribute"},
    KindName{Kind::base_list, "base_list"},
    KindName{Kind::primary_constructor_base_type, "primary_constructor_base_type"},
    KindName{Kind::parameter, "parameter"},
    KindName{Kind::as_expression, "as_expression"},
    KindName{Kind::is_expression, "is_expression"},
    KindName{Kind::declaration_pattern, "declaration_pattern"},
    KindName{Kind::recursive_pattern, "recursive_pattern"},
    KindName{Kind::type_pattern, "type_pattern"},
    KindName{Kind::cast_expression, "cast_expression"},
    KindName{Kind::typeof_expression, "typeof_expression"},
    KindName{Kind::method_declaration, "method_declaration"},
    KindName{Kind::indexer_declaration, "indexer_declaration"},
    KindName{Kind::variable_declaration, "variable_declaration"},
    KindName{Kind::property_declaration, "property_declaration"},
    KindName{Kind::operator_declaration, "operator_declaration"},
    KindName{Kind::object_creation_expression, "object_creation_expression"},
    KindName{Kind::conversion_operator_declaration, "conversion_operator_declaration"},
    KindName{Kind::type_parameter_constraint, "type_parameter_constraint"},
    KindName{Kind::type_parameter_list, "type_parameter_list"},
    KindName{Kind::type_parameter, "type_parameter"},
    KindName{Kind::local_function_statement, "local_function_statement"},
    KindName{Kind::identifier, "identifier"},
    KindName{Kind::qualified_name, "qualified_name"},
    KindName{Kind::generic_name, "generic_name"},
    KindName{Kind::type_argument_list, "type_argument_list"},
    KindName{Kind::array_type, "array_type"},
    KindName{Kind::nullable_type, "nullable_type"},
    KindName{Kind::pointer_type, "pointer_type"},
    KindName{Kind::tuple_type, "tuple_type"},
    KindName{Kind::tuple_element, "tuple_element"},
    KindName{Kind::declaration_list, "declaration_list"},
    KindName{Kind::field_declaration, "field_declaration"},
    KindName{Kind::event_field_declaration, "event_field_declaration"},
    KindName{Kind::event_declaration, "event_declaration"},
    KindName{Kind::constructor_declaration, "constructor_declaration"},
    KindName{Kind::destructor_declaration, "destructor_declaration"},
    KindName{Kind::modifier, "modifier"},
    KindName{Kind::variable_declarator, "variable_declarator"},
    KindName{Kind::attribute_list, "attribute_list"},
    KindName{Kind::attribute_argument_list, "attribute_argument_list"},
    KindName{Kind::parameter_list, "parameter_list"},
    KindName{Kind::preproc_if, "preproc_if"},
    KindName{Kind::preproc_elif, "preproc_elif"},
    KindName{Kind::preproc_else, "preproc_else"},
    KindName{Kind::if_statement, "if_statement"},
    KindName{Kind::while_statement, "while_statement"},
    KindName{Kind::do_statement, "do_statement"},
    KindName{Kind::for_statement, "for_statement"},
    KindName{Kind::catch_clause, "catch_clause"},
    KindName{Kind::conditional_expression, "conditional_expression"},
    KindName{Kind::when_clause, "when_clause"},
    KindName{Kind::for_each_statement, "for_each_statement"},
    KindName{Kind::foreach_statement, "foreach_statement"},
    KindName{Kind::case_switch_label, "case_switch_label"},
    KindName{Kind::switch_section, "switch_section"},
    KindName{Kind::case_keyword, "case"},
    KindName{Kind::invocation_expression, "invocation_expression"},
    KindName{Kind::member_access_expression, "member_access_expression"},
    KindName{Kind::this_keyword, "this"},
    KindName{Kind::this_expression, "this_expression"},
    KindName{Kind::tilde, "~"},
};
// The table must have exactly one row per enumerator besides `other`, with `count_` as the
// sentinel. Adding a Kind without a row, or a row without a Kind, stops the build. The check
// counts rows only; it does not prove they are distinct.
static_assert(kKindNames.size() + 1 == static_cast<size_t>(Kind::count_));

// Tree-sitter gives 0 for a field name the grammar lacks, and child_by_field turns 0 into a null
// node without a lookup.
TSFieldId field_id(const TSLanguage* language, const char* name) {
    return ts_language_field_id_for_name(language, name, static_cast<uint32_t>(std::strlen(name)));
}

}  // namespace

Tree Parser::parse(std::string_view text) const {
    // The C API takes the length as uint32_t, so a longer text gets an empty Tree instead of a
    // truncated parse.
    if (text.size() > UINT32_MAX) return Tree{};
    // A parser that serves file after file must never resume an earlier, unfinished parse.
    ts_parser_reset(parser_);
    // No old tree is passed, so nothing from an earlier file is reused. The cast is sound after
    // the size check above.
    return Tree(ts_parser_parse_string_encoding(parser_, nullptr, text.data(),
                                                static_cast<uint32_t>(text.size()), TSInputEncodingUTF8));
}

const TSLanguage* csharp() { return tree_sitter_c_sharp(); }

Status check_language(const TSLanguage* language) {
    // The bounds are inclusive, so ABI versions 13, 14 and 15 pass. Checking before
    // ts_parser_set_language lets the message name the grammar's version.
    uint32_t version = ts_language_abi_version(language);
    if (version < kMinAbi || version > kMaxAbi) {
        return make_error("set_language: Incompatible language version {}. Expected minimum {}, maximum {}",
                          version, kMinAbi, kMaxAbi);
    }
    return {};
}

Result<Parser> csharp_parser() {
    OMBRIX_TRY(check_language(csharp()));
    Parser parser;
    // ts_parser_set_language can still refuse the language after the range check passes. That
    // refusal is reported with the same message, so callers see one form of error.
    if (!ts_parser_set_language(parser.get(), csharp())) {
        return make_error("set_language: Incompatible language version {}. Expected minimum {}, maximum {}",
                          ts_language_abi_version(csharp()), kMinAbi, kMaxAbi);
    }
    // Returned by move: a Parser can be moved out but not assigned, and the moved-from object
    // holds a null parser that its destructor skips.
    return parser;
}

Vocabulary::Vocabulary(const TSLanguage* language) {
    uint32_t count = ts_language_symbol_count(language);
    // Each symbol id starts as `other` and indexes the vector directly, so kind() costs one bounds
    // check and one load.
    kinds_.assign(count, Kind::other);
    for (uint32_t s = 0; s < count; ++s) {
        const char* name = ts_language_symbol_name(language, static_cast<TSSymbol>(s));
        if (!name) continue;
        std::string_view n(name);
        // A linear search where the first match wins. It runs once per symbol for the whole
        // program. Aliases share a name, so all their ids land on the same Kind, and anonymous
        // tokens such as "case", "this" and "~" match just as named ones do.
        for (const auto& k : kKindNames) {
            if (k.name == n) {
                kinds_[s] = k.kind;
                break;
            }
        }
    }
    // A field missing from this grammar stays 0, and child_by_field answers a null node for it.
    fields_.name = field_id(language, "name");
    fields_.type = field_id(language, "type");
    fields_.returns = field_id(language, "returns");
    fields_.return_type = field_id(language, "return_type");
    fields_.body = field_id(language, "body");
    fields_.parameters = field_id(language, "parameters");
    fields_.expression = field_id(language, "expression");
    fields_.function = field_id(language, "function");
    fields_.right = field_id(language, "right");
}

const Vocabulary& csharp_vocabulary() {
    // Built on the first call. A function-local static is initialised once even when several
    // threads call at the same time, and every later call shares the same tables.
    static const Vocabulary vocabulary(csharp());
    return vocabulary;
}

}  // namespace ombrix::source_scan::ts

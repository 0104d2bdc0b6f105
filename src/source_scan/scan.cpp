#include "source_scan/scan.hpp"

#include <algorithm>
#include <optional>

#include "core/sort.hpp"
#include "core/unicode.hpp"
#include "core/text.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::source_scan {

namespace {

using ts::Kind;
using ts::is_method_like;

bool is_type_declaration(Kind k, model::TypeKind& out) {
    switch (k) {
        case Kind::class_declaration: out = model::TypeKind::class_; return true;
        case Kind::interface_declaration: out = model::TypeKind::interface_; return true;
        case Kind::struct_declaration: out = model::TypeKind::struct_; return true;
        case Kind::record_declaration: out = model::TypeKind::record; return true;
        case Kind::record_struct_declaration: out = model::TypeKind::record_struct; return true;
        case Kind::enum_declaration: out = model::TypeKind::enum_; return true;
        case Kind::delegate_declaration: out = model::TypeKind::delegate_; return true;
        default: return false;
    }
}

bool is_member(Kind k) {
    switch (k) {
        case Kind::field_declaration:
        case Kind::event_field_declaration:
        case Kind::event_declaration:
        case Kind::property_declaration:
        case Kind::indexer_declaration: return true;
        default: return is_method_like(k);
    }
}

// The blocks of a conditional-compilation directive; an #elif or #else block is the `alternative`
// child of the block before it.
bool is_preproc_block(Kind k) {
    return k == Kind::preproc_if || k == Kind::preproc_elif || k == Kind::preproc_else;
}

// Decision nodes; a `case` keyword counts only as the label of a switch section (not in `goto case`).
bool is_decision(Kind k, Kind parent) {
    switch (k) {
        case Kind::if_statement:
        case Kind::while_statement:
        case Kind::do_statement:
        case Kind::for_statement:
        case Kind::catch_clause:
        case Kind::conditional_expression:
        case Kind::when_clause:
        case Kind::for_each_statement:
        case Kind::foreach_statement:
        case Kind::case_switch_label: return true;
        case Kind::case_keyword: return parent == Kind::switch_section;
        default: return false;
    }
}

// Nodes whose type child the walk records as a type-position reference.
bool holds_type_position(Kind k) {
    switch (k) {
        case Kind::parameter:
        case Kind::as_expression:
        case Kind::is_expression:
        // `x is Foo f`, `x is Foo { }`, `case Foo f:`: the type a pattern tests for.
        case Kind::declaration_pattern:
        case Kind::recursive_pattern:
        case Kind::type_pattern:
        case Kind::cast_expression:
        case Kind::typeof_expression:
        case Kind::method_declaration:
        case Kind::indexer_declaration:
        case Kind::variable_declaration:
        case Kind::property_declaration:
        case Kind::operator_declaration:
        case Kind::object_creation_expression:
        case Kind::conversion_operator_declaration:
        // `where T : class, ISagaInstance`: each constraint that names a type holds it under `type`.
        case Kind::type_parameter_constraint: return true;
        default: return false;
    }
}

// Declarations whose type parameter list opens names that stand for no declared type.
bool declares_type_parameters(Kind k) {
    switch (k) {
        case Kind::class_declaration:
        case Kind::interface_declaration:
        case Kind::struct_declaration:
        case Kind::record_declaration:
        case Kind::record_struct_declaration:
        case Kind::delegate_declaration:
        case Kind::method_declaration:
        case Kind::local_function_statement: return true;
        default: return false;
    }
}

// What a generic name (`Repository<Order>`) contributes to the names of a type.
enum class Generic {
    arguments_then_own_name,  // Order, Repository: a reference to both
    own_name_only,            // Repository: what a base list derives from
    arguments_only,           // Order: the data types a method passes, not its containers
};

std::string_view last_segment(std::string_view s) {
    size_t dot = s.rfind('.');
    return dot == std::string_view::npos ? s : s.substr(dot + 1);
}

// One extraction of one parsed file: a single cursor walk over every node, which also feeds the
// metrics of the types and methods that enclose each node, so no subtree is walked twice.
class Extractor {
public:
    Extractor(std::string_view source, TSNode root)
        : src_(source),
          src_valid_(unicode::is_valid_utf8(source)),
          voc_(ts::csharp_vocabulary()),
          f_(voc_.fields()),
          aux_(root) {}

    Result<model::FileScan> walk_compilation_unit(TSNode root);

private:
    struct Frame {
        Kind kind = Kind::other;
        bool pushed_namespace = false;  // block namespace, popped after the children
        bool pushed_type = false;
        bool opened_method = false;
        bool is_open_body = false;      // the body of the innermost open type, or an #if block in it
        uint32_t file_scoped = 0;       // file-scoped namespaces met among this node's children
        uint32_t type_parameters = 0;   // type parameters this declaration put in scope
    };
    struct OpenType {
        size_t record;
        TSNode body;
    };
    struct OpenMethod {
        size_t record;
        size_t method;
    };
    // The direct children of a declaration that its metrics read, gathered in one pass.
    struct Parts {
        TSNode name{}, type{}, returns{}, return_type{}, body{}, first_declaration_list{}, type_parameter_list{};
        std::vector<TSNode> attribute_lists, parameter_lists, base_lists, variable_declarations;
        bool static_or_const = false;
    };

    std::optional<std::string_view> text_of(TSNode n) const {
        std::string_view t = ts::node_text(n, src_);
        if (!src_valid_ && !unicode::is_valid_utf8(t)) return std::nullopt;
        return t;
    }
    Kind kind(TSNode n) const { return voc_.kind(n); }

    // Children of `n` (all, or the named ones) into `out`, through the helper cursor.
    void children(TSNode n, std::vector<TSNode>& out, bool named_only) {
        out.clear();
        aux_.reset(n);
        if (!aux_.first_child()) return;
        do {
            TSNode c = aux_.node();
            if (!named_only || ts_node_is_named(c)) out.push_back(c);
        } while (aux_.next_sibling());
    }

    // Counts bytes of names about to be copied; false (and the scan fails) past the bound.
    bool charge(size_t bytes) {
        names_bytes_ += bytes;
        if (names_bytes_ > kMaxNameBytes && !failure_) {
            failure_ = make_error("names longer than {} bytes in total", kMaxNameBytes);
        }
        return !failure_;
    }
    // False (and the scan fails) when one more namespace or type would nest too deep.
    bool may_nest() {
        if (namespaces_.size() + type_stack_.size() < kMaxDeclarationNesting) return true;
        if (!failure_) failure_ = make_error("nesting deeper than {}", kMaxDeclarationNesting);
        return false;
    }

    void gather(TSNode n, Parts& p);
    void enter(TSNode n, Frame& frame, Frame* parent);
    void leave(Frame& frame);

    void open_type_parameters(TSNode n, const Parts* parts, Frame& frame);
    bool is_type_parameter(std::string_view name) const {
        return std::find(type_parameters_.begin(), type_parameters_.end(), name) != type_parameters_.end();
    }
    void collect_type_names(TSNode node, std::vector<std::string>& out,
                            Generic generic = Generic::arguments_then_own_name);
    std::optional<std::string> first_type_name(TSNode node);
    void record_type_references(TSNode node);
    // A base with constructor arguments (`record R(int X) : Base(X)`) is named by its `type` child.
    TSNode base_type(TSNode b) const {
        if (kind(b) != Kind::primary_constructor_base_type) return b;
        TSNode t = ts::child_by_field(b, f_.type);
        return ts::is_null(t) ? b : t;
    }
    void record_field_chain(TSNode n, Kind k, const Parts* parts);
    void using_directive(TSNode n);
    void namespace_declaration(TSNode n, Frame& frame, bool file_scoped, Frame* parent);
    void declare_type(TSNode n, model::TypeKind k, Frame& frame, const Parts& parts);
    model::TypeMetrics scan_type_body(TSNode d, const Parts& parts);
    std::vector<std::string> render_attributes(const Parts& parts);
    void member_of_body(TSNode m, Kind k, Frame& frame, const Parts& parts);
    model::MethodMetrics method_metrics(TSNode m, const Parts& parts);
    void member_types(Kind k, const Parts& parts, model::TypeMetrics& metrics);
    void invocation(TSNode n);

    std::string_view src_;
    bool src_valid_;
    const ts::Vocabulary& voc_;
    const ts::Fields& f_;
    ts::Cursor aux_;
    std::vector<std::pair<TSNode, Generic>> work_;
    std::vector<TSNode> kids_;
    std::vector<TSNode> kids2_;
    std::vector<TSNode> args_;
    std::vector<TSNode> inner_;
    Parts parts_;
    std::vector<std::string> names_;

    model::FileScan out_;
    std::vector<std::string> namespaces_;
    std::vector<std::string> type_stack_;
    std::vector<std::string_view> type_parameters_;  // of every enclosing declaration, innermost last
    std::vector<OpenType> open_types_;
    std::vector<OpenMethod> open_methods_;
    size_t names_bytes_ = 0;
    std::optional<Error> failure_;  // ends the walk at the next node
};

Result<model::FileScan> Extractor::walk_compilation_unit(TSNode root) {
    ts::Cursor c(root);
    std::vector<Frame> path;
    path.reserve(64);
    path.emplace_back();
    enter(c.node(), path.back(), nullptr);
    for (;;) {
        if (failure_) return std::move(*failure_);
        if (c.first_child()) {
            path.emplace_back();
            enter(c.node(), path.back(), &path[path.size() - 2]);
            continue;
        }
        for (;;) {
            leave(path.back());
            path.pop_back();
            if (path.empty()) return std::move(out_);
            if (c.next_sibling()) {
                path.emplace_back();
                enter(c.node(), path.back(), &path[path.size() - 2]);
                break;
            }
            // This level of siblings ends: the file-scoped namespaces met on it go out of force.
            Frame& parent = path.back();
            for (uint32_t i = 0; i < parent.file_scoped && !namespaces_.empty(); ++i) namespaces_.pop_back();
            parent.file_scoped = 0;
            c.parent();
        }
    }
}

void Extractor::gather(TSNode n, Parts& p) {
    p.name = p.type = p.returns = p.return_type = p.body = p.first_declaration_list = p.type_parameter_list = TSNode{};
    p.attribute_lists.clear();
    p.parameter_lists.clear();
    p.base_lists.clear();
    p.variable_declarations.clear();
    p.static_or_const = false;
    aux_.reset(n);
    if (!aux_.first_child()) return;
    do {
        TSNode c = aux_.node();
        TSFieldId field = aux_.field();
        if (field != 0) {
            if (field == f_.name && ts::is_null(p.name)) p.name = c;
            else if (field == f_.type && ts::is_null(p.type)) p.type = c;
            else if (field == f_.returns && ts::is_null(p.returns)) p.returns = c;
            else if (field == f_.return_type && ts::is_null(p.return_type)) p.return_type = c;
            else if (field == f_.body && ts::is_null(p.body)) p.body = c;
        }
        switch (kind(c)) {
            case Kind::attribute_list:
                if (ts_node_is_named(c)) p.attribute_lists.push_back(c);
                break;
            case Kind::parameter_list:
                if (ts_node_is_named(c)) p.parameter_lists.push_back(c);
                break;
            case Kind::base_list:
                if (ts_node_is_named(c)) p.base_lists.push_back(c);
                break;
            case Kind::variable_declaration:
                if (ts_node_is_named(c)) p.variable_declarations.push_back(c);
                break;
            case Kind::declaration_list:
                if (ts::is_null(p.first_declaration_list) && ts_node_is_named(c)) p.first_declaration_list = c;
                break;
            case Kind::type_parameter_list:
                if (ts::is_null(p.type_parameter_list) && ts_node_is_named(c)) p.type_parameter_list = c;
                break;
            case Kind::modifier: {
                auto t = text_of(c);
                if (t && (*t == "static" || *t == "const")) p.static_or_const = true;
                break;
            }
            default: break;
        }
    } while (aux_.next_sibling());
}

void Extractor::enter(TSNode n, Frame& frame, Frame* parent) {
    Kind k = kind(n);
    frame.kind = k;
    Kind parent_kind = parent ? parent->kind : Kind::other;

    if (is_decision(k, parent_kind)) {
        for (const auto& t : open_types_) {
            auto& m = out_.types[t.record].metrics;
            m.complexity = model::saturating_add(m.complexity, 1);
        }
        for (const auto& om : open_methods_) {
            auto& m = out_.types[om.record].metrics.methods[om.method];
            m.complexity = model::saturating_add(m.complexity, 1);
        }
    }

    model::TypeKind tk;
    bool type_declaration = is_type_declaration(k, tk);
    bool in_body = parent && parent->is_open_body && ts_node_is_named(n);
    // Declarations whose metrics read several children get them in one pass.
    const Parts* parts = nullptr;
    if (type_declaration || (in_body && is_member(k))) {
        gather(n, parts_);
        parts = &parts_;
    }

    // Before anything of the declaration is named: its return type, bases, constraints and
    // parameters may all mention its own type parameters.
    if (declares_type_parameters(k)) open_type_parameters(n, parts, frame);

    if (in_body) member_of_body(n, k, frame, parts_);

    switch (k) {
        case Kind::using_directive: using_directive(n); break;
        case Kind::namespace_declaration: namespace_declaration(n, frame, false, parent); break;
        case Kind::file_scoped_namespace_declaration: namespace_declaration(n, frame, true, parent); break;
        case Kind::attribute: {
            TSNode name = ts::child_by_field(n, f_.name);
            if (!ts::is_null(name)) record_type_references(name);
            break;
        }
        case Kind::base_list: {
            std::vector<TSNode> bases;
            children(n, bases, true);
            for (TSNode b : bases) record_type_references(base_type(b));
            break;
        }
        case Kind::invocation_expression:
            if (!open_methods_.empty()) invocation(n);
            break;
        default:
            // A delegate's return type is recorded before the delegate itself is declared.
            if (holds_type_position(k) || k == Kind::delegate_declaration) record_field_chain(n, k, parts);
            if (type_declaration) declare_type(n, tk, frame, parts_);
            break;
    }

    // The body of the type just declared: its named children are that type's members.
    if (parent && parent->pushed_type && ts_node_eq(n, open_types_.back().body)) frame.is_open_body = true;
    // An #if / #elif / #else block in a body holds members of the same type, every branch alike:
    // the index describes the source, not one build configuration.
    if (in_body && is_preproc_block(k)) frame.is_open_body = true;
}

void Extractor::open_type_parameters(TSNode n, const Parts* parts, Frame& frame) {
    TSNode list{};
    if (parts) {
        list = parts->type_parameter_list;
    } else {
        children(n, kids_, true);
        for (TSNode c : kids_) {
            if (kind(c) == Kind::type_parameter_list) {
                list = c;
                break;
            }
        }
    }
    if (ts::is_null(list)) return;
    children(list, kids_, true);
    for (TSNode p : kids_) {
        if (kind(p) != Kind::type_parameter) continue;
        TSNode name = ts::child_by_field(p, f_.name);
        if (ts::is_null(name)) continue;
        if (auto t = text_of(name)) {
            type_parameters_.push_back(*t);
            ++frame.type_parameters;
        }
    }
}

void Extractor::leave(Frame& frame) {
    type_parameters_.resize(type_parameters_.size() - frame.type_parameters);
    if (frame.opened_method) {
        const OpenMethod om = open_methods_.back();
        open_methods_.pop_back();
        sort_unique(out_.types[om.record].metrics.methods[om.method].invocations);
    }
    if (frame.pushed_type) {
        sort_unique(out_.types[open_types_.back().record].metrics.member_types);
        open_types_.pop_back();
        type_stack_.pop_back();
    }
    if (frame.pushed_namespace && !namespaces_.empty()) namespaces_.pop_back();
}

void Extractor::collect_type_names(TSNode node, std::vector<std::string>& out, Generic generic) {
    // An explicit stack: type arguments nest as deep as the source writes them.
    work_.clear();
    work_.emplace_back(node, generic);
    while (!work_.empty()) {
        auto [n, mode] = work_.back();
        work_.pop_back();
        switch (kind(n)) {
            case Kind::identifier:
                // A type parameter in scope stands for whatever type the caller supplies, never for
                // a type of that name.
                if (auto t = text_of(n); t && !is_type_parameter(*t)) out.emplace_back(*t);
                break;
            case Kind::qualified_name: {
                TSNode name = ts::child_by_field(n, f_.name);
                if (!ts::is_null(name)) {
                    work_.emplace_back(name, mode);
                } else if (auto t = text_of(n)) {
                    out.emplace_back(last_segment(*t));
                }
                break;
            }
            case Kind::generic_name: {
                // This grammar gives a generic name no fields: its identifier, then its argument list.
                children(n, kids_, true);
                TSNode own = ts::child_by_field(n, f_.name);
                if (ts::is_null(own) && !kids_.empty() && kind(kids_.front()) == Kind::identifier) own = kids_.front();
                // The own name is pushed first so that it comes out after the arguments' names: the
                // first name of `IHubContext<ChatHub>` stays ChatHub.
                if (mode != Generic::arguments_only && !ts::is_null(own)) work_.emplace_back(own, mode);
                if (mode == Generic::own_name_only) break;
                args_.clear();
                for (TSNode c : kids_) {
                    if (kind(c) != Kind::type_argument_list) continue;
                    children(c, kids2_, true);
                    args_.insert(args_.end(), kids2_.begin(), kids2_.end());
                }
                for (auto it = args_.rbegin(); it != args_.rend(); ++it) work_.emplace_back(*it, mode);
                break;
            }
            case Kind::array_type:
            case Kind::nullable_type:
            case Kind::pointer_type: {
                TSNode t = ts::child_by_field(n, f_.type);
                if (ts::is_null(t) && ts_node_named_child_count(n) > 0) t = ts_node_named_child(n, 0);
                if (!ts::is_null(t)) work_.emplace_back(t, mode);
                break;
            }
            case Kind::tuple_type:
            case Kind::tuple_element:
                children(n, kids_, true);
                for (auto it = kids_.rbegin(); it != kids_.rend(); ++it) work_.emplace_back(*it, mode);
                break;
            default: break;
        }
    }
}

std::optional<std::string> Extractor::first_type_name(TSNode node) {
    names_.clear();
    collect_type_names(node, names_);
    if (names_.empty()) return std::nullopt;
    return std::move(names_.front());
}

void Extractor::record_type_references(TSNode node) {
    names_.clear();
    collect_type_names(node, names_);
    if (names_.empty()) return;
    model::TypeRecord* enclosing = nullptr;
    std::string_view own;
    if (!type_stack_.empty()) {
        const std::string& fqn = type_stack_.back();
        own = last_segment(fqn);
        // The record of the enclosing type is the latest one of that name. Every record appended since
        // the innermost open type's own is nested in it and so has a longer name, unless that name is
        // empty; only then is the search needed.
        if (!fqn.empty()) {
            enclosing = &out_.types[open_types_.back().record];
        } else {
            for (auto it = out_.types.rbegin(); it != out_.types.rend(); ++it) {
                if (it->fqn == fqn) {
                    enclosing = &*it;
                    break;
                }
            }
        }
    }
    for (auto& name : names_) {
        if (enclosing && !type_stack_.empty() && name != own) enclosing->metrics.referenced_types.push_back(name);
        out_.references.push_back(std::move(name));
    }
}

void Extractor::record_field_chain(TSNode n, Kind k, const Parts* parts) {
    TSNode t{};
    if (parts) {
        t = !ts::is_null(parts->type) ? parts->type : !ts::is_null(parts->returns) ? parts->returns : parts->return_type;
    } else {
        t = ts::child_by_field(n, f_.type);
        if (ts::is_null(t)) t = ts::child_by_field(n, f_.returns);
        if (ts::is_null(t)) t = ts::child_by_field(n, f_.return_type);
    }
    // The type operand of `as` and `is` stands under `right`.
    if (ts::is_null(t) && (k == Kind::as_expression || k == Kind::is_expression)) t = ts::child_by_field(n, f_.right);
    if (!ts::is_null(t)) record_type_references(t);
}

void Extractor::using_directive(TSNode n) {
    std::optional<std::string_view> candidate;
    aux_.reset(n);
    if (aux_.first_child()) {
        do {
            if (f_.name != 0 && aux_.field() == f_.name) continue;
            TSNode c = aux_.node();
            Kind k = kind(c);
            if (k == Kind::qualified_name || k == Kind::identifier) {
                if (auto t = text_of(c)) candidate = t;
            }
        } while (aux_.next_sibling());
    }
    if (candidate) out_.usings.emplace_back(*candidate);
}

void Extractor::namespace_declaration(TSNode n, Frame& frame, bool file_scoped, Frame* parent) {
    TSNode name = ts::child_by_field(n, f_.name);
    if (ts::is_null(name)) return;
    auto t = text_of(name);
    if (!t || !may_nest()) return;
    std::string full = namespaces_.empty() ? std::string(*t) : namespaces_.back() + "." + std::string(*t);
    if (!charge(full.size())) return;
    out_.declared_namespaces.push_back(full);
    namespaces_.push_back(std::move(full));
    if (file_scoped && parent) {
        ++parent->file_scoped;
    } else if (!file_scoped) {
        frame.pushed_namespace = true;
    }
}

void Extractor::declare_type(TSNode n, model::TypeKind k, Frame& frame, const Parts& parts) {
    if (ts::is_null(parts.name)) return;
    auto t = text_of(parts.name);
    if (!t || !may_nest()) return;
    const std::string* enclosing = !type_stack_.empty() ? &type_stack_.back()
                                   : !namespaces_.empty() ? &namespaces_.back()
                                                          : nullptr;
    std::string full = enclosing && !enclosing->empty() ? *enclosing + "." + std::string(*t) : std::string(*t);
    // Stored twice: in declared_types and in types.
    if (!charge(2 * full.size())) return;
    out_.declared_types.push_back(model::DeclaredType{k, full});
    model::TypeMetrics metrics = scan_type_body(n, parts);
    out_.types.push_back(model::TypeRecord{full, std::move(metrics)});
    type_stack_.push_back(std::move(full));
    TSNode body = !ts::is_null(parts.body) ? parts.body : parts.first_declaration_list;
    open_types_.push_back(OpenType{out_.types.size() - 1, body});
    frame.pushed_type = true;
}

// The parts of a type's metrics that its declaration node gives directly. Members, methods,
// complexity and member types are added as the walk passes the body's nodes.
model::TypeMetrics Extractor::scan_type_body(TSNode d, const Parts& parts) {
    model::TypeMetrics m;
    uint32_t first = ts_node_start_point(d).row + 1;
    uint32_t last = ts_node_end_point(d).row + 1;
    for (TSNode list : parts.base_lists) {
        std::vector<TSNode> bases;
        children(list, bases, true);
        for (TSNode b : bases) collect_type_names(base_type(b), m.bases, Generic::own_name_only);
    }
    m.attributes = render_attributes(parts);
    m.spans.push_back(model::SourceSpan{0, first, last});
    m.loc = last - first + 1;
    return m;
}

std::vector<std::string> Extractor::render_attributes(const Parts& parts) {
    std::vector<std::string> out;
    std::vector<TSNode> attrs;
    for (TSNode list : parts.attribute_lists) {
        children(list, attrs, true);
        for (TSNode a : attrs) {
            if (kind(a) != Kind::attribute) continue;
            std::string_view name;
            TSNode name_node = ts::child_by_field(a, f_.name);
            if (!ts::is_null(name_node)) {
                auto t = text_of(name_node);
                if (!t) continue;
                name = last_segment(*t);
            }
            constexpr std::string_view suffix = "Attribute";
            if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
                name.remove_suffix(suffix.size());
            }
            if (name.empty()) continue;
            std::string args;
            children(a, kids_, true);
            for (TSNode c : kids_) {
                if (kind(c) != Kind::attribute_argument_list) continue;
                if (auto t = text_of(c)) {
                    std::string_view s = unicode::trim(*t);
                    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
                    std::string quoted(s);
                    std::replace(quoted.begin(), quoted.end(), '"', '\'');
                    args = text::collapse_whitespace(quoted);
                }
                break;
            }
            if (args.empty()) {
                out.emplace_back(name);
            } else {
                out.push_back(std::string(name) + "(" + args + ")");
            }
        }
    }
    return out;
}

void Extractor::member_of_body(TSNode m, Kind k, Frame& frame, const Parts& parts) {
    const OpenType& owner = open_types_.back();
    size_t record = owner.record;
    if (is_member(k)) {
        auto& metrics = out_.types[record].metrics;
        metrics.members = model::saturating_add(metrics.members, 1);
    }
    if (is_method_like(k)) {
        model::MethodMetrics mm = method_metrics(m, parts);
        auto& methods = out_.types[record].metrics.methods;
        methods.push_back(std::move(mm));
        open_methods_.push_back(OpenMethod{record, methods.size() - 1});
        frame.opened_method = true;
    }
    if (k == Kind::field_declaration || k == Kind::event_field_declaration || k == Kind::property_declaration) {
        member_types(k, parts, out_.types[record].metrics);
    }
}

model::MethodMetrics Extractor::method_metrics(TSNode m, const Parts& parts) {
    model::MethodMetrics mm;
    std::optional<std::string_view> name_text;
    if (!ts::is_null(parts.name)) name_text = text_of(parts.name);
    mm.name = name_text ? std::string(*name_text) : std::string("<anonymous>");
    mm.line_start = ts_node_start_point(m).row + 1;
    mm.line_end = ts_node_end_point(m).row + 1;
    mm.loc = mm.line_end - mm.line_start + 1;
    mm.attributes = render_attributes(parts);

    // The return type: `returns`, else `return_type`, else `type`.
    TSNode ret = !ts::is_null(parts.returns) ? parts.returns : !ts::is_null(parts.return_type) ? parts.return_type : parts.type;
    if (!ts::is_null(ret)) collect_type_names(ret, mm.referenced_types, Generic::arguments_only);
    for (TSNode list : parts.parameter_lists) {
        children(list, inner_, true);
        for (TSNode p : inner_) {
            if (kind(p) != Kind::parameter) continue;
            TSNode t = ts::child_by_field(p, f_.type);
            if (!ts::is_null(t)) collect_type_names(t, mm.referenced_types, Generic::arguments_only);
        }
    }
    sort_unique(mm.referenced_types);
    return mm;
}

void Extractor::member_types(Kind k, const Parts& parts, model::TypeMetrics& metrics) {
    if (parts.static_or_const) return;
    if (k == Kind::property_declaration) {
        if (ts::is_null(parts.type) || ts::is_null(parts.name)) return;
        auto t = first_type_name(parts.type);
        auto n = text_of(parts.name);
        if (t && n && charge(n->size() + t->size())) metrics.member_types.emplace_back(std::string(*n), std::move(*t));
        return;
    }
    for (TSNode v : parts.variable_declarations) {
        TSNode type = ts::child_by_field(v, f_.type);
        if (ts::is_null(type)) continue;
        auto t = first_type_name(type);
        if (!t) continue;
        children(v, inner_, true);
        for (TSNode d : inner_) {
            if (kind(d) != Kind::variable_declarator) continue;
            TSNode name = ts::child_by_field(d, f_.name);
            if (ts::is_null(name)) continue;
            // Each declarator copies the type's name: `LongName a, b, c, ...` must not multiply it unbounded.
            auto n = text_of(name);
            if (n && charge(n->size() + t->size())) metrics.member_types.emplace_back(std::string(*n), *t);
        }
    }
}

// A call `receiver.Member(...)` or `this.receiver.Member(...)` of the methods being walked.
void Extractor::invocation(TSNode n) {
    TSNode fn = ts::child_by_field(n, f_.function);
    if (ts::is_null(fn) || kind(fn) != Kind::member_access_expression) return;
    TSNode e = ts::child_by_field(fn, f_.expression);
    TSNode nm = ts::child_by_field(fn, f_.name);
    if (ts::is_null(e) || ts::is_null(nm)) return;

    std::optional<std::string_view> member;
    Kind nk = kind(nm);
    if (nk == Kind::identifier) {
        member = text_of(nm);
    } else if (nk == Kind::generic_name && ts_node_named_child_count(nm) > 0) {
        TSNode first = ts_node_named_child(nm, 0);
        if (kind(first) == Kind::identifier) member = text_of(first);
    }
    if (!member) return;

    std::optional<std::string_view> receiver;
    Kind ek = kind(e);
    if (ek == Kind::identifier) {
        receiver = text_of(e);
    } else if (ek == Kind::member_access_expression) {
        TSNode inner = ts::child_by_field(e, f_.expression);
        TSNode inner_name = ts::child_by_field(e, f_.name);
        if (!ts::is_null(inner) && !ts::is_null(inner_name)) {
            Kind ik = kind(inner);
            if ((ik == Kind::this_keyword || ik == Kind::this_expression) && kind(inner_name) == Kind::identifier) {
                receiver = text_of(inner_name);
            }
        }
    }
    if (!receiver) return;
    for (const auto& om : open_methods_) {
        out_.types[om.record].metrics.methods[om.method].invocations.emplace_back(std::string(*receiver),
                                                                                 std::string(*member));
    }
}

}  // namespace

SourceScanner::SourceScanner() = default;
SourceScanner::~SourceScanner() = default;
SourceScanner::SourceScanner(SourceScanner&&) noexcept = default;
SourceScanner& SourceScanner::operator=(SourceScanner&&) noexcept = default;

Result<model::FileScan> SourceScanner::scan(std::string_view text) {
    if (!parser_) {
        auto parser = ts::csharp_parser();
        if (!parser) return std::move(parser).error();
        parser_ = std::make_unique<ts::Parser>(std::move(*parser));
    }
    ts::Tree tree = parser_->parse(text);
    if (!tree) return model::FileScan{};
    TSNode root = tree.root();
    Extractor extractor(text, root);
    return extractor.walk_compilation_unit(root);
}

Result<model::FileScan> scan_source(std::string_view text) { return SourceScanner().scan(text); }

Result<std::vector<std::string>> scan_usings(std::string_view text) {
    auto scan = scan_source(text);
    if (!scan) return std::move(scan).error();
    return std::move(scan->usings);
}

}  // namespace ombrix::source_scan

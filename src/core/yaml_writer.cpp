// Our own emitter: the required layout and quoting rules are fixed, and no YAML library emits them.
#include "core/yaml_writer.hpp"

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "core/yaml_scalar.hpp"

namespace ombrix::yaml {
namespace {

using Json = nlohmann::ordered_json;

// Implicit keys longer than 1024 characters are not read back by libyaml or PyYAML; a byte count
// never undercounts characters.
constexpr size_t kMaxImplicitKeyBytes = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A small cursor for the YAML 1.1 number and timestamp shapes below.
struct Cursor {
    std::string_view s;
    size_t i = 0;

    bool done() const { return i == s.size(); }
    bool peek(char c) const { return i < s.size() && s[i] == c; }
    bool eat(char c) {
        if (!peek(c)) return false;
        ++i;
        return true;
    }
    bool eat_sign() { return eat('-') || eat('+'); }
    template <typename Pred>
    size_t eat_while(Pred pred) {
        const size_t start = i;
        while (i < s.size() && pred(s[i])) ++i;
        return i - start;
    }
    size_t eat_digits() { return eat_while(is_digit); }
};

bool is_digit_or_underscore(char c) { return is_digit(c) || c == '_'; }

// (:[0-5]?[0-9])+ up to the end of the text: the base-60 tail of YAML 1.1 numbers.
bool eat_sexagesimal_tail(Cursor& c) {
    bool any = false;
    while (c.eat(':')) {
        const size_t start = c.i;
        const size_t n = c.eat_digits();
        if (n == 0 || n > 2 || (n == 2 && c.s[start] > '5')) return false;
        any = true;
    }
    return any;
}

bool eat_exponent(Cursor& c) {
    if (!c.eat('e') && !c.eat('E')) return false;
    c.eat_sign();
    return c.eat_digits() > 0;
}

// What YAML 1.1 readers (PyYAML) and the looser YAML 1.2 resolvers (ruamel.yaml) read as a number
// beyond the core schema: digit groups with '_', 0b/0o/0x forms, base 60, exponents. A superset of
// both, so a few texts no reader takes for a number ("_") are quoted too.
//   [-+]? ( 0b[01_]+ | 0o[0-7_]+ | 0x[0-9a-fA-F_]+ | [0-9_]+
//         | [0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
//         | [0-9][0-9_]*(\.[0-9_]*)?([eE][-+]?[0-9]+)? | \.[0-9_]+([eE][-+]?[0-9]+)? )
bool is_loose_number(std::string_view s) {
    Cursor c{s};
    c.eat_sign();
    const std::string_view rest = s.substr(c.i);
    auto all_of = [](std::string_view t, auto pred) {
        if (t.empty()) return false;
        for (char ch : t) {
            if (!pred(ch)) return false;
        }
        return true;
    };
    if (rest.size() > 2 && rest[0] == '0') {
        const std::string_view digits = rest.substr(2);
        if (rest[1] == 'b' && all_of(digits, [](char ch) { return ch == '0' || ch == '1' || ch == '_'; })) return true;
        if (rest[1] == 'o' && all_of(digits, [](char ch) { return (ch >= '0' && ch <= '7') || ch == '_'; })) return true;
        if (rest[1] == 'x' && all_of(digits, [](char ch) {
                return is_digit_or_underscore(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
            })) {
            return true;
        }
    }
    if (all_of(rest, is_digit_or_underscore)) return true;
    if (c.eat('.')) {
        if (c.eat_while(is_digit_or_underscore) == 0) return false;
        if (c.done()) return true;
        return eat_exponent(c) && c.done();
    }
    if (c.eat_digits() == 0) return false;
    c.eat_while(is_digit_or_underscore);
    if (c.peek(':')) {
        if (!eat_sexagesimal_tail(c)) return false;
        if (c.eat('.')) c.eat_while(is_digit_or_underscore);
        return c.done();
    }
    if (c.eat('.')) c.eat_while(is_digit_or_underscore);
    if (c.done()) return true;
    return eat_exponent(c) && c.done();
}

bool eat_n_digits(Cursor& c, size_t min, size_t max) {
    const size_t start = c.i;
    while (c.i < c.s.size() && c.i - start < max && is_digit(c.s[c.i])) ++c.i;
    return c.i - start >= min;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// [0-9]{4}-[0-9]{2}-[0-9]{2} | [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}
// (\.[0-9]*)?([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?
bool is_yaml11_timestamp(std::string_view s) {
    Cursor c{s};
    if (!eat_n_digits(c, 4, 4) || !c.eat('-') || !eat_n_digits(c, 1, 2) || !c.eat('-') || !eat_n_digits(c, 1, 2)) {
        return false;
    }
    if (c.done()) return s.size() == 10;
    if (!c.eat('T') && !c.eat('t') && c.eat_while(is_blank) == 0) return false;
    if (!eat_n_digits(c, 1, 2) || !c.eat(':') || !eat_n_digits(c, 2, 2) || !c.eat(':') || !eat_n_digits(c, 2, 2)) {
        return false;
    }
    if (c.eat('.')) c.eat_digits();
    c.eat_while(is_blank);
    if (c.done()) return true;
    if (c.eat('Z')) return c.done();
    if (!c.eat_sign() || !eat_n_digits(c, 1, 2)) return false;
    if (c.eat(':') && !eat_n_digits(c, 2, 2)) return false;
    return c.done();
}

// Texts beyond the core schema that YAML 1.1 readers (PyYAML among them) or lenient YAML 1.2
// readers do not read as strings when plain.
bool is_yaml11_special(std::string_view s) {
    static constexpr std::string_view kWords[] = {
        "y",  "Y",  "yes", "Yes", "YES", "n",  "N",   "no",  "No",  "NO",  "true", "True", "TRUE",
        "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF", "<<", "=",
    };
    for (auto w : kWords) {
        if (s == w) return true;
    }
    const char c = s.empty() ? '\0' : s[0];
    if (!is_digit(c) && c != '-' && c != '+' && c != '.') return false;
    return is_loose_number(s) || is_yaml11_timestamp(s);
}

bool is_indicator(char c) {
    return std::string_view("-?:,[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos;
}

// Whether a one-line printable text reads back as itself when written plain.
bool plain_safe(std::string_view s) {
    if (s.empty() || is_indicator(s[0]) || s[0] == ' ' || s.back() == ' ' || s.back() == ':') return false;
    if (s.substr(0, 3) == "...") return false;  // a document end marker at the start of a line
    if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
    return core_schema_type(s) == ScalarType::string && !is_yaml11_special(s);
}

// Decodes the code point at s[i] of valid UTF-8 text and advances i.
char32_t next_code_point(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// Characters that no other style carries unchanged: they are written as escapes.
bool needs_escape(char32_t cp) {
    return (cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

enum class Style { plain, single_quoted, double_quoted, literal };

Style choose_style(std::string_view s, bool key) {
    bool has_break = false;
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = next_code_point(s, i);
        if (needs_escape(cp)) return Style::double_quoted;
        if (cp == '\n') has_break = true;
    }
    if (has_break) return key ? Style::double_quoted : Style::literal;
    return plain_safe(s) ? Style::plain : Style::single_quoted;
}

void append_double_quoted(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const size_t start = i;
        const char32_t cp = next_code_point(s, i);
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case 0x00: out += "\\0"; continue;
            case 0x07: out += "\\a"; continue;
            case 0x08: out += "\\b"; continue;
            case 0x09: out += "\\t"; continue;
            case 0x0A: out += "\\n"; continue;
            case 0x0B: out += "\\v"; continue;
            case 0x0C: out += "\\f"; continue;
            case 0x0D: out += "\\r"; continue;
            case 0x1B: out += "\\e"; continue;
            case 0x85: out += "\\N"; continue;
            case 0x2028: out += "\\L"; continue;
            case 0x2029: out += "\\P"; continue;
            default: break;
        }
        if (!needs_escape(cp)) out.append(s.substr(start, i - start));
        else if (cp <= 0xFF) out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
        else out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
    }
    out += '"';
}

void append_single_quoted(std::string& out, std::string_view s) {
    out += '\'';
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
}

// A literal block whose lines stand at content_col; the indentation indicator is always 2, as
// content_col is two columns past the indentation of the collection holding the text.
void append_literal(std::string& out, std::string_view s, size_t content_col) {
    size_t trailing = 0;
    while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n') ++trailing;
    out += '|';
    if (s[0] == ' ' || s[0] == '\n') out += '2';
    if (trailing == 0) out += '-';
    else if (trailing > 1 || trailing == s.size()) out += '+';
    out += '\n';
    std::string_view body = trailing > 0 ? s.substr(0, s.size() - 1) : s;
    for (;;) {
        const size_t nl = body.find('\n');
        const std::string_view line = body.substr(0, nl);
        if (!line.empty()) {
            out.append(content_col, ' ');
            out.append(line);
        }
        out += '\n';
        if (nl == std::string_view::npos) break;
        body.remove_prefix(nl + 1);
    }
}

// A text in the style it needs. Returns true when it was written as a literal block, which ends
// with its own line break; the other styles never break a line.
bool append_text(std::string& out, std::string_view raw, size_t content_col, bool key) {
    // Most texts of a document (names, method lines) are printable ASCII: no escape, no line break
    // and nothing to repair can be in them, so only the plain-or-quoted choice is left.
    bool printable_ascii = true;
    for (char c : raw) {
        if (c < 0x20 || c > 0x7E) {
            printable_ascii = false;
            break;
        }
    }
    if (printable_ascii) {
        if (plain_safe(raw)) out.append(raw);
        else append_single_quoted(out, raw);
        return false;
    }
    std::string repaired;
    if (!unicode::is_valid_utf8(raw)) {
        repaired = unicode::to_utf8_lossy(raw);
        raw = repaired;
    }
    switch (choose_style(raw, key)) {
        case Style::plain: out.append(raw); break;
        case Style::single_quoted: append_single_quoted(out, raw); break;
        case Style::double_quoted: append_double_quoted(out, raw); break;
        case Style::literal: append_literal(out, raw, content_col); return true;
    }
    return false;
}

void append_float(std::string& out, const Json& v) {
    std::string text = v.dump();  // shortest round-trip form; "null" when not finite
    const size_t e = text.find('e');
    if (e != std::string::npos && text.find('.') == std::string::npos) text.insert(e, ".0");
    out += text;
}

class Emitter {
public:
    std::string run(const Json& doc) {
        place(doc, 0, Slot::root);
        while (!stack_.empty()) step();
        return std::move(out_);
    }

private:
    // Where a value is written: alone at the top, after "key:", or after "- " or ": " (compact).
    enum class Slot { root, after_key, compact };

    struct Frame {
        const Json* node;
        Json::const_iterator it;  // mappings
        size_t index = 0;         // lists
        size_t col;               // column of the keys or dashes
        bool first_on_line;       // the first entry continues a line already begun
    };

    // coll_col: the column of the collection holding the value (its keys or dashes); a literal
    // block's lines stand two columns past it.
    void place(const Json& v, size_t coll_col, Slot slot) {
        const Json* node = &v;
        if (node->is_binary()) node = &as_json(*node);
        if ((node->is_object() || node->is_array()) && !node->empty()) {
            const bool nested_on_next_line = slot == Slot::after_key;
            if (nested_on_next_line) out_ += '\n';
            size_t col = coll_col;
            if (slot == Slot::compact || (slot == Slot::after_key && node->is_object())) col += 2;
            if (slot == Slot::root) col = 0;
            stack_.push_back(Frame{node, node->begin(), 0, col, !nested_on_next_line});
            return;
        }
        if (slot == Slot::after_key) out_ += ' ';
        switch (node->type()) {
            case Json::value_t::object: out_ += "{}"; break;
            case Json::value_t::array: out_ += "[]"; break;
            case Json::value_t::string: {
                if (append_text(out_, node->get_ref<const std::string&>(), coll_col + 2, false)) return;
                break;
            }
            case Json::value_t::boolean: out_ += node->get<bool>() ? "true" : "false"; break;
            case Json::value_t::number_integer: out_ += fmt::format("{}", node->get<std::int64_t>()); break;
            case Json::value_t::number_unsigned: out_ += fmt::format("{}", node->get<std::uint64_t>()); break;
            case Json::value_t::number_float: append_float(out_, *node); break;
            default: out_ += "null"; break;
        }
        out_ += '\n';
    }

    void step() {
        Frame& f = stack_.back();
        const size_t col = f.col;
        if (f.node->is_array()) {
            if (f.index == f.node->size()) {
                stack_.pop_back();
                return;
            }
            const Json& item = (*f.node)[f.index++];
            begin_line(f);
            out_ += "- ";
            place(item, col, Slot::compact);
            return;
        }
        if (f.it == f.node->end()) {
            stack_.pop_back();
            return;
        }
        const auto it = f.it++;
        begin_line(f);
        const size_t key_start = out_.size();
        append_text(out_, it.key(), 0, true);
        if (out_.size() - key_start > kMaxImplicitKeyBytes) {
            out_.insert(key_start, "? ");
            out_ += '\n';
            out_.append(col, ' ');
            out_ += ": ";
            place(it.value(), col, Slot::compact);
        } else {
            out_ += ':';
            place(it.value(), col, Slot::after_key);
        }
    }

    void begin_line(Frame& f) {
        if (!f.first_on_line) out_.append(f.col, ' ');
        f.first_on_line = false;
    }

    // Binary values do not occur in documents; they are written as their JSON form would be.
    const Json& as_json(const Json& binary) {
        Json form = Json::object();
        form["bytes"] = Json(static_cast<const std::vector<std::uint8_t>&>(binary.get_binary()));
        form["subtype"] = binary.get_binary().has_subtype() ? Json(binary.get_binary().subtype()) : Json();
        return held_.emplace_back(std::move(form));
    }

    std::string out_;
    std::vector<Frame> stack_;
    std::deque<Json> held_;
};

}  // namespace

std::string emit(const Json& doc) { return Emitter().run(doc); }

}  // namespace ombrix::yaml

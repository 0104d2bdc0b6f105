/*
 * Parses XML text held in memory as a pull reader: Reader::next classifies the markup at pos_ by
 * its leading characters, returns one Event per construct as views into the text, and keeps open_
 * as a stack of start-tag names so each end tag can be matched. The first failure is stored, and
 * every later call returns it. attributes() and decode_text() are separate passes run on request
 * over an event's content, so their errors stay local to one tag or one text.
 */
#include "core/xml.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "core/unicode.hpp"

namespace ombrix::xml {

namespace {

// Only the four XML white-space characters count; other Unicode spaces are kept as content.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml(std::string_view s) {
    while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
    return s;
}

size_t line_of(std::string_view text, size_t pos) {
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

// Only `s` is uppercased, so `prefix` must already be uppercase; "<!doctype" then matches
// "<!DOCTYPE".
bool starts_with_ascii_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (a != prefix[i]) return false;
    }
    return true;
}

// The code point of a numeric character reference body ("#65", "#x41"), or nothing.
std::optional<char32_t> parse_char_ref(std::string_view body) {
    // Requiring at least two characters guarantees that digits[0] below exists.
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    std::string_view digits = body.substr(1);
    int base = 10;
    // Only a lowercase 'x' selects hex, so "#X41" fails on the 'X'.
    if (digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        // Checked after every digit, so `value` stays far below the uint32 limit; "#x110000" is
        // rejected at its last digit.
        if (value > 0x10FFFF) return std::nullopt;
    }
    // Zero and UTF-16 surrogate halves are not characters and cannot be encoded.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

}  // namespace

std::vector<Result<Attribute>> attributes(const Event& tag) {
    std::vector<Result<Attribute>> out;
    // A hash set: a generated tag may carry hundreds of thousands of attributes.
    std::unordered_set<std::string_view> seen;
    const std::string_view s = tag.content;
    size_t pos = 0;
    auto skip_space = [&] {
        while (pos < s.size() && is_xml_space(s[pos])) ++pos;
    };
    auto skip_token = [&] {
        while (pos < s.size() && !is_xml_space(s[pos])) ++pos;
    };
    while (true) {
        skip_space();
        if (pos >= s.size()) break;
        const size_t name_start = pos;
        while (pos < s.size() && !is_xml_space(s[pos]) && s[pos] != '=' && s[pos] != '"' && s[pos] != '\'') ++pos;
        const std::string_view name = s.substr(name_start, pos - name_start);
        // For content such as `="x"`, the skip drops the rest of the token up to the next white
        // space.
        if (name.empty()) {
            out.emplace_back(make_error("attribute without a name at `{}`", s.substr(name_start, 20)));
            skip_token();
            continue;
        }
        skip_space();
        if (pos >= s.size() || s[pos] != '=') {
            // A bare name: the next token is read as the next attribute.
            out.emplace_back(make_error("attribute `{}` has no value", name));
            // pos stays just after the name, so the following token is read as the next attribute.
            continue;
        }
        ++pos;
        skip_space();
        if (pos >= s.size()) {
            out.emplace_back(make_error("attribute `{}` has no value", name));
            // Nothing follows the '=', so the tag holds no further attributes.
            break;
        }
        const char quote = s[pos];
        if (quote != '"' && quote != '\'') {
            out.emplace_back(make_error("value of attribute `{}` is not quoted", name));
            skip_token();
            continue;
        }
        // Values have no escapes: the value ends at the first matching quote, and the other kind
        // of quote inside it is kept.
        const size_t close = s.find(quote, pos + 1);
        if (close == std::string_view::npos) {
            out.emplace_back(make_error("value of attribute `{}` has no closing quote", name));
            break;
        }
        const std::string_view value = s.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        // pos has already moved past the value, so a repeat is reported and skipped while the
        // first occurrence stays in the output.
        if (!seen.insert(name).second) {
            out.emplace_back(make_error("duplicate attribute `{}`", name));
            continue;
        }
        out.emplace_back(Attribute{name, value});
    }
    return out;
}

Result<std::string> decode_text(std::string_view raw) {
    std::string out;
    // No reference handled here decodes to more bytes than it is written with, so this reservation
    // is enough.
    out.reserve(raw.size());
    size_t pos = 0;
    while (pos < raw.size()) {
        const size_t amp = raw.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(pos));
            break;
        }
        out.append(raw.substr(pos, amp - pos));
        // A stray '&' takes everything up to the next ';' as its body: "a & b; c" gives the body "
        // b", an undefined reference.
        const size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos) return make_error("unterminated entity reference");
        const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
        if (body == "lt") out += '<';
        else if (body == "gt") out += '>';
        else if (body == "amp") out += '&';
        else if (body == "apos") out += '\'';
        else if (body == "quot") out += '"';
        else if (auto c = parse_char_ref(body)) unicode::append_utf8(out, *c);
        else return make_error("undefined entity reference `&{};`", body);
        pos = semi + 1;
    }
    return out;
}

Reader::Reader(std::string_view text) : text_(text) {
    // The byte-order mark is skipped only at the very start of the text.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

Error Reader::fail(std::string message) {
    failed_ = true;
    // The message is stored in error_, so every later next() returns this same error.
    error_ = Error(fmt::format("{} at line {}", message, line_of(text_, std::min(pos_, text_.size()))));
    return error_;
}

Result<Event> Reader::next() {
    if (failed_) return error_;
    while (true) {
        if (pos_ >= text_.size()) return Event{EventKind::eof, {}, {}};
        const std::string_view rest = text_.substr(pos_);
        // Text runs up to the next '<' or the end of the input; a run that is only white space is
        // consumed and the loop continues.
        if (rest[0] != '<') {
            size_t lt = rest.find('<');
            if (lt == std::string_view::npos) lt = rest.size();
            const std::string_view raw = trim_xml(rest.substr(0, lt));
            pos_ += lt;
            if (raw.empty()) continue;
            return Event{EventKind::text, {}, raw};
        }
        // Comments and CDATA are tested before the generic "<!" check, which must stay after all
        // "<!" forms.
        if (rest.substr(0, 4) == "<!--") {
            const size_t end = rest.find("-->", 4);
            if (end == std::string_view::npos) return fail("unterminated comment");
            pos_ += end + 3;
            return Event{EventKind::comment, {}, rest.substr(4, end - 4)};
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            const size_t end = rest.find("]]>", 9);
            if (end == std::string_view::npos) return fail("unterminated CDATA section");
            pos_ += end + 3;
            return Event{EventKind::cdata, {}, rest.substr(9, end - 9)};
        }
        if (starts_with_ascii_nocase(rest, "<!DOCTYPE")) {
            // The internal subset in brackets may hold '>' of its own declarations.
            int depth = 0;
            size_t i = 9;
            for (; i < rest.size(); ++i) {
                if (rest[i] == '[') ++depth;
                else if (rest[i] == ']') --depth;
                else if (rest[i] == '>' && depth <= 0) break;
            }
            if (i >= rest.size()) return fail("unterminated document type declaration");
            pos_ += i + 1;
            // The content excludes the "<!DOCTYPE" keyword and is trimmed.
            return Event{EventKind::doctype, {}, trim_xml(rest.substr(9, i - 9))};
        }
        if (rest.substr(0, 2) == "<!") return fail("unknown markup `<!`");
        if (rest.substr(0, 2) == "<?") {
            const size_t end = rest.find("?>", 2);
            if (end == std::string_view::npos) return fail("unterminated processing instruction");
            const std::string_view body = rest.substr(2, end - 2);
            size_t name_end = 0;
            while (name_end < body.size() && !is_xml_space(body[name_end])) ++name_end;
            pos_ += end + 2;
            const std::string_view target = body.substr(0, name_end);
            // Only the exact target "xml" is a declaration; the content keeps the target at its
            // front.
            return Event{target == "xml" ? EventKind::declaration : EventKind::processing_instruction,
                         target, body};
        }
        if (rest.substr(0, 2) == "</") {
            const size_t end = rest.find('>', 2);
            if (end == std::string_view::npos) return fail("unterminated end tag");
            std::string_view name = rest.substr(2, end - 2);
            while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
            // On these errors pos_ does not move, which is fine because failed_ makes the error
            // stick.
            if (open_.empty()) return fail(fmt::format("end tag `</{}>` closes no open element", name));
            if (open_.back() != name)
                return fail(fmt::format("end tag `</{}>` does not match the open element `<{}>`", name, open_.back()));
            open_.pop_back();
            pos_ += end + 1;
            return Event{EventKind::end, name, {}};
        }
        // A start or empty-element tag: it ends at the first '>' outside quoted values.
        char quote = 0;
        size_t end = 1;
        for (; end < rest.size(); ++end) {
            const char c = rest[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= rest.size()) return fail("unterminated tag");
        std::string_view inner = rest.substr(1, end - 1);
        // A trailing '/' marks an empty element: "<a/>" gives inner "a/" and then the name "a".
        const bool empty = !inner.empty() && inner.back() == '/';
        if (empty) inner.remove_suffix(1);
        size_t name_end = 0;
        while (name_end < inner.size() && !is_xml_space(inner[name_end])) ++name_end;
        const std::string_view name = inner.substr(0, name_end);
        if (name.empty()) return fail("tag without a name");
        pos_ += end + 1;
        // Empty elements are never pushed, so no end tag is expected for them.
        if (empty) return Event{EventKind::empty, name, inner.substr(name_end)};
        // The stack holds views into text_; names still open at the end of the text are not an
        // error.
        open_.push_back(name);
        return Event{EventKind::start, name, inner.substr(name_end)};
    }
}

}  // namespace ombrix::xml

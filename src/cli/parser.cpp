/*
 * Parses an argument vector against a declared Command tree and renders the help, usage and error
 * texts for it. parse first copies the tree through prepare, which adds --help, --version and a
 * `help` subcommand, then walks it one Level at a time. Each Level consumes tokens until it meets
 * a subcommand name or the end of argv. It yields the next subcommand, a ParseExit (help or
 * version on stdout with status 0, or an error on stderr with status 2), or, for the last level,
 * its Matches through finish. Errors are assembled as ErrorText and laid out by render, with
 * "similar" tips ranked by jaro.
 */
#include "cli/parser.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "core/unicode.hpp"

namespace ombrix::cli {

// --- declarations ---

char Arg::short_name() const {
    // Only the built-in help and version arguments have short forms; every other argument returns
    // 0, so short_args knows no other letter.
    if (form == ArgForm::help) return 'h';
    if (form == ArgForm::version) return 'V';
    return 0;
}

// Positionals have no long form; otherwise the id with '_' turned into '-', e.g. "max_depth" gives
// "max-depth".
std::string Arg::long_name() const {
    if (is_positional()) return {};
    std::string out = id;
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// The override wins; otherwise the id with ASCII letters upper-cased, e.g. "max_depth" gives
// "MAX_DEPTH".
std::string Arg::value_name() const {
    if (!value_name_override.empty()) return value_name_override;
    std::string out = id;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Positionals show as "<NAME>" when treated as required and "[NAME]" otherwise, with "..." for a
// list; options show "--long" plus " <NAME>" when they take a value.
std::string Arg::usage_form(bool as_required) const {
    if (is_positional()) {
        std::string out = as_required ? "<" + value_name() + ">" : "[" + value_name() + "]";
        if (form == ArgForm::positional_list) out += "...";
        return out;
    }
    std::string out = "--" + long_name();
    if (takes_value()) out += " <" + value_name() + ">";
    return out;
}

// Uses the argument's own required(); usage lines call usage_form directly to force the required
// form.
std::string Arg::display() const { return usage_form(required()); }

namespace {
// Only id, form and kind are set; every other field keeps its default.
Arg make_arg(std::string id, ArgForm form, ValueKind kind) {
    Arg a;
    a.id = std::move(id);
    a.form = form;
    a.kind = kind;
    return a;
}
}  // namespace

Arg positional(std::string id, ValueKind kind) { return make_arg(std::move(id), ArgForm::positional, kind); }
Arg positional_list(std::string id, ValueKind kind) {
    return make_arg(std::move(id), ArgForm::positional_list, kind);
}
Arg option(std::string id, ValueKind kind) { return make_arg(std::move(id), ArgForm::option, kind); }
Arg repeatable_option(std::string id, ValueKind kind) {
    return make_arg(std::move(id), ArgForm::option_list, kind);
}
Arg flag(std::string id) { return make_arg(std::move(id), ArgForm::flag, ValueKind::boolean); }

// Exact, case-sensitive name match; the first match in declaration order wins.
const Command* Command::find_subcommand(std::string_view n) const {
    for (const auto& sc : subcommands)
        if (sc.name == n) return &sc;
    return nullptr;
}

// --- matches ---

namespace detail {
// The cases follow the alternative order of Value; any index past 4 is reported as "bool".
const char* value_type_name(const Value& v) {
    switch (v.index()) {
        case 0: return "path";
        case 1: return "string";
        case 2: return "u32";
        case 3: return "usize";
        case 4: return "a value set";
        default: return "bool";
    }
}
}  // namespace detail

// Reached only when code asks for an id the command never declared; it prints and aborts rather
// than returning.
void Matches::mismatch(const std::string& id, const std::string& description) {
    std::fputs(fmt::format("Mismatch between definition and access of `{}`. {}\n", id, description).c_str(), stderr);
    std::abort();
}

// The id must be among the declared ones or the process aborts. A declared id with nothing stored
// yields an empty vector. Values are moved out and erased, so a second take of the same id also
// yields an empty vector.
std::vector<Value> Matches::take(const std::string& id) {
    if (std::find(declared.begin(), declared.end(), id) == declared.end())
        mismatch(id,
                 "Unknown argument or group id.  Make sure you are using the argument id and not the short or "
                 "long flags");
    auto it = values.find(id);
    if (it == values.end()) return {};
    std::vector<Value> out = std::move(it->second);
    values.erase(it);
    return out;
}

// --- similarity ---

namespace {
// Decodes after a lossy conversion, so the bytes are valid UTF-8; the lead byte gives the sequence
// length, and the inner bound stops at the end of a truncated sequence.
std::vector<char32_t> code_points(std::string_view text) {
    const std::string valid = unicode::to_utf8_lossy(text);
    std::vector<char32_t> out;
    for (size_t i = 0; i < valid.size();) {
        const auto b = static_cast<unsigned char>(valid[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len && i + k < valid.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}
}  // namespace

// Jaro similarity in 0..1 over code points. The match window is max(length)/2 - 1, floored at 0,
// so lengths 6 and 6 give a window of 2. Each character of a takes the first unmatched equal
// character of b within the window.
double jaro(std::string_view a_text, std::string_view b_text) {
    const auto a = code_points(a_text);
    const auto b = code_points(b_text);
    // Two empty texts count as identical; exactly one empty counts as wholly dissimilar.
    if (a.empty() && b.empty()) return 1.0;
    if (a.empty() || b.empty()) return 0.0;
    size_t range = std::max(a.size(), b.size()) / 2;
    range = range > 0 ? range - 1 : 0;
    std::vector<bool> a_flag(a.size()), b_flag(b.size());
    size_t matches = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t lo = i > range ? i - range : 0;
        const size_t hi = std::min(b.size(), i + range + 1);
        for (size_t j = lo; j < hi; ++j) {
            if (!b_flag[j] && a[i] == b[j]) {
                a_flag[i] = b_flag[j] = true;
                ++matches;
                break;
            }
        }
    }
    // No matches give 0, which also keeps the division by m below from dividing by zero.
    if (matches == 0) return 0.0;
    size_t transpositions = 0;
    size_t j = 0;
    // Walks the matched characters of a and b in order side by side; both sides have the same
    // count, so j stays in range. Each position where they differ is half a transposition.
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a_flag[i]) continue;
        while (!b_flag[j]) ++j;
        if (a[i] != b[j]) ++transpositions;
        ++j;
    }
    transpositions /= 2;
    const double m = static_cast<double>(matches);
    // The mean of three ratios. Example: "martha" and "marhta" give 6 matches and 2 differing
    // positions, so 1 transposition; (6/6 + 6/6 + 5/6) / 3 is about 0.944.
    return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) +
            (m - static_cast<double>(transpositions)) / m) /
           3.0;
}

namespace {

// --- numbers, read the way the value types of the original command line read them ---

enum class IntError { empty, invalid_digit, too_large, too_small };

// Cause texts appended to a number's validation error.
const char* int_error_text(IntError e) {
    switch (e) {
        case IntError::empty: return "cannot parse integer from empty string";
        case IntError::invalid_digit: return "invalid digit found in string";
        case IntError::too_large: return "number too large to fit in target type";
        case IntError::too_small: return "number too small to fit in target type";
    }
    return "";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Signed 64-bit decimal with one optional sign. Digits are checked one by one, each for being a
// digit before its overflow, so "99999999999999999999x" reports the overflow.
std::variant<int64_t, IntError> parse_i64(std::string_view s) {
    if (s.empty()) return IntError::empty;
    bool negative = false;
    size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        // A sign with no digits after it counts as an invalid digit, not as empty.
        if (s.size() == 1) return IntError::invalid_digit;
        negative = s[0] == '-';
        i = 1;
    }
    int64_t r = 0;
    for (; i < s.size(); ++i) {
        int64_t mul = 0;
        const bool mul_overflow = __builtin_mul_overflow(r, int64_t{10}, &mul);
        if (!is_digit(s[i])) return IntError::invalid_digit;
        if (mul_overflow) return negative ? IntError::too_small : IntError::too_large;
        const int64_t d = s[i] - '0';
        // Negative values are built by subtracting each digit, so "-9223372036854775808" reaches
        // INT64_MIN without overflowing on the way.
        if (negative ? __builtin_sub_overflow(mul, d, &r) : __builtin_add_overflow(mul, d, &r))
            return negative ? IntError::too_small : IntError::too_large;
    }
    return r;
}

// Unsigned 64-bit decimal with one optional "+"; a "-" is no sign here.
std::variant<uint64_t, IntError> parse_u64(std::string_view s) {
    if (s.empty()) return IntError::empty;
    size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        if (s.size() == 1) return IntError::invalid_digit;
        // A leading '-' leaves i at 0, so it reaches the digit check and "-5" reports an invalid
        // digit.
        if (s[0] == '+') i = 1;
    }
    uint64_t r = 0;
    for (; i < s.size(); ++i) {
        uint64_t mul = 0;
        const bool mul_overflow = __builtin_mul_overflow(r, uint64_t{10}, &mul);
        if (!is_digit(s[i])) return IntError::invalid_digit;
        if (mul_overflow) return IntError::too_large;
        // E.g. "18446744073709551616": the product 18446744073709551610 still fits, adding 6
        // overflows, so it is too large.
        if (__builtin_add_overflow(mul, static_cast<uint64_t>(s[i] - '0'), &r)) return IntError::too_large;
    }
    return r;
}

// --- error texts ---

constexpr const char* kRequiredSubcommandName = "COMMAND";

// The pieces of one parser error, laid out by render; empty pieces are omitted.
struct ErrorText {
    std::string body;
    std::vector<std::string> similar_subcommands;
    std::string similar_argument;
    std::string similar_value;
    std::vector<std::string> tips;
    std::string usage;  // without "Usage: "; empty when the error shows none
};

// E.g. {"scan", "graph"} gives "'scan', 'graph'".
std::string quoted_list(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += "'" + items[i] + "'";
    }
    return out;
}

// Layout: "error: " and the body, then the similar-name suggestions, each on its own line with one
// blank line before the first, then the plain tips, the usage line and the fixed help hint.
std::string render(const ErrorText& e) {
    std::string s = "error: " + e.body;
    bool suggested = false;
    auto start_suggestion = [&] {
        s += "\n";
        if (!suggested) s += "\n";
        suggested = true;
    };
    if (!e.similar_subcommands.empty()) {
        start_suggestion();
        s += e.similar_subcommands.size() == 1 ? "  tip: a similar subcommand exists: "
                                               : "  tip: some similar subcommands exist: ";
        s += quoted_list(e.similar_subcommands);
    }
    if (!e.similar_argument.empty()) {
        start_suggestion();
        s += "  tip: a similar argument exists: '" + e.similar_argument + "'";
    }
    if (!e.similar_value.empty()) {
        start_suggestion();
        s += "  tip: a similar value exists: '" + e.similar_value + "'";
    }
    if (!e.tips.empty()) {
        // Plain tips get a blank line of their own only when no suggestion already opened one.
        if (!suggested) s += "\n";
        for (const auto& t : e.tips) s += "\n  tip: " + t;
    }
    if (!e.usage.empty()) s += "\n\nUsage: " + e.usage;
    s += "\n\nFor more information, try '--help'.\n";
    return s;
}

// Candidates whose similarity to `text` is above 0.7, least similar first. Letter case is
// ignored, so a value typed in capitals still finds its word.
std::vector<std::string> did_you_mean(std::string_view text, const std::vector<std::string>& candidates) {
    // ASCII-only lower-casing; other letters compare as they are.
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    const std::string t = lower(text);
    std::vector<std::pair<double, std::string>> scored;
    for (const auto& c : candidates) {
        const double score = jaro(t, lower(c));
        // The threshold is strict, so a score of exactly 0.7 is dropped.
        if (score > 0.7) scored.emplace_back(score, c);
    }
    // Ascending and stable, so callers take back() for the best match; among equal scores, back()
    // is the last of them in candidate order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (auto& [score, c] : scored) out.push_back(std::move(c));
    return out;
}

std::string lossy(std::string_view s) { return unicode::to_utf8_lossy(s); }

// A bare "-" and "--" do not count; "-1" does, so a negative number is treated like an option.
bool looks_like_flag(const std::string& t) { return t.size() >= 2 && t[0] == '-' && t != "--"; }

// --- the prepared command tree: built-in help, version and `help` subcommand added ---

Command help_subcommand() {
    // The `help` subcommand has no -h of its own, and its list of names shows as COMMAND.
    Command c("help", "Print this message or the help of the given subcommand(s)");
    c.help_flag = false;
    Arg a = positional_list("subcommand", ValueKind::string);
    a.value_name_override = kRequiredSubcommandName;
    a.help = "Print help for the subcommand(s)";
    c.args.push_back(std::move(a));
    return c;
}

// Works on a copy, depth first through an explicit stack. Every command with help_flag gets
// --help; only the first one handled, the root, gets --version, and only when a version is set.
// The help subcommand is appended before any pointers into the vector are taken, so no
// reallocation can leave them dangling.
Command prepare(const Command& root) {
    Command out = root;
    std::vector<Command*> work{&out};
    bool is_root = true;
    while (!work.empty()) {
        Command* c = work.back();
        work.pop_back();
        // Added after the declared arguments, so --help (and --version) list last under Options.
        if (c->help_flag) {
            Arg h = make_arg("help", ArgForm::help, ValueKind::boolean);
            h.help = "Print help";
            c->args.push_back(std::move(h));
        }
        if (is_root && !c->version.empty()) {
            Arg v = make_arg("version", ArgForm::version, ValueKind::boolean);
            v.help = "Print version";
            c->args.push_back(std::move(v));
        }
        is_root = false;
        if (!c->subcommands.empty()) {
            c->subcommands.push_back(help_subcommand());
            for (auto& sc : c->subcommands) work.push_back(&sc);
        }
    }
    return out;
}

// Declaration order, which is the order in which bare tokens fill them.
std::vector<const Arg*> positionals_of(const Command& cmd) {
    std::vector<const Arg*> out;
    for (const auto& a : cmd.args)
        if (a.is_positional()) out.push_back(&a);
    return out;
}

// True when any option or flag other than the built-in help and version exists.
bool needs_options_tag(const Command& cmd) {
    for (const auto& a : cmd.args)
        if (!a.is_positional() && a.form != ArgForm::help && a.form != ArgForm::version) return true;
    return false;
}

// The usage line. With no arguments used it is the full form (with "[OPTIONS]"); otherwise it
// names the used options and shows the used and required positionals as required.
std::string usage(const Command& cmd, const std::string& bin, const std::vector<const Arg*>& used) {
    std::string s = bin;
    if (used.empty() && needs_options_tag(cmd)) s += " [OPTIONS]";
    std::vector<std::string> opts;
    for (const Arg* a : used) {
        if (a->is_positional()) continue;
        std::string f = a->usage_form(true);
        // An option used twice appears once, at its first use.
        if (std::find(opts.begin(), opts.end(), f) == opts.end()) opts.push_back(std::move(f));
    }
    for (const auto& o : opts) s.append(" ").append(o);
    for (const Arg* p : positionals_of(cmd)) {
        // A positional that was used is shown as required even if it is optional.
        const bool as_required = p->required() || std::find(used.begin(), used.end(), p) != used.end();
        s.append(" ").append(p->usage_form(as_required));
    }
    // Any command with subcommands ends its usage with " <COMMAND>".
    if (!cmd.subcommands.empty()) s += std::string(" <") + kRequiredSubcommandName + ">";
    return s;
}

// The default is shown only for arguments that take a value, quoted when it holds whitespace ("a
// b" gives [default: "a b"]); the possible values follow in set order.
std::string spec_values(const Arg& a) {
    std::vector<std::string> parts;
    if (a.takes_value() && a.default_text) {
        const bool spaced = a.default_text->find_first_of(" \t\n") != std::string::npos;
        parts.push_back("[default: " + (spaced ? "\"" + *a.default_text + "\"" : *a.default_text) + "]");
    }
    if (a.value_set) {
        std::string list;
        for (size_t i = 0; i < a.value_set->size(); ++i) {
            if (i) list += ", ";
            list += (*a.value_set)[i];
        }
        parts.push_back("[possible values: " + list + "]");
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += " ";
        out += parts[i];
    }
    return out;
}

std::string help_column(const std::string& help, const std::string& spec) {
    if (spec.empty()) return help;
    if (help.empty()) return spec;
    return help + " " + spec;
}

// Each row's width is its display text plus 4 for options, which covers the "-h, " or four spaces
// in front. The help column starts two spaces past the widest row, e.g. widths 6 and 15 put every
// help text at column 17 after the indent.
std::string render_args(const std::vector<const Arg*>& args) {
    size_t longest = 2;
    auto width = [](const Arg* a) { return a->display().size() + (a->is_positional() ? 0 : 4); };
    for (const Arg* a : args) longest = std::max(longest, width(a));
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        const Arg* a = args[i];
        if (i) out += "\n";
        out += "  ";
        if (a->short_name())
            out += fmt::format("-{}, ", a->short_name());
        else if (!a->is_positional())
            out += "    ";
        out += a->display();
        // Never negative: longest is at least every row's width.
        out += std::string(longest + 2 - width(a), ' ');
        out += help_column(a->help, spec_values(*a));
    }
    return out;
}

// Sections go in the order Commands, Arguments, Options, with a blank line between them, after the
// about text and the full usage line.
std::string render_help(const Command& cmd, const std::string& bin) {
    std::string out;
    if (!cmd.about.empty()) out += cmd.about + "\n";
    out += "\nUsage: " + usage(cmd, bin, {}) + "\n\n";
    bool first = true;
    auto section = [&](const char* heading, const std::string& body) {
        if (!first) out += "\n\n";
        first = false;
        out += heading;
        out += ":\n";
        out += body;
    };
    if (!cmd.subcommands.empty()) {
        size_t longest = 2;
        for (const auto& sc : cmd.subcommands) longest = std::max(longest, sc.name.size());
        std::string body;
        for (size_t i = 0; i < cmd.subcommands.size(); ++i) {
            const auto& sc = cmd.subcommands[i];
            if (i) body += "\n";
            // Names are padded to the longest name plus two, so the descriptions line up.
            body += "  " + sc.name + std::string(longest + 2 - sc.name.size(), ' ') + sc.about;
        }
        section("Commands", body);
    }
    std::vector<const Arg*> pos, opts;
    for (const auto& a : cmd.args) (a.is_positional() ? pos : opts).push_back(&a);
    if (!pos.empty()) section("Arguments", render_args(pos));
    if (!opts.empty()) section("Options", render_args(opts));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    // The loop above stripped trailing blanks and newlines, so the text ends in exactly one
    // newline.
    out += "\n";
    return out;
}

// Every parser error goes to stderr with status 2.
ParseExit fail(const ErrorText& e) { return ParseExit{render(e), false, 2}; }

std::vector<std::string> possible_values(const Arg& a) {
    std::vector<std::string> out;
    if (a.value_set)
        for (auto v : *a.value_set) out.emplace_back(v);
    return out;
}

// "invalid value" and, for an empty value, "a value is required".
ErrorText invalid_value(const Arg& a, const std::string& bad) {
    // An empty value gets the "a value is required" wording instead of "invalid value"; a value
    // set also lists its choices.
    ErrorText e;
    e.body = bad.empty() ? fmt::format("a value is required for '{}' but none was supplied", a.display())
                         : fmt::format("invalid value '{}' for '{}'", bad, a.display());
    const auto values = possible_values(a);
    if (!values.empty()) {
        e.body += "\n  [possible values: ";
        for (size_t i = 0; i < values.size(); ++i) e.body += (i ? ", " : "") + values[i];
        e.body += "]";
        if (!bad.empty()) {
            auto similar = did_you_mean(bad, values);
            // Only the closest choice is suggested.
            if (!similar.empty()) e.similar_value = similar.back();
        }
    }
    return e;
}

// Used for number errors: the shown value, the argument, then the cause text.
ErrorText value_validation(const Arg& a, const std::string& shown, const std::string& cause) {
    ErrorText e;
    e.body = fmt::format("invalid value '{}' for '{}': {}", shown, a.display(), cause);
    return e;
}

// One level of the command tree being parsed.
class Level {
public:
    // cmd_ is a reference into the prepared tree that parse holds, so a Level must not outlive
    // that call.
    Level(const Command& cmd, std::string bin) : cmd_(cmd), bin_(std::move(bin)), positionals_(positionals_of(cmd)) {}

    const Command& cmd() const { return cmd_; }
    const std::string& bin() const { return bin_; }

    // Parses argv from `i`. Returns the chosen subcommand (i then points after its name), or
    // nullptr when this level consumed everything; an exit ends the process.
    std::variant<const Command*, ParseExit> run(const std::vector<std::string>& argv, size_t& i);

    // Rvalue-qualified because it moves the collected values out.
    Matches finish() &&;

private:
    std::optional<ParseExit> complete(const Arg& a, const std::string& raw);
    std::optional<ParseExit> set_flag(const Arg& a);
    std::optional<ParseExit> long_arg(const std::string& t, const std::vector<std::string>& argv, size_t i);
    std::optional<ParseExit> short_args(const std::string& t);
    std::optional<ParseExit> positional_value(const std::string& t);
    ParseExit help_exit() const { return ParseExit{render_help(cmd_, bin_), true, 0}; }
    ParseExit version_exit() const { return ParseExit{cmd_.name + " " + cmd_.version + "\n", true, 0}; }
    ParseExit match_arg_error(const std::string& t) const;
    ParseExit unknown_long(const std::string& name, const std::vector<std::string>& argv, size_t i);
    std::string full_usage() const { return usage(cmd_, bin_, {}); }
    // A value error names no usage of its own; every parser error shows one.
    ParseExit fail_with_usage(ErrorText e) const {
        if (e.usage.empty()) e.usage = full_usage();
        return fail(e);
    }
    // Keeps first-use order without duplicates, for usage lines in errors.
    void mark_used(const Arg* a) {
        if (std::find(used_.begin(), used_.end(), a) == used_.end()) used_.push_back(a);
    }
    std::variant<Value, ErrorText> parse_value(const Arg& a, const std::string& raw) const;

    const Command& cmd_;
    std::string bin_;
    std::vector<const Arg*> positionals_;
    // Index of the next positional to fill; a positional list never advances it, so it takes every
    // later bare token.
    size_t next_positional_ = 0;
    // The option whose value is expected from the next token.
    const Arg* pending_ = nullptr;
    // Set after "--": every later token is a positional value.
    bool trailing_ = false;
    std::vector<const Arg*> used_;
    std::map<std::string, std::vector<Value>> values_;
};

// Turns raw text into a Value by the argument's kind. Paths accept any bytes except the empty
// text; strings and numbers need valid UTF-8. A u32 is read as a signed 64-bit number and then
// range-checked, so "-1" reports "-1 is not in 0..=4294967295". A value-set choice must match
// exactly, case included. A boolean is always true.
std::variant<Value, ErrorText> Level::parse_value(const Arg& a, const std::string& raw) const {
    auto invalid_utf8 = [&] {
        ErrorText e;
        e.body = "invalid UTF-8 was detected in one or more arguments";
        e.usage = full_usage();
        return e;
    };
    switch (a.kind) {
        case ValueKind::path:
            if (raw.empty()) return invalid_value(a, raw);
            return Value{std::filesystem::path(raw)};
        case ValueKind::string:
            if (!unicode::is_valid_utf8(raw)) return invalid_utf8();
            return Value{raw};
        case ValueKind::u32: {
            if (!unicode::is_valid_utf8(raw)) return invalid_utf8();
            auto r = parse_i64(raw);
            if (auto* err = std::get_if<IntError>(&r)) return value_validation(a, raw, int_error_text(*err));
            const int64_t v = std::get<int64_t>(r);
            if (v < 0 || v > int64_t{UINT32_MAX})
                return value_validation(a, std::to_string(v), fmt::format("{} is not in 0..={}", v, UINT32_MAX));
            return Value{static_cast<uint32_t>(v)};
        }
        case ValueKind::usize: {
            if (!unicode::is_valid_utf8(raw)) return invalid_utf8();
            auto r = parse_u64(raw);
            if (auto* err = std::get_if<IntError>(&r)) return value_validation(a, raw, int_error_text(*err));
            return Value{std::get<uint64_t>(r)};
        }
        case ValueKind::value_set: {
            if (!unicode::is_valid_utf8(raw)) return invalid_value(a, lossy(raw));
            for (size_t k = 0; k < a.value_set->size(); ++k)
                if ((*a.value_set)[k] == raw) return Value{SetChoice{a.value_set, k}};
            return invalid_value(a, raw);
        }
        case ValueKind::boolean:
            break;
    }
    return Value{true};
}

// An option has its value: refuse a repeat, then read the value.
std::optional<ParseExit> Level::complete(const Arg& a, const std::string& raw) {
    // At this point values_ holds only what the line gave, since defaults are added later in
    // finish, so a default never counts as a repeat.
    if (!a.repeatable() && values_.count(a.id)) {
        ErrorText e;
        e.body = fmt::format("the argument '{}' cannot be used multiple times", a.display());
        e.usage = full_usage();
        return fail(e);
    }
    auto v = parse_value(a, raw);
    if (auto* err = std::get_if<ErrorText>(&v)) return fail_with_usage(std::move(*err));
    mark_used(&a);
    // Values of a repeatable option accumulate in the order given.
    values_[a.id].push_back(std::move(std::get<Value>(v)));
    return std::nullopt;
}

// Flags carry no value; a second use is refused whether or not the flag is repeatable.
std::optional<ParseExit> Level::set_flag(const Arg& a) {
    if (values_.count(a.id)) {
        ErrorText e;
        e.body = fmt::format("the argument '{}' cannot be used multiple times", a.display());
        e.usage = full_usage();
        return fail(e);
    }
    mark_used(&a);
    values_[a.id].push_back(Value{true});
    return std::nullopt;
}

// Suggests the closest long name at this level and adds that argument to the error's usage line.
// With no close name, it looks for the option among the subcommands named later on the line.
ParseExit Level::unknown_long(const std::string& name, const std::vector<std::string>& argv, size_t i) {
    std::vector<std::string> longs;
    for (const auto& a : cmd_.args)
        if (!a.is_positional()) longs.push_back(a.long_name());
    ErrorText e;
    e.body = fmt::format("unexpected argument '--{}' found", name);
    auto similar = did_you_mean(name, longs);
    std::vector<const Arg*> used = used_;
    if (!similar.empty()) {
        e.similar_argument = "--" + similar.back();
        for (const auto& a : cmd_.args)
            if (a.long_name() == similar.back() && std::find(used.begin(), used.end(), &a) == used.end())
                used.push_back(&a);
    } else {
        // An option of a subcommand named later on the line, given before that subcommand: the
        // subcommand named first wins.
        size_t best = argv.size();
        for (const auto& sc : cmd_.subcommands) {
            std::vector<std::string> sc_longs;
            for (const auto& a : sc.args)
                if (!a.is_positional()) sc_longs.push_back(a.long_name());
            auto sc_similar = did_you_mean(name, sc_longs);
            if (sc_similar.empty()) continue;
            // Searches only after the current token, so only subcommands still to come count; best
            // keeps the earliest position found.
            const auto at = std::find(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end(), sc.name);
            const auto pos = static_cast<size_t>(at - argv.begin());
            if (at == argv.end() || pos >= best) continue;
            best = pos;
            e.tips.assign(1, fmt::format("'{} --{}' exists", sc.name, sc_similar.back()));
        }
        // The "-- --name" tip is offered only before "--" and only when this command has
        // positionals to receive it.
        if (e.tips.empty() && !trailing_ && !positionals_.empty())
            e.tips.push_back(fmt::format("to pass '--{}' as a value, use '-- --{}'", name, name));
    }
    e.usage = usage(cmd_, bin_, used);
    return fail(e);
}

// "--name=value" splits at the first '=', so "--a=b=c" carries the value "b=c". Without '=', a
// value-taking option waits in pending_ for the next token.
std::optional<ParseExit> Level::long_arg(const std::string& t, const std::vector<std::string>& argv, size_t i) {
    const std::string body = t.substr(2);
    const size_t eq = body.find('=');
    const std::string name = body.substr(0, eq);
    std::optional<std::string> attached;
    if (eq != std::string::npos) attached = body.substr(eq + 1);
    // Reached for "--=x", whose name is empty.
    if (name.empty()) {
        ErrorText e;
        e.body = fmt::format("unexpected argument '{}' found", lossy(t));
        e.usage = full_usage();
        return fail(e);
    }
    if (!unicode::is_valid_utf8(name)) return unknown_long(lossy(name), argv, i);
    const Arg* found = nullptr;
    for (const auto& a : cmd_.args)
        if (!a.is_positional() && a.long_name() == name) found = &a;
    if (!found) return unknown_long(name, argv, i);
    if (!found->takes_value()) {
        if (attached) {
            ErrorText e;
            e.body = fmt::format("unexpected value '{}' for '{}' found; no more were expected", lossy(*attached),
                                 found->display());
            std::vector<const Arg*> used = used_;
            if (std::find(used.begin(), used.end(), found) == used.end()) used.push_back(found);
            e.usage = usage(cmd_, bin_, used);
            return fail(e);
        }
        if (found->form == ArgForm::help) return help_exit();
        if (found->form == ArgForm::version) return version_exit();
        return set_flag(*found);
    }
    // An attached value is used even when empty, e.g. "--depth=".
    if (attached) return complete(*found, *attached);
    pending_ = found;
    return std::nullopt;
}

// Only the first character after '-' is examined: -h or -V exits at once, and anything else is an
// error. So "-hx" prints help while "-xh" fails on 'x'.
std::optional<ParseExit> Level::short_args(const std::string& t) {
    for (size_t k = 1; k < t.size();) {
        const auto b = static_cast<unsigned char>(t[k]);
        // The length comes from the lead byte, so a multi-byte character is shown whole.
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        const std::string c = t.substr(k, len);
        const Arg* found = nullptr;
        if (c.size() == 1)
            for (const auto& a : cmd_.args)
                if (a.short_name() == c[0]) found = &a;
        if (found && found->form == ArgForm::help) return help_exit();
        if (found && found->form == ArgForm::version) return version_exit();
        // The first character that is no known short flag ends the parse; a byte that is not
        // UTF-8 takes the rest of the argument with it.
        const std::string shown = unicode::is_valid_utf8(c) ? c : lossy(t.substr(k));
        ErrorText e;
        e.body = fmt::format("unexpected argument '-{}' found", shown);
        if (!trailing_ && !positionals_.empty())
            e.tips.push_back(fmt::format("to pass '-{}' as a value, use '-- -{}'", shown, shown));
        e.usage = full_usage();
        return fail(e);
    }
    return std::nullopt;
}

// A bare token with no positional left to take it. After "--", a subcommand name gets a tip to
// drop the "--". A name close to a subcommand is reported as an unrecognized subcommand with
// suggestions, and so is any token at a command that has subcommands but no positionals. Otherwise
// it is an unexpected argument.
ParseExit Level::match_arg_error(const std::string& t) const {
    const std::string shown = lossy(t);
    if (trailing_ && cmd_.find_subcommand(t)) {
        ErrorText e;
        e.body = "unexpected argument '--' found";
        e.tips.push_back(fmt::format("subcommand '{}' exists; to use it, remove the '--' before it", shown));
        e.usage = full_usage();
        return fail(e);
    }
    const bool trailing_tip = !trailing_ && !positionals_.empty() && looks_like_flag(t);
    std::vector<std::string> names;
    for (const auto& sc : cmd_.subcommands) names.push_back(sc.name);
    ErrorText e;
    e.usage = full_usage();
    auto similar = did_you_mean(shown, names);
    if (!similar.empty()) {
        e.body = fmt::format("unrecognized subcommand '{}'", shown);
        e.similar_subcommands = std::move(similar);
        if (trailing_tip)
            e.tips.push_back(fmt::format("to pass '{}' as a value, use '{} -- {}'", shown, bin_, shown));
        return fail(e);
    }
    if (!cmd_.subcommands.empty() && positionals_.empty()) {
        e.body = fmt::format("unrecognized subcommand '{}'", shown);
        return fail(e);
    }
    e.body = fmt::format("unexpected argument '{}' found", shown);
    if (trailing_tip) e.tips.push_back(fmt::format("to pass '{}' as a value, use '-- {}'", shown, shown));
    return fail(e);
}

std::optional<ParseExit> Level::positional_value(const std::string& t) {
    if (next_positional_ >= positionals_.size()) return match_arg_error(t);
    const Arg& a = *positionals_[next_positional_];
    // Only single positionals move the cursor; a list keeps receiving.
    if (a.form == ArgForm::positional) ++next_positional_;
    return complete(a, t);
}

// Consumes tokens from i until a subcommand name, an exit, or the end. Subcommand names, options
// and "--" are recognised only before "--" and only when no value is pending, so in "--out help"
// the word "help" becomes the value of --out.
std::variant<const Command*, ParseExit> Level::run(const std::vector<std::string>& argv, size_t& i) {
    while (i < argv.size()) {
        const std::string& t = argv[i++];
        if (pending_) {
            // "--" right after an option is consumed; the token after it becomes the value even if
            // it looks like an option.
            if (!trailing_ && t == "--") {
                trailing_ = true;
                continue;
            }
            // A following argument that looks like an option is never taken as the value, even
            // "-1": the option is missing its value.
            if (!trailing_ && looks_like_flag(t)) return fail_with_usage(invalid_value(*pending_, ""));
            const Arg* a = std::exchange(pending_, nullptr);
            if (auto exit = complete(*a, t)) return *exit;
            continue;
        }
        if (!trailing_) {
            // A subcommand name wins over filling a positional.
            if (const Command* sc = cmd_.find_subcommand(t)) return sc;
            if (t == "--") {
                trailing_ = true;
                continue;
            }
            if (t.size() > 2 && t.compare(0, 2, "--") == 0) {
                if (auto exit = long_arg(t, argv, i)) return *exit;
                continue;
            }
            if (looks_like_flag(t)) {
                if (auto exit = short_args(t)) return *exit;
                continue;
            }
        }
        if (auto exit = positional_value(t)) return *exit;
    }
    // The line ended while an option still waited for its value.
    if (pending_) return fail_with_usage(invalid_value(*pending_, ""));
    // A command with subcommands given none: its help goes to stderr with status 2.
    if (!cmd_.subcommands.empty()) return ParseExit{render_help(cmd_, bin_), false, 2};
    std::vector<const Arg*> missing;
    for (const Arg* p : positionals_)
        if (p->required() && !values_.count(p->id)) missing.push_back(p);
    if (!missing.empty()) {
        ErrorText e;
        e.body = "the following required arguments were not provided:";
        for (const Arg* p : missing) e.body += "\n  " + p->usage_form(true);
        std::vector<const Arg*> used = used_;
        used.insert(used.end(), missing.begin(), missing.end());
        e.usage = usage(cmd_, bin_, used);
        return fail(e);
    }
    // nullptr tells parse that this level ended the line.
    return static_cast<const Command*>(nullptr);
}

// Records every declared id except help and version, so take accepts them. Missing arguments get
// their default text parsed; a default that fails to parse leaves the argument absent. Missing
// flags get false. Options without a default stay absent, so take returns an empty vector for
// them.
Matches Level::finish() && {
    Matches m;
    m.subcommand = cmd_.name;
    for (const auto& a : cmd_.args) {
        if (a.form == ArgForm::help || a.form == ArgForm::version) continue;
        m.declared.push_back(a.id);
        if (values_.count(a.id)) continue;
        if (a.default_text) {
            auto v = parse_value(a, *a.default_text);
            if (auto* ok = std::get_if<Value>(&v)) values_[a.id].push_back(std::move(*ok));
        } else if (a.form == ArgForm::flag) {
            values_[a.id].push_back(Value{false});
        }
    }
    m.values = std::move(values_);
    return m;
}

// The last path component of argv[0] after trailing slashes are stripped, e.g. "/usr/bin/ombrix/"
// gives "ombrix". An empty name, ".", "..", a bare "/" or invalid UTF-8 falls back to the root's
// name.
std::string program_name(const std::vector<std::string>& argv, const std::string& fallback) {
    if (argv.empty()) return fallback;
    std::string p = argv[0];
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !unicode::is_valid_utf8(name)) return fallback;
    return name;
}

// Reads the remaining tokens as a path of subcommand names from the command where `help` appeared,
// e.g. "help scan" shows the help of scan under the name "bin scan". The first unknown name is an
// error with that level's usage.
ParseExit help_subcommand_exit(const Command& root, const std::string& bin, const std::vector<std::string>& argv,
                               size_t i) {
    const Command* sc = &root;
    std::string name = bin;
    for (; i < argv.size(); ++i) {
        const Command* next = sc->find_subcommand(argv[i]);
        if (!next) {
            ErrorText e;
            e.body = fmt::format("unrecognized subcommand '{}'", lossy(argv[i]));
            e.usage = usage(*sc, name, {});
            return fail(e);
        }
        sc = next;
        name += " " + sc->name;
    }
    return ParseExit{render_help(*sc, name), true, 0};
}

}  // namespace

ParseOutcome parse(const Command& root_decl, const std::vector<std::string>& argv) {
    const Command root = prepare(root_decl);
    const std::string bin = program_name(argv, root.name);
    // Only the program name: the root help goes to stderr with status 2.
    if (argv.size() <= 1) return ParseExit{render_help(root, bin), false, 2};
    size_t i = 1;
    const Command* cmd = &root;
    std::string name = bin;
    // The tree is walked one level at a time, never by recursion.
    while (true) {
        Level level(*cmd, name);
        auto r = level.run(argv, i);
        if (auto* exit = std::get_if<ParseExit>(&r)) return std::move(*exit);
        const Command* sc = std::get<const Command*>(r);
        // Only the level that ends the line yields Matches; values given at earlier levels are not
        // carried into them.
        if (!sc) return std::move(level).finish();
        // Any command with subcommands has `help`, since prepare appended it to each of them.
        if (sc->name == "help")
            return help_subcommand_exit(*cmd, name, argv, i);
        cmd = sc;
        // The name grows level by level, so help and usage show the full path, e.g. "ombrix scan".
        name += " " + sc->name;
    }
}

// Lays out a message that came from outside the parser in the same error shape. The usage line is
// the root's full usage under the root's declared name, not argv[0].
std::string format_error(const Command& root_decl, const std::string& message) {
    const Command root = prepare(root_decl);
    ErrorText e;
    e.body = message;
    e.usage = usage(root, root.name, {});
    return render(e);
}

}  // namespace ombrix::cli

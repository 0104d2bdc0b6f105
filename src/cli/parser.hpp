#pragma once
// A small declarative command-line engine: a command is a table of arguments (positionals,
// options, switches) and subcommands; one engine parses, validates, prints help and reports
// errors for every command alike. Own code: the error texts, the `help` subcommand and the
// "did you mean" suggestions are fixed, and no packaged C++ parser supplies them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombrix::cli {

// The words of one value set, in order; the position of a word is the enumeration's value.
using ValueNames = std::vector<std::string_view>;

enum class ValueKind { path, string, u32, usize, value_set, boolean };

enum class ArgForm {
    positional,       // one value at its position
    positional_list,  // every remaining positional value
    option,           // --id VALUE, at most once
    option_list,      // --id VALUE, repeatable; values collected in order
    flag,             // --id, no value
    help,             // the built-in -h / --help
    version,          // the built-in -V / --version (root only)
};

struct Arg {
    std::string id;
    ArgForm form = ArgForm::flag;
    ValueKind kind = ValueKind::boolean;
    std::string help;
    std::optional<std::string> default_text;
    const ValueNames* value_set = nullptr;
    std::string value_name_override;

    Arg& with_help(std::string text) { help = std::move(text); return *this; }
    Arg& with_default(std::string text) { default_text = std::move(text); return *this; }
    Arg& with_values(const ValueNames& names) { value_set = &names; return *this; }

    bool is_positional() const { return form == ArgForm::positional || form == ArgForm::positional_list; }
    bool takes_value() const { return form != ArgForm::flag && form != ArgForm::help && form != ArgForm::version; }
    bool repeatable() const { return form == ArgForm::positional_list || form == ArgForm::option_list; }
    // A positional without a default must be given.
    bool required() const { return form == ArgForm::positional && !default_text; }
    char short_name() const;       // 'h', 'V' or 0
    std::string long_name() const; // id with '_' turned into '-'; empty for positionals
    std::string value_name() const;
    // "--format <FORMAT>", "--check", "<PATH>", "[PATH]", "[NAMES]..."
    std::string display() const;
    // How the argument reads in a usage line where it counts as required or not.
    std::string usage_form(bool as_required) const;
};

Arg positional(std::string id, ValueKind kind);
Arg positional_list(std::string id, ValueKind kind);
Arg option(std::string id, ValueKind kind);
Arg repeatable_option(std::string id, ValueKind kind);
Arg flag(std::string id);

struct Command {
    std::string name;
    std::string about;
    std::string version;  // non-empty on the root only: adds -V / --version
    std::string group;    // the argument group named after the record; it adds no rule
    std::vector<Arg> args;
    std::vector<Command> subcommands;
    bool help_flag = true;

    Command() = default;
    Command(std::string name_, std::string about_) : name(std::move(name_)), about(std::move(about_)) {}
    Command&& arg(Arg a) && { args.push_back(std::move(a)); return std::move(*this); }
    Command& arg(Arg a) & { args.push_back(std::move(a)); return *this; }
    Command&& with_group(std::string g) && { group = std::move(g); return std::move(*this); }
    Command& with_group(std::string g) & { group = std::move(g); return *this; }
    const Command* find_subcommand(std::string_view n) const;
};

// A chosen word of a value set.
struct SetChoice {
    const ValueNames* set = nullptr;
    size_t index = 0;
};

using Value = std::variant<std::filesystem::path, std::string, uint32_t, uint64_t, SetChoice, bool>;

// A successful parse: the chosen subcommand and its values by argument id.
class Matches {
public:
    std::string subcommand;
    std::map<std::string, std::vector<Value>> values;
    std::vector<std::string> declared;  // ids the chosen subcommand declares

    // Removes and returns the single value stored under `id`, if any.
    template <typename T>
    std::optional<T> take_one(const std::string& id);
    // Removes and returns every value stored under `id`, in command-line order.
    template <typename T>
    std::vector<T> take_all(const std::string& id);

    // Fatal: a reader asked for a value differently from its declaration (a programming fault).
    [[noreturn]] static void mismatch(const std::string& id, const std::string& description);

private:
    std::vector<Value> take(const std::string& id);
    template <typename T>
    static T cast(const std::string& id, Value& v);
};

// How the process ends when the parse does not produce Matches: help, version or an error.
struct ParseExit {
    std::string text;
    bool to_stdout = false;
    int status = 0;
};

using ParseOutcome = std::variant<Matches, ParseExit>;

// Parses `argv` (argv[0] is the program's path, whose file name is the name in usage lines).
ParseOutcome parse(const Command& root, const std::vector<std::string>& argv);

// Formats an error found after parsing, in the parser's form, against the root's usage.
std::string format_error(const Command& root, const std::string& message);

// Jaro similarity of two UTF-8 texts, by code point.
double jaro(std::string_view a, std::string_view b);

// --- template definitions ---

// The value set of an enumeration; specialised next to each enumeration.
template <typename E>
const ValueNames& value_names();

namespace detail {
const char* value_type_name(const Value& v);
}  // namespace detail

template <typename T>
T Matches::cast(const std::string& id, Value& v) {
    if constexpr (std::is_enum_v<T>) {
        auto* c = std::get_if<SetChoice>(&v);
        if (!c || c->set != &value_names<T>())
            mismatch(id, std::string("Could not downcast to a value set, need to downcast to ") +
                             detail::value_type_name(v));
        return static_cast<T>(c->index);
    } else {
        auto* p = std::get_if<T>(&v);
        if (!p) {
            const char* want = std::is_same_v<T, std::filesystem::path> ? "path"
                               : std::is_same_v<T, std::string>        ? "string"
                               : std::is_same_v<T, uint32_t>           ? "u32"
                               : std::is_same_v<T, uint64_t>           ? "usize"
                                                                       : "bool";
            mismatch(id, std::string("Could not downcast to ") + want + ", need to downcast to " +
                             detail::value_type_name(v));
        }
        return std::move(*p);
    }
}

template <typename T>
std::optional<T> Matches::take_one(const std::string& id) {
    auto vals = take(id);
    if (vals.empty()) return std::nullopt;
    return cast<T>(id, vals.front());
}

template <typename T>
std::vector<T> Matches::take_all(const std::string& id) {
    auto vals = take(id);
    std::vector<T> out;
    out.reserve(vals.size());
    for (auto& v : vals) out.push_back(cast<T>(id, v));
    return out;
}

}  // namespace ombrix::cli

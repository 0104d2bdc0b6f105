/*
 * Builds the command-line interface from one table of subcommand specs, each giving a name, a
 * description, a Fields list for its argument record, and a handler. build_cli turns the table
 * into a Command tree for the parser. read_command picks a spec by subcommand name and reads the
 * matched values into that spec's record. dispatch picks a spec by the variant index of the record
 * and calls its handler. Declaring and reading use the same Fields entries, so argument ids and
 * their order cannot drift apart. The table is a function-local static, built on first use and
 * shared by every entry point.
 */
#include "cli/cli.hpp"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "commands/handlers.hpp"

namespace ombrix::cli {

using namespace ombrix::commands;

// Each list must follow its enum's declaration order, because default_text indexes it with the
// enumerator's integer value. The static local is built once on the first call.
template <>
const ValueNames& value_names<ScanFormat>() {
    static const ValueNames names{"text", "json"};
    return names;
}
template <>
const ValueNames& value_names<GraphFormat>() {
    static const ValueNames names{"dot", "mermaid", "json", "text"};
    return names;
}
template <>
const ValueNames& value_names<AtlasFormat>() {
    static const ValueNames names{"json", "yaml"};
    return names;
}
template <>
const ValueNames& value_names<BindingsFormat>() {
    static const ValueNames names{"text", "json", "yaml"};
    return names;
}
template <>
const ValueNames& value_names<DllsFormat>() {
    static const ValueNames names{"yaml", "json", "text"};
    return names;
}

namespace {

// A typed default as the text the parser accepts, made once from the typed value.
template <auto V>
const std::string& default_text() {
    // Each distinct V is a separate instantiation with its own static, so the lambda runs once per
    // default value. Enums become their name, for example DllsFormat::yaml (0) gives "yaml".
    // Integers become decimal text, for example uint64_t{20} gives "20".
    static const std::string text = [] {
        if constexpr (std::is_enum_v<decltype(V)>)
            return std::string(value_names<decltype(V)>()[static_cast<size_t>(V)]);
        else
            return std::to_string(V);
    }();
    return text;
}

template <typename E>
Arg format_option() {
    // A value_set option accepts only the names listed for E, so --format for GraphFormat takes
    // dot, mermaid, json or text.
    return option("format", ValueKind::value_set).with_values(value_names<E>());
}

constexpr const char* kRepoPathHelp = "Repository root, a `.sln`, or a `.csproj` file";
constexpr const char* kCompactHelp = "Emit compact single-line JSON (has no effect on yaml/text output)";


// Used by Fields::read when a taker reports that no value was found; id is the argument's id, such
// as "project".
Error missing_argument(const std::string& id) {
    return make_error("the following required argument was not provided: {}", id);
}

using Path = std::filesystem::path;

// The fields of one argument record, each with the argument that fills it, in record order: that
// order is the order of declaration, of help and of reading. Declaring an argument and reading its
// value therefore come from one entry.
template <typename R>
class Fields {
public:
    // A value the parse always supplies: a positional, an option with a default, or a switch.
    template <typename T>
    Fields&& field(T R::*member, Arg arg) && {
        // An empty result from take_one leaves the member at its struct default and makes read
        // stop with missing_argument for this id. In practice only an absent positional reaches
        // that path.
        add(std::move(arg), [member](Matches& m, const std::string& id, R& r) {
            if (auto v = m.take_one<T>(id)) {
                r.*member = std::move(*v);
                return true;
            }
            return false;
        });
        // The && qualifier lets field be called only on a temporary, like the Fields<R>() chains
        // in the table. Each call moves the growing entry list on to the next call.
        return std::move(*this);
    }
    // An option that may be left out.
    template <typename T>
    Fields&& field(std::optional<T> R::*member, Arg arg) && {
        add(std::move(arg), [member](Matches& m, const std::string& id, R& r) {
            // Absence is not an error here: the member simply becomes an empty optional, so read
            // never stops on this field.
            r.*member = m.take_one<T>(id);
            return true;
        });
        return std::move(*this);
    }
    // A positional list or a repeatable option.
    template <typename T>
    Fields&& field(std::vector<T> R::*member, Arg arg) && {
        add(std::move(arg), [member](Matches& m, const std::string& id, R& r) {
            // An empty list still counts as read. For lookup, nothing in this code requires at
            // least one name or --file.
            r.*member = m.take_all<T>(id);
            return true;
        });
        return std::move(*this);
    }

    // Arguments are added in field order, and that order is the order the help lists them in.
    Command declare(Command cmd, const char* group) const {
        cmd.with_group(group);
        for (const auto& f : fields_) cmd.arg(f.arg);
        return cmd;
    }

    // Takes the values in record order; the first missing required one ends the reading.
    Result<R> read(Matches& m) const {
        // Starts from a default-constructed record. For example, with FocusArgs where path is
        // given but project is not, path is filled first, and the project entry then fails, giving
        // "the following required argument was not provided: project".
        R record;
        for (const auto& f : fields_) {
            // Later fields are not read once one is missing, so only the first missing argument is
            // reported.
            if (!f.take(m, f.arg.id, record)) return missing_argument(f.arg.id);
        }
        return record;
    }

private:
    using Take = std::function<bool(Matches&, const std::string&, R&)>;
    // Pairs a declared argument with the lambda that moves its matched value into the record
    // member; fields_ keeps insertion order.
    struct Entry {
        Arg arg;
        Take take;
    };
    void add(Arg arg, Take take) { fields_.push_back(Entry{std::move(arg), std::move(take)}); }
    std::vector<Entry> fields_;
};

// One subcommand: its name, description, argument record and handler.
struct CommandSpec {
    std::string name;
    std::string about;
    // dispatch compares this with CliCommand::index() to find the handler for a parsed record.
    size_t record_index = 0;  // the CliCommand alternative holding its record
    std::function<Command()> declare;
    std::function<Result<Cli>(Matches&)> read;
    std::function<Status(CliCommand&&)> run;
};

template <typename R, size_t I = 0>
constexpr size_t alternative_index() {
    static_assert(I < std::variant_size_v<CliCommand>, "argument record missing from CliCommand");
    if constexpr (std::is_same_v<std::variant_alternative_t<I, CliCommand>, R>) return I;
    else return alternative_index<R, I + 1>();
}

// The fields function is stored, not its result, so each declare and each read builds a fresh
// Fields list from the same chain. This keeps spec copyable and keeps the two lists identical.
template <typename R>
CommandSpec command(const char* name, const char* about, const char* group, Status (*handler)(R),
                    Fields<R> (*fields)()) {
    CommandSpec spec;
    spec.name = name;
    spec.about = about;
    spec.record_index = alternative_index<R>();
    // name and about are copied into owned strings; group is captured as the pointer it was given,
    // which in the table is always a string literal.
    spec.declare = [name = std::string(name), about = std::string(about), group, fields] {
        return fields().declare(Command(name, about), group);
    };
    spec.read = [fields](Matches& m) -> Result<Cli> {
        auto r = fields().read(m);
        // Errors from reading, such as a missing required argument, are passed on unchanged.
        if (!r.ok()) return std::move(r).error();
        return Cli{CliCommand{std::move(r).value()}};
    };
    // std::get<R> throws std::bad_variant_access if c holds another alternative. dispatch calls
    // run only after the indexes match, so the record is moved out and passed to the handler by
    // value.
    spec.run = [handler](CliCommand&& c) { return handler(std::get<R>(std::move(c))); };
    return spec;
}

// The subcommands in their fixed order (the order of the help listing and of CliCommand).
const std::vector<CommandSpec>& command_table() {
    // Built once, on the first call from any entry point. Entries follow CliCommand's alternative
    // order, and that order is the help listing's. Each entry uses a distinct record type, so
    // every one of the 11 alternatives has exactly one spec. The group string is the record's type
    // name. install-skills adapts its handler with a lambda because run_install_skills takes only
    // the project flag. Defaults are written through default_text so the parser's default text
    // comes from the typed value.
    static const std::vector<CommandSpec> table = {
        command<ScanArgs>(
            "scan",
            "List projects found under <path> with their target frameworks and package references",
            "ScanArgs", commands::run_scan,
            [] { return Fields<ScanArgs>()
            .field(&ScanArgs::path, positional("path", ValueKind::path).with_help(kRepoPathHelp))
            .field(&ScanArgs::format, format_option<ScanFormat>().with_default(default_text<ScanFormat::text>()))
            .field(&ScanArgs::source_scan, flag("source_scan")
                       .with_help("Run tree-sitter pass over `.cs` sources to populate `usings`, "
                       "`declared_namespaces`, and `declared_types` on each project")); }),
        command<GraphArgs>(
            "graph",
            "Build a project-to-project dependency graph and emit DOT / Mermaid / JSON",
            "GraphArgs", commands::run_graph,
            [] { return Fields<GraphArgs>()
            .field(&GraphArgs::path, positional("path", ValueKind::path))
            .field(&GraphArgs::format, format_option<GraphFormat>().with_default(default_text<GraphFormat::dot>()))
            .field(&GraphArgs::packages, flag("packages").with_help(
                       "Include NuGet package nodes. Off by default — inter-project edges are the primary signal")); }),
        command<TsDumpArgs>(
            "ts-dump",
            "Dump the tree-sitter C# parse of a single `.cs` file (S-expression + extracted `using`s)",
            "TsDumpArgs", commands::run_ts_dump,
            [] { return Fields<TsDumpArgs>()
            .field(&TsDumpArgs::file, positional("file", ValueKind::path))
            .field(&TsDumpArgs::sexp, flag("sexp").with_help("Print the full S-expression tree (can be large)")); }),
        command<AtlasArgs>(
            "atlas",
            "Emit a structural snapshot (areas, projects, edges, layers) as JSON",
            "AtlasArgs", commands::run_atlas,
            [] { return Fields<AtlasArgs>()
            .field(&AtlasArgs::path, positional("path", ValueKind::path).with_help(kRepoPathHelp))
            .field(&AtlasArgs::format, format_option<AtlasFormat>().with_default(default_text<AtlasFormat::yaml>()))
            .field(&AtlasArgs::compact, flag("compact").with_help("Emit compact single-line JSON (has no effect on YAML output)"))
            .field(&AtlasArgs::output_dir, option("output_dir", ValueKind::path)
                       .with_help("Write multiple artifacts into this directory instead of printing to stdout. "
                       "Produces `atlas.<ext>`, `classes.<ext>`, `metrics.<ext>`, and (with `--check`) "
                       "`checks.<ext>`"))
            .field(&AtlasArgs::check, flag("check").with_help(
                       "Run findings (cycles, orphans, unresolved refs, version conflicts, unused/undeclared packages) "
                       "and embed them under `findings` in `atlas.<ext>`. With `--output-dir`, also writes "
                       "`checks.<ext>`"))
            .field(&AtlasArgs::references, flag("references")
                       .with_help("Resolve each project's type-position tokens against the cross-project declarations "
                       "catalog. With `--output-dir`, writes `references.<ext>`. Requires the tree-sitter "
                       "source scan and so implies `--classes` (already produced in `--output-dir` mode)"))
            .field(&AtlasArgs::full, flag("full").with_help("Shorthand for `--check --references`")); }),
        command<MetricsArgs>(
            "metrics",
            "Text summary of structural metrics for a path (repo root or subdir)",
            "MetricsArgs", commands::run_metrics,
            [] { return Fields<MetricsArgs>()
            .field(&MetricsArgs::path, positional("path", ValueKind::path)
                       .with_help("Repository root, a subdirectory, a `.sln`, or a `.csproj` file"))
            .field(&MetricsArgs::top, option("top", ValueKind::usize)
                       .with_help("How many top methods by complexity to list (0 disables the section)")
                       .with_default(default_text<uint64_t{20}>()))
            .field(&MetricsArgs::project, option("project", ValueKind::string)
                       .with_help("Restrict the top-methods section to a single project (name or suffix)")); }),
        command<FocusArgs>(
            "focus",
            "Visualize the dependency neighborhood of a single project",
            "FocusArgs", commands::run_focus,
            [] { return Fields<FocusArgs>()
            .field(&FocusArgs::path, positional("path", ValueKind::path).with_help(kRepoPathHelp))
            .field(&FocusArgs::project, positional("project", ValueKind::string)
                       .with_help("Project name (exact, suffix, or unique substring match)"))
            .field(&FocusArgs::up, option("up", ValueKind::u32)
                       .with_help("How many hops of reverse refs to include (projects that depend on this one)")
                       .with_default(default_text<uint32_t{1}>()))
            .field(&FocusArgs::down, option("down", ValueKind::u32)
                       .with_help("How many hops of forward refs to include (projects this one depends on)")
                       .with_default(default_text<uint32_t{1}>()))
            .field(&FocusArgs::format, format_option<GraphFormat>().with_default(default_text<GraphFormat::text>())); }),
        command<LookupArgs>(
            "lookup",
            "Report everything the atlas artifacts know about a type (declaring project, "
                "namespace, metrics, cross-project callers)",
            "LookupArgs", commands::run_lookup,
            [] { return Fields<LookupArgs>()
            .field(&LookupArgs::names, positional_list("names", ValueKind::string)
                       .with_help("Type names to look up — simple (e.g. `Customer`) or fully-qualified (e.g. "
                       "`Acme.Domain.Customer`). Nested types may use their dotted local path. Multiple "
                       "names may be passed; combine freely with `--file`. At least one of names or "
                       "`--file` is required"))
            .field(&LookupArgs::file, repeatable_option("file", ValueKind::path)
                       .with_help("Look up by source file. Suffix match, so `Customer.cs` or a deeper "
                       "`Src/Domain/Customer.cs` both work. Repeatable"))
            .field(&LookupArgs::atlas_dir, option("atlas_dir", ValueKind::path)
                       .with_help("Directory containing `atlas.yaml` / `classes.yaml` / `metrics.yaml` / "
                       "`references.yaml`. If omitted, walks up from the current directory looking for "
                       "`.ombrix/gen` (as produced by `ombrix init`)"))
            .field(&LookupArgs::no_sig, flag("no_sig").with_help(
                       "Skip the tree-sitter re-parse that turns method names into full signatures. Useful when the "
                       "source tree has drifted or when you only need line ranges"))
            .field(&LookupArgs::min, flag("min").with_help(
                       "Minimal output: skip method signatures and per-method `loc=/cx=` counters. Method names + line "
                       "ranges remain")); }),
        command<InitArgs>(
            "init",
            "Create `.ombrix/gen/` in the repo root, add `.ombrix/` to `.gitignore`, seed "
                "`.ombrix/spec/areas.yaml`, and populate `gen/` with a full atlas (`--check --references`)",
            "InitArgs", commands::run_init,
            [] { return Fields<InitArgs>()
            .field(&InitArgs::path, positional("path", ValueKind::path)
                       .with_help("Repository root. Defaults to the current directory")
                       .with_default(".")); }),
        command<InstallSkillsArgs>(
            "install-skills",
            "Install the bundled Claude Code skill (SKILL.md) so agents know when and how "
                "to use `ombrix lookup`",
            "InstallSkillsArgs", [](InstallSkillsArgs a) { return commands::run_install_skills(a.project); },
            [] { return Fields<InstallSkillsArgs>()
            .field(&InstallSkillsArgs::project, flag("project").with_help(
                       "Install into the current repo (`.claude/skills/ombrix/`) instead of the user-global location "
                       "(`~/.claude/skills/ombrix/`)")); }),
        command<CheckBindingsArgs>(
            "check-bindings",
            "Check `app.config`/`web.config`/`*.exe.config` `<bindingRedirect>` entries for inverted redirects, "
                "cross-file inconsistencies, and in-file duplicates — no NuGet restore, no tree-sitter source scan. "
                "Same checks as `atlas --check`, but standalone and much faster since it skips everything else "
                "`--check` runs",
            "CheckBindingsArgs", commands::run_check_bindings,
            [] { return Fields<CheckBindingsArgs>()
            .field(&CheckBindingsArgs::path, positional("path", ValueKind::path).with_help(kRepoPathHelp))
            .field(&CheckBindingsArgs::format, format_option<BindingsFormat>().with_default(default_text<BindingsFormat::text>()))
            .field(&CheckBindingsArgs::compact, flag("compact").with_help(kCompactHelp))
            .field(&CheckBindingsArgs::full, flag("full").with_help(
                       "In text output, list every config path for an inconsistent binding redirect instead of "
                       "collapsing a version shared by many configs down to a count. Has no effect on json/yaml output, "
                       "which already lists every path"))
            .field(&CheckBindingsArgs::dlls, option("dlls", ValueKind::path)
                       .with_help("Also scan this directory for built `.dll`/`.exe` output (recursive) and "
                       "cross-reference their `AssemblyRef` tables against the binding redirects found, "
                       "to show which real on-disk reference actually needed each redirect. Opt-in: "
                       "unlike the rest of this command, it requires binaries to have already been "
                       "built")); }),
        command<DllsArgs>(
            "dlls",
            "Parse `.dll`/`.exe` build output and dump each assembly's identity and `AssemblyRef` dependencies — "
                "reads ECMA-335 metadata directly, no `dotnet`/CLR/Mono involved. `<path>` is a single binary or a "
                "directory to scan recursively (typically a `bin/` folder)",
            "DllsArgs", commands::run_dlls,
            [] { return Fields<DllsArgs>()
            .field(&DllsArgs::path, positional("path", ValueKind::path)
                       .with_help("A single `.dll`/`.exe` file, or a directory to scan recursively"))
            .field(&DllsArgs::format, format_option<DllsFormat>().with_default(default_text<DllsFormat::yaml>()))
            .field(&DllsArgs::compact, flag("compact").with_help(kCompactHelp))
            .field(&DllsArgs::pkt, flag("pkt").with_help(
                       "Include public key tokens (PKT) in the output. Omitted by default — nearly every framework "
                       "reference carries the same handful of well-known Microsoft tokens (e.g. `b03f5f7f11d50a3a`), "
                       "which is mostly noise")); }),
    };
    return table;
}

}  // namespace

// Counts the table's entries, one per CliCommand alternative (11).
size_t command_count() { return command_table().size(); }

// Uses at, so a position at or past command_count() throws std::out_of_range instead of reading
// out of bounds.
size_t command_record_index(size_t position) { return command_table().at(position).record_index; }

Command declare_commands(Command root) {
    // Subcommands are appended in table order after any subcommands root already has.
    for (const auto& spec : command_table()) root.subcommands.push_back(spec.declare());
    return root;
}

Command build_cli() {
    Command root("ombrix", "Analyze the structure of C# projects and solutions");
    root.version = OMBRIX_VERSION;
    return declare_commands(std::move(root));
}

Result<Cli> read_command(Matches m) {
    // Checked before the table search, so a missing subcommand gets its own message.
    if (m.subcommand.empty()) return Error("a subcommand is required but one was not provided");
    for (const auto& spec : command_table()) {
        // Subcommand names in the table are distinct, so at most one spec matches; its reader
        // produces the record, or the first missing required argument.
        if (spec.name == m.subcommand) return spec.read(m);
    }
    return make_error("the subcommand '{}' wasn't recognized", m.subcommand);
}

Status dispatch(CliCommand command) {
    for (const auto& spec : command_table()) {
        // Each spec has a distinct record_index, and all 11 alternatives are covered. The fallback
        // below is therefore reached only when no spec holds command.index(), as with a valueless
        // variant whose index() is std::variant_npos.
        if (spec.record_index == command.index()) return spec.run(std::move(command));
    }
    return Error("no handler for this command");
}

}  // namespace ombrix::cli

#include "cli/cli.hpp"

#include <string>
#include <type_traits>
#include <utility>

namespace ombrix::cli {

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
    return option("format", ValueKind::value_set).with_values(value_names<E>());
}

constexpr const char* kRepoPathHelp = "Repository root, a `.sln`, or a `.csproj` file";
constexpr const char* kCompactHelp = "Emit compact single-line JSON (has no effect on yaml/text output)";

}  // namespace

Command declare_scan_args(Command cmd) {
    return std::move(cmd)
        .with_group("ScanArgs")
        .arg(positional("path", ValueKind::path).with_help(kRepoPathHelp))
        .arg(format_option<ScanFormat>().with_default(default_text<ScanFormat::text>()))
        .arg(flag("source_scan")
                 .with_help("Run tree-sitter pass over `.cs` sources to populate `usings`, "
                            "`declared_namespaces`, and `declared_types` on each project"));
}

Command declare_graph_args(Command cmd) {
    return std::move(cmd)
        .with_group("GraphArgs")
        .arg(positional("path", ValueKind::path))
        .arg(format_option<GraphFormat>().with_default(default_text<GraphFormat::dot>()))
        .arg(flag("packages").with_help(
            "Include NuGet package nodes. Off by default — inter-project edges are the primary signal"));
}

Command declare_ts_dump_args(Command cmd) {
    return std::move(cmd)
        .with_group("TsDumpArgs")
        .arg(positional("file", ValueKind::path))
        .arg(flag("sexp").with_help("Print the full S-expression tree (can be large)"));
}

Command declare_atlas_args(Command cmd) {
    return std::move(cmd)
        .with_group("AtlasArgs")
        .arg(positional("path", ValueKind::path).with_help(kRepoPathHelp))
        .arg(format_option<AtlasFormat>().with_default(default_text<AtlasFormat::yaml>()))
        .arg(flag("compact").with_help("Emit compact single-line JSON (has no effect on YAML output)"))
        .arg(option("output_dir", ValueKind::path)
                 .with_help("Write multiple artifacts into this directory instead of printing to stdout. "
                            "Produces `atlas.<ext>`, `classes.<ext>`, `metrics.<ext>`, and (with `--check`) "
                            "`checks.<ext>`"))
        .arg(flag("check").with_help(
            "Run findings (cycles, orphans, unresolved refs, version conflicts, unused/undeclared packages) "
            "and embed them under `findings` in `atlas.<ext>`. With `--output-dir`, also writes "
            "`checks.<ext>`"))
        .arg(flag("references")
                 .with_help("Resolve each project's type-position tokens against the cross-project declarations "
                            "catalog. With `--output-dir`, writes `references.<ext>`. Requires the tree-sitter "
                            "source scan and so implies `--classes` (already produced in `--output-dir` mode)"))
        .arg(flag("full").with_help("Shorthand for `--check --references`"));
}

Command declare_metrics_args(Command cmd) {
    return std::move(cmd)
        .with_group("MetricsArgs")
        .arg(positional("path", ValueKind::path)
                 .with_help("Repository root, a subdirectory, a `.sln`, or a `.csproj` file"))
        .arg(option("top", ValueKind::usize)
                 .with_help("How many top methods by complexity to list (0 disables the section)")
                 .with_default(default_text<uint64_t{20}>()))
        .arg(option("project", ValueKind::string)
                 .with_help("Restrict the top-methods section to a single project (name or suffix)"));
}

Command declare_focus_args(Command cmd) {
    return std::move(cmd)
        .with_group("FocusArgs")
        .arg(positional("path", ValueKind::path).with_help(kRepoPathHelp))
        .arg(positional("project", ValueKind::string)
                 .with_help("Project name (exact, suffix, or unique substring match)"))
        .arg(option("up", ValueKind::u32)
                 .with_help("How many hops of reverse refs to include (projects that depend on this one)")
                 .with_default(default_text<uint32_t{1}>()))
        .arg(option("down", ValueKind::u32)
                 .with_help("How many hops of forward refs to include (projects this one depends on)")
                 .with_default(default_text<uint32_t{1}>()))
        .arg(format_option<GraphFormat>().with_default(default_text<GraphFormat::text>()));
}

Command declare_lookup_args(Command cmd) {
    return std::move(cmd)
        .with_group("LookupArgs")
        .arg(positional_list("names", ValueKind::string)
                 .with_help("Type names to look up — simple (e.g. `Customer`) or fully-qualified (e.g. "
                            "`Acme.Domain.Customer`). Nested types may use their dotted local path. Multiple "
                            "names may be passed; combine freely with `--file`. At least one of names or "
                            "`--file` is required"))
        .arg(repeatable_option("file", ValueKind::path)
                 .with_help("Look up by source file. Suffix match, so `Customer.cs` or a deeper "
                            "`Src/Domain/Customer.cs` both work. Repeatable"))
        .arg(option("atlas_dir", ValueKind::path)
                 .with_help("Directory containing `atlas.yaml` / `classes.yaml` / `metrics.yaml` / "
                            "`references.yaml`. If omitted, walks up from the current directory looking for "
                            "`.ombrix/gen` (as produced by `ombrix init`)"))
        .arg(flag("no_sig").with_help(
            "Skip the tree-sitter re-parse that turns method names into full signatures. Useful when the "
            "source tree has drifted or when you only need line ranges"))
        .arg(flag("min").with_help(
            "Minimal output: skip method signatures and per-method `loc=/cx=` counters. Method names + line "
            "ranges remain"));
}

Command declare_init_args(Command cmd) {
    return std::move(cmd)
        .with_group("InitArgs")
        .arg(positional("path", ValueKind::path)
                 .with_help("Repository root. Defaults to the current directory")
                 .with_default("."));
}

Command declare_install_skills_args(Command cmd) {
    return std::move(cmd)
        .with_group("InstallSkillsArgs")
        .arg(flag("project").with_help(
            "Install into the current repo (`.claude/skills/ombrix/`) instead of the user-global location "
            "(`~/.claude/skills/ombrix/`)"));
}

Command declare_check_bindings_args(Command cmd) {
    return std::move(cmd)
        .with_group("CheckBindingsArgs")
        .arg(positional("path", ValueKind::path).with_help(kRepoPathHelp))
        .arg(format_option<BindingsFormat>().with_default(default_text<BindingsFormat::text>()))
        .arg(flag("compact").with_help(kCompactHelp))
        .arg(flag("full").with_help(
            "In text output, list every config path for an inconsistent binding redirect instead of "
            "collapsing a version shared by many configs down to a count. Has no effect on json/yaml output, "
            "which already lists every path"))
        .arg(option("dlls", ValueKind::path)
                 .with_help("Also scan this directory for built `.dll`/`.exe` output (recursive) and "
                            "cross-reference their `AssemblyRef` tables against the binding redirects found, "
                            "to show which real on-disk reference actually needed each redirect. Opt-in: "
                            "unlike the rest of this command, it requires binaries to have already been "
                            "built"));
}

Command declare_dlls_args(Command cmd) {
    return std::move(cmd)
        .with_group("DllsArgs")
        .arg(positional("path", ValueKind::path)
                 .with_help("A single `.dll`/`.exe` file, or a directory to scan recursively"))
        .arg(format_option<DllsFormat>().with_default(default_text<DllsFormat::yaml>()))
        .arg(flag("compact").with_help(kCompactHelp))
        .arg(flag("pkt").with_help(
            "Include public key tokens (PKT) in the output. Omitted by default — nearly every framework "
            "reference carries the same handful of well-known Microsoft tokens (e.g. `b03f5f7f11d50a3a`), "
            "which is mostly noise"));
}

Command declare_commands(Command root) {
    auto& subs = root.subcommands;
    subs.push_back(declare_scan_args(
        Command("scan", "List projects found under <path> with their target frameworks and package references")));
    subs.push_back(declare_graph_args(
        Command("graph", "Build a project-to-project dependency graph and emit DOT / Mermaid / JSON")));
    subs.push_back(declare_ts_dump_args(Command(
        "ts-dump", "Dump the tree-sitter C# parse of a single `.cs` file (S-expression + extracted `using`s)")));
    subs.push_back(declare_atlas_args(
        Command("atlas", "Emit a structural snapshot (areas, projects, edges, layers) as JSON")));
    subs.push_back(declare_metrics_args(
        Command("metrics", "Text summary of structural metrics for a path (repo root or subdir)")));
    subs.push_back(
        declare_focus_args(Command("focus", "Visualize the dependency neighborhood of a single project")));
    subs.push_back(declare_lookup_args(
        Command("lookup", "Report everything the atlas artifacts know about a type (declaring project, "
                          "namespace, metrics, cross-project callers)")));
    subs.push_back(declare_init_args(
        Command("init", "Create `.ombrix/gen/` in the repo root, add `.ombrix/` to `.gitignore`, seed "
                        "`.ombrix/spec/areas.yaml`, and populate `gen/` with a full atlas (`--check --references`)")));
    subs.push_back(declare_install_skills_args(
        Command("install-skills", "Install the bundled Claude Code skill (SKILL.md) so agents know when and how "
                                  "to use `ombrix lookup`")));
    subs.push_back(declare_check_bindings_args(Command(
        "check-bindings",
        "Check `app.config`/`web.config`/`*.exe.config` `<bindingRedirect>` entries for inverted redirects, "
        "cross-file inconsistencies, and in-file duplicates — no NuGet restore, no tree-sitter source scan. "
        "Same checks as `atlas --check`, but standalone and much faster since it skips everything else "
        "`--check` runs")));
    subs.push_back(declare_dlls_args(Command(
        "dlls",
        "Parse `.dll`/`.exe` build output and dump each assembly's identity and `AssemblyRef` dependencies — "
        "reads ECMA-335 metadata directly, no `dotnet`/CLR/Mono involved. `<path>` is a single binary or a "
        "directory to scan recursively (typically a `bin/` folder)")));
    return root;
}

Command build_cli() {
    Command root("ombrix", "Analyze the structure of C# projects and solutions");
    root.version = "0.3.0";
    return declare_commands(std::move(root));
}

namespace {

Error missing_argument(const std::string& id) {
    return make_error("the following required argument was not provided: {}", id);
}

// Takes fields in record order; the first missing required one ends the reading.
class Reader {
public:
    explicit Reader(Matches& m) : m_(m) {}

    template <typename T>
    void required(const std::string& id, T& out) {
        if (missing_) return;
        if (auto v = m_.take_one<T>(id))
            out = std::move(*v);
        else
            missing_ = id;
    }
    template <typename T>
    void optional(const std::string& id, std::optional<T>& out) {
        if (!missing_) out = m_.take_one<T>(id);
    }
    template <typename T>
    void list(const std::string& id, std::vector<T>& out) {
        if (!missing_) out = m_.take_all<T>(id);
    }
    template <typename R>
    Result<R> finish(R record) {
        if (missing_) return missing_argument(*missing_);
        return record;
    }

private:
    Matches& m_;
    std::optional<std::string> missing_;
};

using Path = std::filesystem::path;

}  // namespace

Result<ScanArgs> read_scan_args(Matches& m) {
    Reader r(m);
    ScanArgs a;
    r.required<Path>("path", a.path);
    r.required("format", a.format);
    r.required("source_scan", a.source_scan);
    return r.finish(std::move(a));
}

Result<GraphArgs> read_graph_args(Matches& m) {
    Reader r(m);
    GraphArgs a;
    r.required<Path>("path", a.path);
    r.required("format", a.format);
    r.required("packages", a.packages);
    return r.finish(std::move(a));
}

Result<TsDumpArgs> read_ts_dump_args(Matches& m) {
    Reader r(m);
    TsDumpArgs a;
    r.required<Path>("file", a.file);
    r.required("sexp", a.sexp);
    return r.finish(std::move(a));
}

Result<AtlasArgs> read_atlas_args(Matches& m) {
    Reader r(m);
    AtlasArgs a;
    r.required<Path>("path", a.path);
    r.required("format", a.format);
    r.required("compact", a.compact);
    r.optional<Path>("output_dir", a.output_dir);
    r.required("check", a.check);
    r.required("references", a.references);
    r.required("full", a.full);
    return r.finish(std::move(a));
}

Result<MetricsArgs> read_metrics_args(Matches& m) {
    Reader r(m);
    MetricsArgs a;
    r.required<Path>("path", a.path);
    r.required("top", a.top);
    r.optional("project", a.project);
    return r.finish(std::move(a));
}

Result<FocusArgs> read_focus_args(Matches& m) {
    Reader r(m);
    FocusArgs a;
    r.required<Path>("path", a.path);
    r.required("project", a.project);
    r.required("up", a.up);
    r.required("down", a.down);
    r.required("format", a.format);
    return r.finish(std::move(a));
}

Result<LookupArgs> read_lookup_args(Matches& m) {
    Reader r(m);
    LookupArgs a;
    r.list("names", a.names);
    r.list<Path>("file", a.file);
    r.optional<Path>("atlas_dir", a.atlas_dir);
    r.required("no_sig", a.no_sig);
    r.required("min", a.min);
    return r.finish(std::move(a));
}

Result<CheckBindingsArgs> read_check_bindings_args(Matches& m) {
    Reader r(m);
    CheckBindingsArgs a;
    r.required<Path>("path", a.path);
    r.required("format", a.format);
    r.required("compact", a.compact);
    r.required("full", a.full);
    r.optional<Path>("dlls", a.dlls);
    return r.finish(std::move(a));
}

Result<DllsArgs> read_dlls_args(Matches& m) {
    Reader r(m);
    DllsArgs a;
    r.required<Path>("path", a.path);
    r.required("format", a.format);
    r.required("compact", a.compact);
    r.required("pkt", a.pkt);
    return r.finish(std::move(a));
}

namespace {
template <typename T>
Result<Cli> wrap(Result<T> r) {
    if (!r.ok()) return std::move(r).error();
    return Cli{CliCommand{std::move(r).value()}};
}
}  // namespace

Result<Cli> read_command(Matches m) {
    const std::string name = m.subcommand;
    if (name.empty()) return Error("a subcommand is required but one was not provided");
    if (name == "scan") return wrap(read_scan_args(m));
    if (name == "graph") return wrap(read_graph_args(m));
    if (name == "ts-dump") return wrap(read_ts_dump_args(m));
    if (name == "atlas") return wrap(read_atlas_args(m));
    if (name == "metrics") return wrap(read_metrics_args(m));
    if (name == "focus") return wrap(read_focus_args(m));
    if (name == "lookup") return wrap(read_lookup_args(m));
    if (name == "init") {
        auto path = m.take_one<Path>("path");
        if (!path) return missing_argument("path");
        return Cli{CliCommand{InitArgs{std::move(*path)}}};
    }
    if (name == "install-skills") {
        auto project = m.take_one<bool>("project");
        if (!project) return missing_argument("project");
        return Cli{CliCommand{InstallSkillsArgs{*project}}};
    }
    if (name == "check-bindings") return wrap(read_check_bindings_args(m));
    if (name == "dlls") return wrap(read_dlls_args(m));
    return make_error("the subcommand '{}' wasn't recognized", name);
}

}  // namespace ombrix::cli

// The command line as `main` sees it: parse, then read the record.

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.hpp"
#include "cli/dispatch.hpp"

namespace ombrix::cli {
namespace {

using namespace ombrix::commands;

using Path = std::filesystem::path;
using Check = std::function<void(const CliCommand&)>;

// What one parse gives: either a read record in cli, or the help, version or error text with its
// stream and exit status.
struct Outcome {
    std::optional<Cli> cli;
    std::string text;  // help, version or error text
    bool to_stdout = false;
    int status = 0;
};

Outcome run_cli(std::vector<std::string> args) {
    // Adds a program path as argv[0], because parse expects the full argument vector.
    args.insert(args.begin(), "/usr/local/bin/ombrix");
    Outcome o;
    auto parsed = parse(build_cli(), args);
    // A ParseExit is help, version or a parse error; the text, stream and status are copied as
    // they are.
    if (auto* exit = std::get_if<ParseExit>(&parsed)) {
        o.text = exit->text;
        o.to_stdout = exit->to_stdout;
        o.status = exit->status;
        return o;
    }
    // A successful parse is then read into the typed record; errors from reading are formatted
    // with usage and get status 2, like parse errors.
    auto command = read_command(std::move(std::get<Matches>(parsed)));
    if (!command.ok()) {
        o.text = format_error(build_cli(), command.error().message());
        o.status = 2;
        return o;
    }
    o.cli = std::move(command).value();
    return o;
}

// Returns the alternative T of the command, or a default-built T after recording a failure, so a
// check written for the wrong subcommand fails cleanly instead of throwing bad_variant_access.
template <typename T>
const T& as(const CliCommand& c) {
    EXPECT_TRUE(std::holds_alternative<T>(c)) << "wrong subcommand, variant index " << c.index();
    // Static so the returned reference stays valid after the call.
    static const T fallback{};
    return std::holds_alternative<T>(c) ? std::get<T>(c) : fallback;
}

struct Accepted {
    std::vector<std::string> args;
    Check check;
};

TEST(CliParse, AcceptedCommandLinesYieldTheirRecords) {
    // Each case pairs an argument list with checks on the fields of the record it must give;
    // unspecified options must come back at their defaults.
    const Accepted cases[] = {
        {{"graph", "p"},
         [](const CliCommand& c) {
             auto& a = as<GraphArgs>(c);
             EXPECT_EQ(a.path, Path("p"));
             EXPECT_EQ(a.format, GraphFormat::dot);
             EXPECT_FALSE(a.packages);
         }},
        {{"scan", "p"},
         [](const CliCommand& c) {
             auto& a = as<ScanArgs>(c);
             EXPECT_EQ(a.path, Path("p"));
             EXPECT_EQ(a.format, ScanFormat::text);
             EXPECT_FALSE(a.source_scan);
         }},
        {{"scan", "--format", "json", "--source-scan", "repo"},
         [](const CliCommand& c) {
             auto& a = as<ScanArgs>(c);
             EXPECT_EQ(a.path, Path("repo"));
             EXPECT_EQ(a.format, ScanFormat::json);
             EXPECT_TRUE(a.source_scan);
         }},
        {{"scan", "p", "--format=json"},
         [](const CliCommand& c) { EXPECT_EQ(as<ScanArgs>(c).format, ScanFormat::json); }},
        // A path need not be UTF-8.
        {{"scan", "dir\xff"},
         [](const CliCommand& c) { EXPECT_EQ(as<ScanArgs>(c).path.native(), "dir\xff"); }},
        // A lone "-" is a value, and after "--" everything is.
        {{"scan", "-"}, [](const CliCommand& c) { EXPECT_EQ(as<ScanArgs>(c).path, Path("-")); }},
        {{"scan", "--", "--format"},
         [](const CliCommand& c) { EXPECT_EQ(as<ScanArgs>(c).path, Path("--format")); }},
        {{"ts-dump", "f.cs"},
         [](const CliCommand& c) {
             EXPECT_EQ(as<TsDumpArgs>(c).file, Path("f.cs"));
             EXPECT_FALSE(as<TsDumpArgs>(c).sexp);
         }},
        {{"atlas", "p"},
         [](const CliCommand& c) {
             auto& a = as<AtlasArgs>(c);
             EXPECT_EQ(a.format, AtlasFormat::yaml);
             EXPECT_FALSE(a.output_dir);
             EXPECT_FALSE(a.compact || a.check || a.references || a.full);
         }},
        // --full stays a field of its own: the handler folds it in, not the reader.
        {{"atlas", "p", "--full"},
         [](const CliCommand& c) {
             auto& a = as<AtlasArgs>(c);
             EXPECT_TRUE(a.full);
             EXPECT_FALSE(a.check);
             EXPECT_FALSE(a.references);
         }},
        {{"atlas", "p", "--output-dir", "out", "--format", "json", "--compact", "--check", "--references"},
         [](const CliCommand& c) {
             auto& a = as<AtlasArgs>(c);
             EXPECT_EQ(a.output_dir, Path("out"));
             EXPECT_EQ(a.format, AtlasFormat::json);
             EXPECT_TRUE(a.compact && a.check && a.references);
             EXPECT_FALSE(a.full);
         }},
        {{"focus", "p", "Core"},
         [](const CliCommand& c) {
             auto& a = as<FocusArgs>(c);
             EXPECT_EQ(a.project, "Core");
             EXPECT_EQ(a.up, 1u);
             EXPECT_EQ(a.down, 1u);
             EXPECT_EQ(a.format, GraphFormat::text);
         }},
        {{"focus", "p", "P", "--up", "+2", "--down=-0", "--format", "mermaid"},
         [](const CliCommand& c) {
             auto& a = as<FocusArgs>(c);
             EXPECT_EQ(a.up, 2u);
             EXPECT_EQ(a.down, 0u);
             EXPECT_EQ(a.format, GraphFormat::mermaid);
         }},
        {{"focus", "p", "P", "--up", "4294967295", "--down", "007"},
         [](const CliCommand& c) {
             EXPECT_EQ(as<FocusArgs>(c).up, 4294967295u);
             EXPECT_EQ(as<FocusArgs>(c).down, 7u);
         }},
        {{"metrics", "p"},
         [](const CliCommand& c) {
             EXPECT_EQ(as<MetricsArgs>(c).top, 20u);
             EXPECT_FALSE(as<MetricsArgs>(c).project);
         }},
        {{"metrics", "p", "--top", "0", "--project", "Api"},
         [](const CliCommand& c) {
             EXPECT_EQ(as<MetricsArgs>(c).top, 0u);
             EXPECT_EQ(as<MetricsArgs>(c).project, std::optional<std::string>("Api"));
         }},
        {{"metrics", "p", "--top", "+7"}, [](const CliCommand& c) { EXPECT_EQ(as<MetricsArgs>(c).top, 7u); }},
        {{"metrics", "p", "--top", "18446744073709551615"},
         [](const CliCommand& c) { EXPECT_EQ(as<MetricsArgs>(c).top, 18446744073709551615u); }},
        // An empty string is a string.
        {{"metrics", "p", "--project="},
         [](const CliCommand& c) { EXPECT_EQ(as<MetricsArgs>(c).project, std::optional<std::string>("")); }},
        {{"lookup", "Customer", "Order", "--file", "a.cs", "--file=Src/b.cs"},
         [](const CliCommand& c) {
             auto& a = as<LookupArgs>(c);
             EXPECT_EQ(a.names, (std::vector<std::string>{"Customer", "Order"}));
             EXPECT_EQ(a.file, (std::vector<Path>{"a.cs", "Src/b.cs"}));
             EXPECT_FALSE(a.atlas_dir);
             EXPECT_FALSE(a.no_sig || a.min);
         }},
        {{"lookup"},
         [](const CliCommand& c) {
             EXPECT_TRUE(as<LookupArgs>(c).names.empty());
             EXPECT_TRUE(as<LookupArgs>(c).file.empty());
         }},
        // Names keep collecting after options.
        {{"lookup", "A", "--min", "B", "--atlas-dir", "gen", "--no-sig"},
         [](const CliCommand& c) {
             auto& a = as<LookupArgs>(c);
             EXPECT_EQ(a.names, (std::vector<std::string>{"A", "B"}));
             EXPECT_EQ(a.atlas_dir, Path("gen"));
             EXPECT_TRUE(a.min && a.no_sig);
         }},
        {{"init"}, [](const CliCommand& c) { EXPECT_EQ(as<InitArgs>(c).path, Path(".")); }},
        {{"init", "repo"}, [](const CliCommand& c) { EXPECT_EQ(as<InitArgs>(c).path, Path("repo")); }},
        {{"install-skills"}, [](const CliCommand& c) { EXPECT_FALSE(as<InstallSkillsArgs>(c).project); }},
        {{"install-skills", "--project"},
         [](const CliCommand& c) { EXPECT_TRUE(as<InstallSkillsArgs>(c).project); }},
        {{"check-bindings", "p"},
         [](const CliCommand& c) {
             auto& a = as<CheckBindingsArgs>(c);
             EXPECT_EQ(a.format, BindingsFormat::text);
             EXPECT_FALSE(a.compact || a.full);
             EXPECT_FALSE(a.dlls);
         }},
        {{"check-bindings", "p", "--format", "yaml", "--full", "--dlls", "bin"},
         [](const CliCommand& c) {
             auto& a = as<CheckBindingsArgs>(c);
             EXPECT_EQ(a.format, BindingsFormat::yaml);
             EXPECT_TRUE(a.full);
             EXPECT_EQ(a.dlls, Path("bin"));
         }},
        {{"dlls", "p"},
         [](const CliCommand& c) {
             auto& a = as<DllsArgs>(c);
             EXPECT_EQ(a.format, DllsFormat::yaml);
             EXPECT_FALSE(a.compact || a.pkt);
         }},
        {{"dlls", "p", "--format", "text", "--pkt"},
         [](const CliCommand& c) {
             EXPECT_EQ(as<DllsArgs>(c).format, DllsFormat::text);
             EXPECT_TRUE(as<DllsArgs>(c).pkt);
         }},
    };
    // The joined arguments name the case in failure output.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto o = run_cli(c.args);
        // A refused line fails here with its error text, before the checks run.
        ASSERT_TRUE(o.cli) << o.text;
        c.check(o.cli->command);
    }
}

struct Refused {
    std::vector<std::string> args;
    std::string fragment;
};

TEST(CliParse, RefusedCommandLinesEndWithStatusTwoOnStandardError) {
    // Each case gives a fragment the error text must contain; the loop below also checks the
    // shared frame of every refusal.
    const Refused cases[] = {
        {{"focus", "p"}, "error: the following required arguments were not provided:\n  <PROJECT>\n"},
        {{"scan"}, "the following required arguments were not provided:\n  <PATH>\n\nUsage: ombrix scan <PATH>"},
        {{"dlls"}, "the following required arguments were not provided:\n  <PATH>"},
        {{"check-bindings"}, "not provided:\n  <PATH>"},
        {{"ts-dump"}, "not provided:\n  <FILE>"},
        {{"focus", "p", "P", "--up=-1"}, "invalid value '-1' for '--up <UP>': -1 is not in 0..=4294967295"},
        {{"focus", "p", "P", "--up", "4294967296"},
         "invalid value '4294967296' for '--up <UP>': 4294967296 is not in 0..=4294967295"},
        // The range error shows the number read, not the text typed.
        {{"focus", "p", "P", "--down", "+04294967296"}, "'4294967296' for '--down <DOWN>': 4294967296 is not in"},
        {{"focus", "p", "P", "--up", "1.5"}, "invalid value '1.5' for '--up <UP>': invalid digit found in string"},
        {{"focus", "p", "P", "--up=+"}, "invalid digit found in string"},
        {{"focus", "p", "P", "--up= 1"}, "invalid digit found in string"},
        {{"focus", "p", "P", "--up="}, "invalid value '' for '--up <UP>': cannot parse integer from empty string"},
        {{"focus", "p", "P", "--up", "99999999999999999999"}, "number too large to fit in target type"},
        // The overflow is found before the stray character.
        {{"focus", "p", "P", "--up", "99999999999999999999x"}, "number too large to fit in target type"},
        {{"focus", "p", "P", "--up=-99999999999999999999"}, "number too small to fit in target type"},
        {{"focus", "p", "P", "--up=-9223372036854775808"}, "-9223372036854775808 is not in 0..=4294967295"},
        {{"metrics", "p", "--top=-1"}, "invalid value '-1' for '--top <TOP>': invalid digit found in string"},
        {{"metrics", "p", "--top="}, "cannot parse integer from empty string"},
        {{"metrics", "p", "--top", "18446744073709551616"}, "number too large to fit in target type"},
        {{"metrics", "p", "--top", "99999999999999999999"}, "number too large to fit in target type"},
        // A separate argument that looks like an option is not a value.
        {{"focus", "p", "P", "--up", "-1"}, "error: a value is required for '--up <UP>' but none was supplied\n"},
        {{"focus", "p", "P", "--up", "--down", "2"}, "a value is required for '--up <UP>' but none was supplied"},
        {{"focus", "p", "P", "--up"}, "a value is required for '--up <UP>' but none was supplied"},
        {{"scan", "p", "--format"},
         "a value is required for '--format <FORMAT>' but none was supplied\n  [possible values: text, json]"},
        {{"scan", ".", "--format", "JSON"},
         "error: invalid value 'JSON' for '--format <FORMAT>'\n  [possible values: text, json]\n\n  tip: a similar "
         "value exists: 'json'\n\nUsage: ombrix scan [OPTIONS] <PATH>\n\nFor more information, try '--help'.\n"},
        {{"check-bindings", "p", "--format", "YAML"}, "[possible values: text, json, yaml]"},
        {{"graph", "p", "--format", "svg"}, "invalid value 'svg' for '--format <FORMAT>'\n  [possible values: dot, mermaid, json, text]\n\nUsage: ombrix graph"},
        {{"atlas", ".", "--check", "--check"}, "error: the argument '--check' cannot be used multiple times\n\nUsage: ombrix atlas [OPTIONS] <PATH>"},
        {{"scan", "p", "--format", "json", "--format=text"}, "the argument '--format <FORMAT>' cannot be used multiple times"},
        {{"lookup", "X", "--atlas-dir", "a", "--atlas-dir", "b"},
         "the argument '--atlas-dir <ATLAS_DIR>' cannot be used multiple times"},
        {{"install-skills", "--project", "--project"}, "the argument '--project' cannot be used multiple times"},
        {{"atlas", ".", "--classes"}, "error: unexpected argument '--classes' found\n"},
        {{"atlas", ".", "--check=yes"}, "unexpected value 'yes' for '--check' found; no more were expected"},
        {{"scan", "a", "b"}, "error: unexpected argument 'b' found\n\nUsage: ombrix scan [OPTIONS] <PATH>"},
        {{"scan", ".", "-V"}, "unexpected argument '-V' found"},
        {{"scan", ".", "--formt", "json"}, "tip: a similar argument exists: '--format'"},
        {{"--format", "json", "scan", "."}, "tip: 'scan --format' exists"},
        // Empty paths are refused, by the argument's name.
        {{"scan", ""}, "a value is required for '<PATH>' but none was supplied"},
        {{"atlas", ".", "--output-dir="}, "a value is required for '--output-dir <OUTPUT_DIR>' but none was supplied"},
        {{"lookup", "--file", ""}, "a value is required for '--file <FILE>' but none was supplied"},
        {{"lookup", "--atlas-dir="}, "a value is required for '--atlas-dir <ATLAS_DIR>' but none was supplied"},
        {{"check-bindings", "p", "--dlls="}, "a value is required for '--dlls <DLLS>' but none was supplied"},
        {{"init", ""}, "a value is required for '[PATH]' but none was supplied"},
        // Strings and numbers must be UTF-8; paths need not be.
        {{"lookup", "Cust\xffomer"}, "error: invalid UTF-8 was detected in one or more arguments\n\nUsage: ombrix lookup"},
        {{"focus", "p", "\xff"}, "invalid UTF-8 was detected in one or more arguments"},
        {{"focus", "p", "P", "--up=\xff"}, "invalid UTF-8 was detected in one or more arguments"},
        {{"metrics", "p", "--project", "\xfe"}, "invalid UTF-8 was detected in one or more arguments"},
        {{"scan", "p", "--format=\xff"}, "invalid value '\xEF\xBF\xBD' for '--format <FORMAT>'"},
        {{"scna"},
         "error: unrecognized subcommand 'scna'\n\n  tip: a similar subcommand exists: 'scan'\n\nUsage: ombrix "
         "<COMMAND>\n\nFor more information, try '--help'.\n"},
        {{"frobnicate"}, "error: unrecognized subcommand 'frobnicate'\n\nUsage: ombrix <COMMAND>\n\nFor more"},
        {{"help", "bogus"}, "error: unrecognized subcommand 'bogus'"},
        {{"--bogus"}, "error: unexpected argument '--bogus' found"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        auto o = run_cli(c.args);
        EXPECT_FALSE(o.cli);
        EXPECT_EQ(o.status, 2);
        EXPECT_FALSE(o.to_stdout);
        EXPECT_NE(o.text.find(c.fragment), std::string::npos) << o.text;
        // rfind at position 0 checks that the text starts with "error: ".
        EXPECT_EQ(o.text.rfind("error: ", 0), 0u) << o.text;
        // Every refusal, value errors included, shows a usage line and the hint.
        EXPECT_NE(o.text.find("\n\nUsage: ombrix"), std::string::npos) << o.text;
        EXPECT_NE(o.text.find("\n\nFor more information, try '--help'.\n"), std::string::npos) << o.text;
        EXPECT_EQ(o.text.back(), '\n');
    }
}

TEST(CliParse, HelpAndVersionGoToStandardOutput) {
    // -V works only at the root and prints the version to standard output with status 0.
    auto version = run_cli({"-V"});
    EXPECT_EQ(version.text, "ombrix 0.3.0\n");
    EXPECT_TRUE(version.to_stdout);
    EXPECT_EQ(version.status, 0);
    // The version flag wins over a subcommand that follows it.
    EXPECT_EQ(run_cli({"--version", "scan"}).text, "ombrix 0.3.0\n");

    const std::string root_help = run_cli({"--help"}).text;
    for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"help"}}) {
        auto o = run_cli(args);
        EXPECT_EQ(o.text, root_help);
        EXPECT_TRUE(o.to_stdout);
        EXPECT_EQ(o.status, 0);
    }
    // Without arguments the root help is an error: standard error, status 2.
    auto bare = run_cli({});
    EXPECT_EQ(bare.text, root_help);
    EXPECT_FALSE(bare.to_stdout);
    EXPECT_EQ(bare.status, 2);

    // The full scan help, to the byte: description, usage, arguments, then options with their
    // defaults and possible values.
    const std::string scan_help =
        "List projects found under <path> with their target frameworks and package references\n"
        "\n"
        "Usage: ombrix scan [OPTIONS] <PATH>\n"
        "\n"
        "Arguments:\n"
        "  <PATH>  Repository root, a `.sln`, or a `.csproj` file\n"
        "\n"
        "Options:\n"
        "      --format <FORMAT>  [default: text] [possible values: text, json]\n"
        "      --source-scan      Run tree-sitter pass over `.cs` sources to populate `usings`, "
        "`declared_namespaces`, and `declared_types` on each project\n"
        "  -h, --help             Print help\n";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"help", "scan"}, {"scan", "-h"}, {"scan", "--help"}, {"scan", ".", "--source-scan", "-h"}}) {
        auto o = run_cli(args);
        EXPECT_EQ(o.text, scan_help);
        EXPECT_TRUE(o.to_stdout);
        EXPECT_EQ(o.status, 0);
    }
}

TEST(CliHelp, RootListsTheSubcommandsInOrderThenHelp) {
    const std::string help = run_cli({"help"}).text;
    // The root help starts with the description, the usage line and the command list.
    EXPECT_EQ(help.rfind("Analyze the structure of C# projects and solutions\n\nUsage: ombrix <COMMAND>\n\nCommands:\n", 0),
              0u)
        << help;
    const char* order[] = {"scan",   "graph",          "ts-dump",        "atlas", "metrics", "focus",
                           "lookup", "init",           "install-skills", "check-bindings", "dlls", "help"};
    size_t at = 0;
    for (const char* name : order) {
        const size_t found = help.find(std::string("\n  ") + name + " ", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    // The padding after each name lines the descriptions up in one column.
    EXPECT_NE(help.find("\n  scan            List projects found under <path>"), std::string::npos);
    EXPECT_NE(help.find("\n  help            Print this message or the help of the given subcommand(s)\n"),
              std::string::npos);
    // The root's option block lists both help and version.
    EXPECT_NE(help.find("\nOptions:\n  -h, --help     Print help\n  -V, --version  Print version\n"), std::string::npos);
}

TEST(CliHelp, ShowsDefaultsValueSetsAndValueNames) {
    const std::string metrics = run_cli({"metrics", "-h"}).text;
    EXPECT_NE(metrics.find("Usage: ombrix metrics [OPTIONS] <PATH>\n"), std::string::npos);
    EXPECT_NE(metrics.find("      --top <TOP>          How many top methods by complexity to list (0 disables the "
                           "section) [default: 20]\n"),
              std::string::npos)
        << metrics;
    const std::string focus = run_cli({"help", "focus"}).text;
    EXPECT_NE(focus.find("Usage: ombrix focus [OPTIONS] <PATH> <PROJECT>\n"), std::string::npos);
    EXPECT_NE(focus.find("[default: 1]"), std::string::npos);
    EXPECT_NE(focus.find("--format <FORMAT>  [default: text] [possible values: dot, mermaid, json, text]"),
              std::string::npos);
    const std::string lookup = run_cli({"lookup", "--help"}).text;
    EXPECT_NE(lookup.find("Usage: ombrix lookup [OPTIONS] [NAMES]...\n"), std::string::npos);
    // The long dash in the lookup help is checked as UTF-8 text.
    EXPECT_NE(lookup.find("\n  [NAMES]...  Type names to look up — simple"), std::string::npos);
    EXPECT_NE(lookup.find("\n      --atlas-dir <ATLAS_DIR>  Directory containing"), std::string::npos);
    const std::string init = run_cli({"init", "-h"}).text;
    EXPECT_NE(init.find("Usage: ombrix init [PATH]\n"), std::string::npos);
    EXPECT_NE(init.find("  [PATH]  Repository root. Defaults to the current directory [default: .]\n"),
              std::string::npos);
    EXPECT_NE(run_cli({"install-skills", "-h"}).text.find("Usage: ombrix install-skills [OPTIONS]\n"),
              std::string::npos);
    EXPECT_NE(run_cli({"dlls", "-h"}).text.find("[default: yaml] [possible values: yaml, json, text]"),
              std::string::npos);
    // Only the root has a version flag.
    EXPECT_EQ(run_cli({"atlas", "-h"}).text.find("--version"), std::string::npos);
}

TEST(CliRead, MissingValueEndsReadingWithTheFieldId) {
    // Builds Matches by hand to test read_command apart from the parser: format is set but path is
    // missing.
    Matches m;
    m.subcommand = "scan";
    m.declared = {"path", "format", "source_scan"};
    // A choice stores a pointer to the name table of its enum together with the chosen index.
    m.values["format"].push_back(SetChoice{&value_names<ScanFormat>(), 1});
    auto r = read_command(std::move(m));
    ASSERT_FALSE(r.ok());
    // The error names the field id, not a value name in angle brackets like the parser's messages.
    EXPECT_EQ(r.error().message(), "the following required argument was not provided: path");

    Matches lookup;
    lookup.subcommand = "lookup";
    lookup.declared = {"names", "file", "atlas_dir", "no_sig", "min"};
    // Flags are read as required values too, so a flag with no value fails; names and file are
    // lists and atlas_dir is optional, so their empty values pass and min is the field reported.
    lookup.values["no_sig"].push_back(Value{true});
    auto l = read_command(std::move(lookup));
    ASSERT_FALSE(l.ok());
    EXPECT_EQ(l.error().message(), "the following required argument was not provided: min");
}

TEST(CliRead, ReadCommandRefusesWhatTheParserNeverProduces) {
    struct Case {
        std::string subcommand;
        std::vector<std::string> declared;
        std::string message;
    };
    // Cases the parser never produces: no subcommand, an unknown one, and declared fields left
    // without values even where the parser would have filled in a default, as with init's ".".
    const Case cases[] = {
        {"", {}, "a subcommand is required but one was not provided"},
        {"bogus", {}, "the subcommand 'bogus' wasn't recognized"},
        {"init", {"path"}, "the following required argument was not provided: path"},
        {"install-skills", {"project"}, "the following required argument was not provided: project"},
    };
    for (const auto& c : cases) {
        Matches m;
        m.subcommand = c.subcommand;
        m.declared = c.declared;
        auto r = read_command(std::move(m));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message(), c.message);
    }
    // format_error adds the "error: " prefix, the root usage line and the help hint.
    EXPECT_EQ(format_error(build_cli(), "the subcommand 'bogus' wasn't recognized"),
              "error: the subcommand 'bogus' wasn't recognized\n\nUsage: ombrix <COMMAND>\n\nFor more "
              "information, try '--help'.\n");
}

TEST(CliReadDeathTest, AccessNotMatchingTheDeclarationStopsTheProgram) {
    Matches m;
    m.subcommand = "scan";
    m.declared = {"path"};
    m.values["path"].push_back(Value{Path("p")});
    // Reading a declared field with the wrong type, or an id that was never declared, aborts with
    // the id in the message.
    EXPECT_DEATH((void)m.take_one<std::string>("path"), "Mismatch between definition and access of `path`");
    EXPECT_DEATH((void)m.take_one<bool>("no_such_id"), "Mismatch between definition and access of `no_such_id`");
    m.values["format"].push_back(SetChoice{&value_names<ScanFormat>(), 0});
    m.declared.push_back("format");
    // A choice carries its enum's name table, so reading a ScanFormat choice as GraphFormat is
    // also a mismatch.
    EXPECT_DEATH((void)m.take_one<GraphFormat>("format"), "Mismatch between definition and access of `format`");
}

TEST(CliRead, TableOrderIsTheRecordOrder) {
    // The help listing, the reading and the dispatch all go by the table; each entry must fill the
    // record at its own position.
    ASSERT_EQ(command_count(), std::variant_size_v<CliCommand>);
    for (size_t i = 0; i < command_count(); ++i) EXPECT_EQ(command_record_index(i), i);
}

TEST(CliSuggest, JaroSimilarity) {
    struct Case {
        const char* a;
        const char* b;
        double expected;
    };
    // Jaro is (m/|a| + m/|b| + (m - t)/m) / 3 with m matches and t half the out-of-order matches.
    // For "martha" against "marhta", m is 6 and t is 1, giving (1 + 1 + 5/6) / 3 ≈ 0.944444. Two
    // empty strings count as equal, and no matches give 0.
    const Case cases[] = {
        {"", "", 1.0},         {"", "a", 0.0},         {"martha", "marhta", 0.944444},
        {"dixon", "dicksonx", 0.766667}, {"jones", "johnson", 0.790476}, {"foo", "bar", 0.0},
        {"scna", "scan", 0.916667},      {"\u00e9t\u00e9", "\u00e9t\u00e9", 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(jaro(c.a, c.b), c.expected, 1e-5) << c.a << " / " << c.b;
}

TEST(CliExit, StatusAndStandardErrorFromTheHandlerResult) {
    // context() adds an outer message; the printed form shows it first and the original below
    // "Caused by:".
    Error chained("No such file or directory");
    chained.context("reading a.sln");
    struct Case {
        Status result;
        int status;
        std::string err;
    };
    // Success gives 0 and silence; a broken pipe also gives 0 and silence; a selection error gives
    // 2 and its bare message; any other error gives 1 and the full chain.
    const Case cases[] = {
        {Status{}, 0, ""},
        {Status{chained}, 1, "Error: reading a.sln\n\nCaused by:\n    No such file or directory\n"},
        {Status{Error("standard output closed", Error::Kind::broken_pipe)}, 0, ""},
        {Status{Error("no project matches 'X'", Error::Kind::selection)}, 2, "no project matches 'X'\n"},
    };
    for (const auto& c : cases) {
        // Starts with text so the test shows that exit_status overwrites err, even with the empty
        // string.
        std::string err = "stale";
        EXPECT_EQ(exit_status(c.result, err), c.status);
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace
}  // namespace ombrix::cli

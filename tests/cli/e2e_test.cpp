// The built binary as a user runs it: streams and exit statuses.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/run.hpp"

namespace ombrix {
namespace {

using test::run_ombrix;

TEST(CliEndToEnd, VersionOnStandardOutput) {
    // The version goes to standard output with status 0 and nothing on standard error.
    auto r = run_ombrix({"--version"});
    EXPECT_EQ(r.out, "ombrix 0.3.0\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(CliEndToEnd, NoArgumentsPrintRootHelpOnStandardErrorWithStatusTwo) {
    auto r = run_ombrix({});
    // With no arguments the root help counts as a usage error: status 2, and the help goes to
    // standard error.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const char* order[] = {"scan",   "graph", "ts-dump",        "atlas",          "metrics", "focus",
                           "lookup", "init",  "install-skills", "check-bindings", "dlls",    "help"};
    // Each name is searched from just after the previous match, so the loop checks the listing
    // order as well as presence; the leading newline and two spaces, plus the trailing space,
    // match whole list lines only.
    size_t at = r.err.find("Commands:\n");
    ASSERT_NE(at, std::string::npos) << r.err;
    for (const char* name : order) {
        const size_t found = r.err.find(std::string("\n  ") + name + " ", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    // The text is the same help that --help prints to standard output; only the stream and status
    // differ.
    EXPECT_EQ(r.err, run_ombrix({"--help"}).out);
}

TEST(CliEndToEnd, HelpSubcommandAndFlagPrintTheSameScanHelp) {
    auto via_help = run_ombrix({"help", "scan"});
    auto via_flag = run_ombrix({"scan", "-h"});
    EXPECT_EQ(via_help.status, 0);
    EXPECT_EQ(via_flag.status, 0);
    EXPECT_EQ(via_help.err, "");
    EXPECT_EQ(via_help.out, via_flag.out);
    // rfind at position 0 checks that the help starts with the command's description.
    EXPECT_EQ(via_help.out.rfind("List projects found under <path>", 0), 0u) << via_help.out;
    EXPECT_NE(via_help.out.find("Usage: ombrix scan [OPTIONS] <PATH>\n"), std::string::npos);
}

TEST(CliEndToEnd, CommandLineErrorsGoToStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {{"scan", ".", "--format", "JSON"}, {"'JSON'", "[possible values: text, json]"}},
        {{"scna"}, {"unrecognized subcommand 'scna'", "a similar subcommand exists: 'scan'"}},
        {{"focus", ".", "P", "--up=-1"}, {"-1 is not in 0..=4294967295"}},
        {{"focus", ".", "P", "--up", "-1"}, {"a value is required for '--up <UP>' but none was supplied"}},
        {{"atlas", ".", "--check", "--check"}, {"the argument '--check' cannot be used multiple times"}},
        {{"scan", ".", "-V"}, {"unexpected argument '-V' found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        auto r = run_ombrix(c.args);
        // Every command-line error exits with 2 and writes nothing to standard output.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        for (const auto& f : c.fragments) EXPECT_NE(r.err.find(f), std::string::npos) << r.err;
    }
}

TEST(CliEndToEnd, HelpIntoAClosedPipeStillSucceeds) {
    test::RunOptions closed;
    closed.stdout_closed = true;
    // With standard output already closed, writing help must still end with status 0 and no
    // message.
    auto r = run_ombrix({"--help"}, closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(CliEndToEnd, HelpThatCannotBeWrittenFails) {
    // Runs through the shell so standard output can be pointed at /dev/full, where every write
    // fails; the binary path is quoted in case it holds spaces.
    const std::string command = std::string("'") + OMBRIX_BIN + "' --version > /dev/full 2> /dev/null";
    const int status = std::system(command.c_str());
    // The process must have exited normally and not been killed by a signal before its status is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    // A failed write to a full device gives status 1, unlike the closed pipe above.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The logger's set-up from the environment, seen from outside: a source scan that warns about an
// unreadable file (target ombrix::source_scan) and logs two DEBUG lines of its own.
TEST(CliEndToEnd, LogFilterAndColourComeFromTheEnvironment) {
    testing::TempDir repo("cli-log");
    repo.write("A/A.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>");
    repo.write("A/C.cs", "class C {}");
    // These bytes are not valid UTF-8, so reading this file makes the source scan write its one
    // warning.
    repo.write("A/Bad.cs", "\xff\xfe\xfd");
    using Env = std::optional<std::string>;
    struct Case {
        const char* name;
        Env filter;
        Env no_colour;
        size_t warn_lines;
        size_t debug_lines;
        bool escapes;
    };
    // An unset filter keeps warnings; one bad directive drops the whole filter back to that
    // default; an empty or comma-only filter and one naming another target write nothing. NO_COLOR
    // turns colour off only when it is set and not empty.
    const Case cases[] = {
        {"unset filter: warnings only", std::nullopt, "1", 1, 0, false},
        {"debug", "debug", "1", 1, 2, false},
        {"another target only", "ombrix::cache=debug", "1", 0, 0, false},
        {"one bad directive rejects all", "debug,ombrix::cli=loud", "1", 1, 0, false},
        {"empty filter writes nothing", "", "1", 0, 0, false},
        {"commas only write nothing", ",,", "1", 0, 0, false},
        {"empty NO_COLOR keeps colour", std::nullopt, "", 1, 0, true},
        {"unset NO_COLOR keeps colour", std::nullopt, std::nullopt, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunOptions options;
        options.env = {{"OMBRIX_LOG", c.filter}, {"NO_COLOR", c.no_colour}};
        options.cwd = repo.path().string();
        auto r = test::run_ombrix({"scan", ".", "--source-scan"}, options);
        EXPECT_EQ(r.status, 0) << r.err;
        size_t warns = 0, debugs = 0;
        // Counts every occurrence of the level name in standard error, on the assumption that each
        // log line contains it once.
        for (size_t at = 0; (at = r.err.find("WARN", at)) != std::string::npos; ++at) ++warns;
        for (size_t at = 0; (at = r.err.find("DEBUG", at)) != std::string::npos; ++at) ++debugs;
        EXPECT_EQ(warns, c.warn_lines) << r.err;
        EXPECT_EQ(debugs, c.debug_lines) << r.err;
        // Escape bytes must appear exactly when colour is on.
        EXPECT_EQ(r.err.find('\x1b') != std::string::npos, c.escapes) << r.err;
        if (c.escapes) {
            EXPECT_NE(r.err.find("  \x1b[33mWARN\x1b[0m \x1b[2mombrix::source_scan\x1b[0m"), std::string::npos);
        } else if (c.warn_lines) {
            // Without colour the level follows the timestamp's trailing Z and two spaces, then the
            // target and a colon.
            EXPECT_NE(r.err.find("Z  WARN ombrix::source_scan: "), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace ombrix

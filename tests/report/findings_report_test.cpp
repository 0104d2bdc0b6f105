/*
 * Pins the text the findings renderer writes: a heading with error, warning and info counts, then
 * one coloured severity label per finding, with any detail lines under an eleven-space indent.
 * Binding redirect findings, the version groups of an inconsistent redirect and the redirect
 * causes section are covered, as is the replacement of control characters taken from config
 * values.
 */
#include "report/findings_report.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix::report {
namespace {

using model::Finding;
using Pairs = std::vector<std::pair<std::filesystem::path, std::string>>;

// Labels are padded to seven characters so every message starts in one column; INFO is dim and
// closes with a full reset, not a colour reset.
const std::string kError = "\x1b[31mERROR  \x1b[39m";
const std::string kWarn = "\x1b[33mWARN   \x1b[39m";
const std::string kInfo = "\x1b[2mINFO   \x1b[0m";
const std::string kIndent = "           ";

// Builds the count line with each count in its severity's colour; the trailing blank line
// separates it from the first finding.
std::string header(int errors, int warnings, int infos) {
    return "\x1b[1mFindings:\x1b[0m \x1b[31m" + std::to_string(errors) + "\x1b[39m error(s), \x1b[33m" +
           std::to_string(warnings) + "\x1b[39m warning(s), \x1b[2m" + std::to_string(infos) + "\x1b[0m info\n\n";
}

// An empty list prints no count heading, only a green check mark.
TEST(RenderFindingsText, EmptyListIsTheCheckMarkAlone) {
    EXPECT_EQ(render_findings_text({}, false), "\x1b[1m\x1b[32m\u2713\x1b[39m\x1b[0m no findings\n");
}

// Severity depends on the finding, not only its kind: Foo's duplicate targets are all equal and
// give a warning, Bar's differ and give an error, so the counts are two errors and two warnings.
TEST(RenderFindingsText, BindingRedirectLinesAndLabels) {
    const std::vector<Finding> findings = {
        model::InvertedRedirect{"legacy/app.config", "System.Memory", "0.0.0.0-4.0.1.2", "4.0.1.1"},
        model::DuplicateRedirect{"a/app.config", "Foo", {"13.0.0.0", "13.0.0.0"}},
        model::DuplicateRedirect{"a/app.config", "Bar", {"2.0.0.0", "1.0.0.0", "2.0.0.0"}},
        model::InconsistentRedirect{"Baz", Pairs{{"a/app.config", "1.0"}, {"b/web.config", "1.0.0.0"}}},
    };
    // Inconsistent redirect pairs print one per indented line as path and version, in the order
    // given.
    EXPECT_EQ(render_findings_text(findings, false),
              header(2, 2, 0) +
              kError + " inverted binding redirect: legacy/app.config System.Memory oldVersion=0.0.0.0-4.0.1.2 newVersion=4.0.1.1\n" +
              kWarn + " duplicate binding redirect: a/app.config Foo \u2192 [13.0.0.0, 13.0.0.0]\n" +
              kError + " duplicate binding redirect: a/app.config Bar \u2192 [2.0.0.0, 1.0.0.0, 2.0.0.0]\n" +
              kWarn + " inconsistent binding redirect: Baz\n" +
              kIndent + "a/app.config: 1.0\n" +
              kIndent + "b/web.config: 1.0.0.0\n");
}

// The second argument controls collapsing: with it false a version shared by four configs shrinks
// to one summary line, with it true every pair is listed.
TEST(RenderFindingsText, VersionGroupsLargestFirstCollapsedFromFour) {
    // Six files: four to 2.0.0.0, two to 1.0.0.0; pairs in path order as the check gives them.
    const Finding six = model::InconsistentRedirect{"Foo", Pairs{{"a/app.config", "2.0.0.0"},
                                                                 {"b/app.config", "1.0.0.0"},
                                                                 {"c/app.config", "2.0.0.0"},
                                                                 {"d/app.config", "2.0.0.0"},
                                                                 {"e/app.config", "1.0.0.0"},
                                                                 {"f/app.config", "2.0.0.0"}}};
    const std::string line = kWarn + " inconsistent binding redirect: Foo\n";
    EXPECT_EQ(render_findings_text({six}, false), header(0, 1, 0) + line +
                                                      kIndent + "2.0.0.0: 4 configs (e.g. a/app.config)\n" +
                                                      kIndent + "b/app.config: 1.0.0.0\n" +
                                                      kIndent + "e/app.config: 1.0.0.0\n");
    EXPECT_EQ(render_findings_text({six}, true), header(0, 1, 0) + line +
                                                     kIndent + "a/app.config: 2.0.0.0\n" +
                                                     kIndent + "c/app.config: 2.0.0.0\n" +
                                                     kIndent + "d/app.config: 2.0.0.0\n" +
                                                     kIndent + "f/app.config: 2.0.0.0\n" +
                                                     kIndent + "b/app.config: 1.0.0.0\n" +
                                                     kIndent + "e/app.config: 1.0.0.0\n");

    // Groups of three stay listed; equal sizes by version text, so 10.0.0.0 before 9.0.0.0.
    const Finding threes = model::InconsistentRedirect{"Foo", Pairs{{"a/app.config", "9.0.0.0"},
                                                                    {"b/app.config", "10.0.0.0"},
                                                                    {"c/app.config", "9.0.0.0"},
                                                                    {"d/app.config", "10.0.0.0"},
                                                                    {"e/app.config", "9.0.0.0"},
                                                                    {"f/app.config", "10.0.0.0"}}};
    EXPECT_EQ(render_findings_text({threes}, false), header(0, 1, 0) + line +
                                                         kIndent + "b/app.config: 10.0.0.0\n" +
                                                         kIndent + "d/app.config: 10.0.0.0\n" +
                                                         kIndent + "f/app.config: 10.0.0.0\n" +
                                                         kIndent + "a/app.config: 9.0.0.0\n" +
                                                         kIndent + "c/app.config: 9.0.0.0\n" +
                                                         kIndent + "e/app.config: 9.0.0.0\n");
}

// The counts come to three errors (cycle, version conflict, forbidden edge), three warnings
// (unresolved ref, unused package, undeclared usage) and one info (orphan).
TEST(RenderFindingsText, EveryOtherKindHasItsLine) {
    const std::vector<Finding> findings = {
        model::Cycle{{"A", "B", "A"}},
        model::OrphanProject{"Lonely"},
        model::UnresolvedProjectRef{"App", "../Missing/Missing.csproj"},
        model::VersionConflict{"Serilog", {{"Shop.Api", "2.12.0"}, {"Shop.Worker", "3.1"}}},
        model::UnusedPackageRef{"App", "Polly"},
        model::UndeclaredUsage{"App", "Newtonsoft.Json"},
        model::ForbiddenAreaEdge{"Web", "ui", "Db", "data", "ui must not use data"},
    };
    EXPECT_EQ(render_findings_text(findings, false),
              header(3, 3, 1) +
              kError + " cycle: A \u2192 B \u2192 A\n" +
              kInfo + " orphan: Lonely\n" +
              kWarn + " unresolved ref: App \u2192 ../Missing/Missing.csproj\n" +
              kError + " version conflict: Serilog\n" +
              kIndent + "Shop.Api: 2.12.0\n" +
              kIndent + "Shop.Worker: 3.1\n" +
              kWarn + " unused package: App \u2192 Polly\n" +
              kWarn + " undeclared usage: App imports `Newtonsoft.Json`\n" +
              kError + " forbidden area edge: Web [ui] \u2192 Db [data] \u2014 ui must not use data\n");
}

// The ESC in the path and in the name, the BEL and the trailing CR each become U+FFFD, leaving the
// visible characters in place.
TEST(RenderFindingsText, NamesFromConfigsCannotDriveTheTerminal) {
    const std::vector<Finding> findings = {
        model::InvertedRedirect{"a/\x1b[2Japp.config", "Evil\x1b]0;x\x07", "2.0", "1.0\r"}};
    const std::string text = render_findings_text(findings, false);
    EXPECT_THAT(text, ::testing::HasSubstr("a/\uFFFD[2Japp.config Evil\uFFFD]0;x\uFFFD oldVersion=2.0 newVersion=1.0\uFFFD\n"));
}

// The causes heading always prints; with no causes a placeholder line follows, and the
// unused-redirect section appears only when there are unused redirects.
TEST(RenderRedirectCauses, CausesAndUnusedSections) {
    using binding_redirects::RedirectCause;
    using binding_redirects::UnusedRedirect;
    const std::string heading = "\n\x1b[1mBinding redirect causes:\x1b[0m\n";
    const std::string unused_heading =
        "\n\x1b[1m\x1b[33mRedirects with no matching reference in the scanned DLLs:\x1b[39m\x1b[0m\n";
    const std::vector<RedirectCause> causes = {{"a/app.config", "Newtonsoft.Json", {12, 0, 0, 0}, "bin/App.dll"}};
    const std::vector<UnusedRedirect> unused = {{"a/app.config", "System.Memory", "0.0.0.0-4.0.1.2", "4.0.1.1"}};

    EXPECT_EQ(render_redirect_causes({}, {}),
              heading + "  (none of the scanned DLLs reference a redirected assembly)\n");
    // A cause line names the assembly, its version as four dotted numbers and the DLL that
    // references it.
    EXPECT_EQ(render_redirect_causes(causes, {}),
              heading + "  \x1b[32mCAUSE  \x1b[39m Newtonsoft.Json 12.0.0.0 \u2192 needed by bin/App.dll\n");
    EXPECT_EQ(render_redirect_causes({}, unused),
              heading + "  (none of the scanned DLLs reference a redirected assembly)\n" + unused_heading +
                  "  \x1b[33mUNUSED \x1b[39m a/app.config System.Memory oldVersion=0.0.0.0-4.0.1.2 newVersion=4.0.1.1\n");
}

}  // namespace
}  // namespace ombrix::report

/*
 * Checks the text that the report layer renders for a terminal: the display width of strings,
 * bordered tables padded by that width, the project scan table with its per-project detail blocks,
 * and the graph listing with its cycle, orphan and unresolved-reference sections. Expected strings
 * are compared byte for byte, including the escape sequences for colour and weight, so any change
 * to padding, order or styling shows up here. Projects come from make_project, whose paths lie
 * under /nonexistent-ombrix. Graph tests build their input with graph::build_project_graph before
 * rendering it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_fixture.hpp"
#include "report/project_report.hpp"
#include "report/table.hpp"

namespace ombrix::report {
namespace {

using testing::make_project;

// The marker printed before each project heading, in both detail blocks and graph listings,
// wrapped in a colour sequence and its reset.
const std::string kSquare = "\x1b[36m■\x1b[39m";
// Wraps s in the same bold-on and reset sequences that the renderers put around project names in
// headings.
std::string bold(const std::string& s) { return "\x1b[1m" + s + "\x1b[0m"; }

TEST(DisplayWidth, CountsTerminalColumns) {
    EXPECT_EQ(display_width("abc"), 3u);
    // Each wide character takes two columns, so these two give 4, although their UTF-8 form is 6
    // bytes.
    EXPECT_EQ(display_width("日本"), 4u);       // wide
    // The combining mark adds no column, so three bytes give width 1.
    EXPECT_EQ(display_width("e\xcc\x81"), 1u);  // e + combining acute
    EXPECT_EQ(display_width("📦"), 2u);
    EXPECT_EQ(display_width(""), 0u);
}

// The first column must fit 日本, which is 4 columns wide, so its rule is 4 plus one space on each
// side; counting bytes instead would have made it 8 wide.
TEST(RenderTable, WideCellsWidenTheirColumnByDisplayWidth) {
    EXPECT_EQ(render_table(kFullBorders, {"A", "B"}, {{"日本", "x"}}),
              "┌──────┬───┐\n"
              "│ A    ┆ B │\n"
              "╞══════╪═══╡\n"
              "│ 日本 ┆ x │\n"
              "└──────┴───┘\n");
}

// An SDK-style project with two frameworks, one project ref and two packages; the second package
// has no version, which the detail block later shows as <cpm>.
model::Project app_project() {
    model::Project p = make_project(20, "App", {"Lib"});
    p.sdk_style = true;
    p.target_frameworks = {"net8.0", "net48"};
    p.package_refs = {{"Newtonsoft.Json", "13.0.1", std::nullopt}, {"Serilog", std::nullopt, std::nullopt}};
    return p;
}

// Rows keep the input order, the SDK column reads sdk or legacy, frameworks are joined with a
// comma, and Pkgs and ProjRefs are counts. Each column is as wide as its widest cell or header.
// After the table each project gets a detail block that lists only the sections with entries,
// which is why Lib shows just its path.
TEST(RenderScanTable, TableAndDetailBlocks) {
    std::vector<model::Project> projects{app_project(), make_project(10, "Lib")};
    EXPECT_EQ(render_scan_table(projects),
              "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 2 project(s)\n"
              "\n"
              "┌─────────┬────────┬────────────────────┬──────┬──────────┐\n"
              "│ Project ┆ SDK    ┆ TargetFramework(s) ┆ Pkgs ┆ ProjRefs │\n"
              "╞═════════╪════════╪════════════════════╪══════╪══════════╡\n"
              "│ App     ┆ sdk    ┆ net8.0, net48      ┆ 2    ┆ 1        │\n"
              "├╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌┤\n"
              "│ Lib     ┆ legacy ┆                    ┆ 0    ┆ 0        │\n"
              "└─────────┴────────┴────────────────────┴──────┴──────────┘\n"
              "\n" +
                  kSquare + " " + bold("App") +
                  "\n"
                  "  path: /nonexistent-ombrix/App/App.csproj\n"
                  "  packages:\n"
                  "    - Newtonsoft.Json \x1b[2m13.0.1\x1b[0m\n"
                  "    - Serilog \x1b[2m<cpm>\x1b[0m\n"
                  "  project refs:\n"
                  "    - /nonexistent-ombrix/Lib/Lib.csproj\n"
                  "\n" +
                  kSquare + " " + bold("Lib") +
                  "\n"
                  "  path: /nonexistent-ombrix/Lib/Lib.csproj\n");
}

// With no rows the SDK column shrinks to its 3-column header. The table closes right after the
// header rule, and no detail blocks follow.
TEST(RenderScanTable, NoProjectsGivesHeaderOnlyTable) {
    EXPECT_EQ(render_scan_table({}),
              "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 0 project(s)\n"
              "\n"
              "┌─────────┬─────┬────────────────────┬──────┬──────────┐\n"
              "│ Project ┆ SDK ┆ TargetFramework(s) ┆ Pkgs ┆ ProjRefs │\n"
              "╞═════════╪═════╪════════════════════╪══════╪══════════╡\n"
              "└─────────┴─────┴────────────────────┴──────┴──────────┘\n");
}

// A path byte that is not valid UTF-8 is replaced by U+FFFD, written as three bytes, instead of
// reaching the terminal as it is.
TEST(RenderScanTable, PathsThatAreNotUtf8AreShownLossily) {
    model::Project p = make_project(1, "A");
    p.path = "/r/\xff.csproj";
    std::string text = render_scan_table({p});
    EXPECT_NE(text.find("  path: /r/\xEF\xBF\xBD.csproj\n"), std::string::npos) << text;
}

// Both renderers must replace every control character (the escapes, the bell and the two-byte
// control in the package name) with U+FFFD, so no sequence from project data survives into the
// output.
TEST(RenderReports, ControlCharactersInNamesCannotDriveTheTerminal) {
    // <AssemblyName>X&#x1b;]0;PWN&#x7;&#x1b;[31mRED</AssemblyName> arrives as these bytes.
    const std::string hostile = "X\x1b]0;PWN\x07\x1b[31mRED";
    const std::string shown = "X\uFFFD]0;PWN\uFFFD\uFFFD[31mRED";
    std::vector<model::Project> projects;
    projects.push_back(make_project(1, hostile, {"Lib"}, {"Pkg\xC2\x9B" "2J"}));
    projects.push_back(make_project(2, "Lib"));
    const std::string table = render_scan_table(projects);
    const std::string graph_text = render_graph_text(graph::build_project_graph(projects, false));
    // In both outputs the printable text around the replaced characters is kept, and neither the
    // bell nor any escape starting a sequence remains.
    for (const std::string* text : {&table, &graph_text}) {
        EXPECT_NE(text->find(shown), std::string::npos) << *text;
        EXPECT_EQ(text->find("\x07"), std::string::npos);
        EXPECT_EQ(text->find("\x1b]"), std::string::npos);
        EXPECT_EQ(text->find("\x1b[31mRED"), std::string::npos);
    }
    EXPECT_NE(table.find("Pkg\uFFFD2J"), std::string::npos) << table;
}

// Projects print in ascending id order (Zed 5, Lib 10, App 20, Ant 25, Zulu 30), whatever order
// they were given in. The edge count 6 is App's three (Lib twice, since the duplicate is kept,
// plus Logging), Ant's one and Zulu's two. The Missing ref is not an edge; it is listed as
// unresolved instead. Zulu and Ant refer to each other and so form the one cycle, and Zed, with no
// edges either way, is the only orphan.
TEST(RenderGraphText, SmallGraphInIdOrderWithSortedEdges) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(20, "App", {"Lib", "Missing", "Lib"}, {"Logging"}));
    projects.push_back(make_project(10, "Lib"));
    projects.push_back(make_project(5, "Zed"));
    projects.push_back(make_project(30, "Zulu", {"Ant"}, {"0pkg"}));
    projects.push_back(make_project(25, "Ant", {"Zulu"}));
    auto g = graph::build_project_graph(std::move(projects), true);
    EXPECT_EQ(render_graph_text(g),
              "\x1b[1m\x1b[32mGraph:\x1b[39m\x1b[0m 5 project(s), 6 edge(s)\n"
              "\n" +
                  kSquare + " " + bold("Zed") + "\n" +  //
                  kSquare + " " + bold("Lib") + "\n" +  //
                  kSquare + " " + bold("App") +
                  "\n"
                  "    → Lib\n"
                  "    → Lib\n"
                  "    → 📦 Logging\n" +
                  kSquare + " " + bold("Ant") +
                  "\n"
                  "    → Zulu\n" +
                  kSquare + " " + bold("Zulu") +
                  "\n"
                  "    → Ant\n"
                  "    → 📦 0pkg\n"
                  "\n"
                  "\x1b[1m\x1b[31mCycles:\x1b[39m\x1b[0m\n"
                  "  - Zulu → Ant\n"
                  "\n"
                  "\x1b[1m\x1b[33mOrphans:\x1b[39m\x1b[0m\n"
                  "  - Zed\n"
                  "\n"
                  "\x1b[1m\x1b[33mUnresolved project refs:\x1b[39m\x1b[0m\n"
                  "  - App → /nonexistent-ombrix/Missing/Missing.csproj\n");
}

// With no projects no section header is printed at all, only the count line and a blank line.
TEST(RenderGraphText, EmptyGraphIsTheCountLineAndAnEmptyLine) {
    EXPECT_EQ(render_graph_text(graph::build_project_graph({}, false)),
              "\x1b[1m\x1b[32mGraph:\x1b[39m\x1b[0m 0 project(s), 0 edge(s)\n\n");
}

}  // namespace
}  // namespace ombrix::report

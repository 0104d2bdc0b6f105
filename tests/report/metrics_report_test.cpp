// The metrics table and the top-methods list, byte for byte on small hand-made projects.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/project.hpp"
#include "report/metrics_report.hpp"
#include "support/lines.hpp"
#include "support/scanned_project.hpp"

namespace ombrix::report {
namespace {

using testing::lines_of;
using model::TypeKind;
using testing::add_type;
using testing::scanned_project;

// Builds a method entry with only its name, line count and complexity set; other fields keep their
// defaults.
model::MethodMetrics method(const std::string& name, uint32_t loc, uint32_t complexity) {
    model::MethodMetrics m;
    m.name = name;
    m.loc = loc;
    m.complexity = complexity;
    return m;
}

// Adds a class type and sets its counts directly; the table sums these type counts, not the
// methods' own, so Order contributes loc 40 rather than 12 + 6 + 6.
void set_type(model::Project& p, const std::string& full_name, uint32_t loc, uint32_t members, uint32_t complexity,
              std::vector<model::MethodMetrics> methods = {}) {
    model::TypeMetrics& t = add_type(p, TypeKind::class_, full_name);
    t.loc = loc;
    t.members = members;
    t.complexity = complexity;
    t.methods = std::move(methods);
}

// Shop.Core (complexity 11), Shop.Api (9) and Shop.Empty (no types), deliberately not in name
// order so that the project-name tie-break of the methods is seen.
std::vector<model::Project> shop() {
    model::Project core = scanned_project("Shop.Core");
    set_type(core, "Shop.Core.Order", 40, 3, 7, {method("Validate", 12, 5), method("Total", 6, 2), method("Tax", 6, 2)});
    set_type(core, "Shop.Core.Customer", 10, 2, 2, {method("Rename", 4, 2)});
    set_type(core, "Shop.Core.Address", 5, 1, 2, {method("Zip", 4, 2)});
    model::Project api = scanned_project("Shop.Api");
    set_type(api, "Shop.Api.OrdersController", 30, 2, 9, {method("Post", 12, 5), method("Get", 5, 1)});
    return {std::move(core), std::move(api), scanned_project("Shop.Empty")};
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10 (0x80 under
// mask 0xC0).
size_t code_points(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Core's row sums its three types: loc 40 + 10 + 5 = 55, members 3 + 2 + 1 = 6, complexity 7 + 2 +
// 2 = 11; rows sort by complexity, highest first, and TOTAL adds the rows.
TEST(MetricsTable, RowsByComplexityThenNameWithTotals) {
    EXPECT_EQ(render_metrics_table(shop()),
              "project        types      loc  members  complexity\n"
              "--------------------------------------------------\n"
              "Shop.Core          3       55        6          11\n"
              "Shop.Api           1       30        2           9\n"
              "Shop.Empty         0        0        0           0\n"
              "--------------------------------------------------\n"
              "TOTAL              4       85        8          20\n");
}

// With no projects the heading and both rules still print, and the top-methods list is an empty
// string rather than a bare heading.
TEST(MetricsTable, NoProjectGivesTheFrameAndAZeroTotal) {
    EXPECT_EQ(render_metrics_table({}),
              "project        types      loc  members  complexity\n"
              "--------------------------------------------------\n"
              "--------------------------------------------------\n"
              "TOTAL              0        0        0           0\n");
    EXPECT_EQ(render_top_methods({}, 20, std::nullopt), "");
}

// Equal complexity 4 falls back to byte order of names, so Alpha precedes AlphaLonger; Zero, with
// complexity 0, comes last.
TEST(MetricsTable, EqualComplexityInNameOrderAndEmptyProjectsLast) {
    std::vector<model::Project> projects;
    projects.push_back(scanned_project("Zero"));
    for (const char* name : {"Beta", "AlphaLonger", "Alpha"}) {
        projects.push_back(scanned_project(name));
        set_type(projects.back(), std::string(name) + ".T", 1, 1, 4);
    }
    const auto lines = lines_of(render_metrics_table(projects));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2].substr(0, 12), "Alpha       ");
    EXPECT_EQ(lines[3].substr(0, 12), "AlphaLonger ");
    EXPECT_EQ(lines[4].substr(0, 12), "Beta        ");
    EXPECT_EQ(lines[5].substr(0, 12), "Zero        ");
}

// Column widths count characters, so names with non-ASCII letters line up with the rest.
TEST(MetricsTable, NonAsciiNamesAlignByCharacters) {
    std::vector<model::Project> projects;
    for (const char* name : {"Données", "Überwachungsdienst.Kern", "日本語"}) {
        projects.push_back(scanned_project(name));
        set_type(projects.back(), "T", 1, 1, 1);
    }
    const std::string table = render_metrics_table(projects);
    const auto lines = lines_of(table);
    ASSERT_EQ(lines.size(), 7u);
    // The longest name has 23 characters (24 bytes): the table is 23 + 38 wide.
    EXPECT_EQ(lines[1], std::string(61, '-'));
    // Every line is 61 code points even though the byte lengths differ, since 日本語 is three
    // characters in nine bytes and is padded by characters.
    for (const auto& line : lines) EXPECT_EQ(code_points(line), 61u) << line;
    EXPECT_EQ(lines[2], "Données                       1        1        1           1");
    EXPECT_EQ(lines[4], "日本語                           1        1        1           1");
}

// Below twelve characters the name column stays 12 wide, giving 12 + 38 = 50 dashes; a
// 20-character name widens it to 20 and the rule to 58.
TEST(MetricsTable, ShortNamesKeepTwelveAndALongNameWidensBoth) {
    auto table_for = [](const std::string& name) {
        std::vector<model::Project> projects{scanned_project(name)};
        return lines_of(render_metrics_table(projects));
    };
    EXPECT_EQ(table_for("TwelveBytes!")[1], std::string(50, '-'));
    const auto wide = table_for("A.Twenty.Byte.Name.X");
    EXPECT_EQ(wide[0].substr(0, 22), "project               ");
    EXPECT_EQ(wide[1], std::string(58, '-'));
    EXPECT_EQ(wide[2].substr(0, 23), "A.Twenty.Byte.Name.X   ");
}

// A name past the 16-bit column width is printed whole; the column and the rules stop at 65535.
TEST(MetricsTable, NameColumnWidthIsClamped) {
    // The 70000-character name is over 65535, so the rule is 65535 + 38 wide; Small, first because
    // 'S' sorts before 'n', pads to that width while the long name's row runs past it.
    const std::string huge(70000, 'n');
    std::vector<model::Project> projects{scanned_project(huge), scanned_project("Small")};
    const auto lines = lines_of(render_metrics_table(projects));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], std::string(65535 + 38, '-'));
    EXPECT_EQ(lines[2].size(), 65535u + 38u);
    EXPECT_EQ(lines[2].substr(0, 6), "Small ");
    EXPECT_EQ(lines[3], huge + "       0        0        0           0");
}

// ESC and BEL each become the three bytes EF BF BD but count as one character, so the name is 4 +
// 1 + 3 + 1 = 9 wide and pads to 12.
TEST(MetricsTable, ControlCharactersInNamesAreReplacedAndCounted) {
    std::vector<model::Project> projects{scanned_project("Evil\x1b[2J\x07")};
    const auto lines = lines_of(render_metrics_table(projects));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Evil\xEF\xBF\xBD[2J\xEF\xBF\xBD" "          0        0        0           0");
}

// Sums stop at UINT32_MAX: A's loc 4294967295 + 1 and its members 3e9 + 3e9 both hold at
// 4294967295, as does the complexity total 8 + 3e9 + 3e9.
TEST(MetricsTable, SumsStopAtTheLargestCount) {
    model::Project a = scanned_project("A");
    set_type(a, "A.One", UINT32_MAX, 3'000'000'000u, 7);
    set_type(a, "A.Two", 1, 3'000'000'000u, 1);
    model::Project b = scanned_project("B");
    set_type(b, "B.One", 5, 1, 3'000'000'000u);
    model::Project c = scanned_project("C");
    set_type(c, "C.One", 5, 1, 3'000'000'000u);
    const auto lines = lines_of(render_metrics_table({a, b, c}));
    ASSERT_EQ(lines.size(), 7u);
    // A number wider than its column is printed whole.
    EXPECT_EQ(lines[2], "B                  1        5        1  3000000000");
    EXPECT_EQ(lines[3], "C                  1        5        1  3000000000");
    // Numeric fields act as two spaces and then a right-aligned number, so a 10-digit value
    // overruns the 9-wide loc or members field by three and pushes the rest of the row right.
    EXPECT_EQ(lines[4], "A                  2  4294967295  4294967295           8");
    EXPECT_EQ(lines[6], "TOTAL              4  4294967295  4294967295  4294967295");
}

// Post and Validate tie on complexity 5 and loc 12 and split by project name; since methods come
// from more than one project, each line carries a "project::" prefix.
TEST(TopMethods, AcrossProjectsWithPrefixAndTieOrder) {
    // Equal complexity and loc: project name first; within a project type-name order, then the
    // type's own method order.
    EXPECT_EQ(render_top_methods(shop(), 6, std::nullopt),
              "\n"
              "top 6 methods by complexity:\n"
              "           5     12  Shop.Api::Shop.Api.OrdersController.Post\n"
              "           5     12  Shop.Core::Shop.Core.Order.Validate\n"
              "           2      6  Shop.Core::Shop.Core.Order.Total\n"
              "           2      6  Shop.Core::Shop.Core.Order.Tax\n"
              "           2      4  Shop.Core::Shop.Core.Address.Zip\n"
              "           2      4  Shop.Core::Shop.Core.Customer.Rename\n");
}

// The heading and the line count use the smaller of top and the methods collected, so UINT64_MAX
// with Api shows its two methods, while zero gives an empty string rather than a bare heading.
TEST(TopMethods, CountIsTheSmallerOfTopAndCollected) {
    struct Case {
        uint64_t top;
        std::optional<std::string> project;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, std::nullopt, ""},
        {0, "Api", ""},
        {1, std::nullopt,
         "\ntop 1 methods by complexity:\n           5     12  Shop.Api::Shop.Api.OrdersController.Post\n"},
        {UINT64_MAX, "Api",
         "\ntop 2 methods by complexity in Api:\n"
         "           5     12  Shop.Api.OrdersController.Post\n"
         "           1      5  Shop.Api.OrdersController.Get\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_top_methods(shop(), c.top, c.project), c.expected) << c.top;
    }
}

// --project takes every project whose name holds the text, case-sensitively.
TEST(TopMethods, ProjectSelectsBySubstring) {
    std::vector<model::Project> projects;
    for (const char* name : {"App.Core", "Core", "CoreLib", "MyCore.Tests", "core.Lower", "Other"}) {
        projects.push_back(scanned_project(name));
        set_type(projects.back(), "T", 1, 1, 1, {method("M", 1, 1)});
    }
    // Four names contain "Core"; "core.Lower" differs in case and Other lacks the text.
    EXPECT_EQ(render_top_methods(projects, 10, std::string("Core")),
              "\ntop 4 methods by complexity in Core:\n"
              "           1      1  App.Core::T.M\n"
              "           1      1  Core::T.M\n"
              "           1      1  CoreLib::T.M\n"
              "           1      1  MyCore.Tests::T.M\n");
    // One selected project: no prefix; nothing selected: no section.
    EXPECT_EQ(render_top_methods(projects, 10, std::string("Lib")),
              "\ntop 1 methods by complexity in Lib:\n           1      1  T.M\n");
    EXPECT_EQ(render_top_methods(projects, 10, std::string("Nowhere")), "");
    // An empty text selects every project.
    EXPECT_EQ(lines_of(render_top_methods(projects, 10, std::string(""))).size(), 8u);
}

TEST(TopMethods, PrefixDependsOnEveryCollectedMethodNotOnlyThoseShown) {
    // The single most complex method is Core's, but Api's methods were collected too.
    auto projects = shop();
    // Raising Validate to complexity 50 makes it the only line shown, yet it keeps its Shop.Core::
    // prefix.
    projects[0].type_metrics["Shop.Core.Order"].methods[0].complexity = 50;
    EXPECT_EQ(render_top_methods(projects, 1, std::nullopt),
              "\ntop 1 methods by complexity:\n          50     12  Shop.Core::Shop.Core.Order.Validate\n");
    // Two projects of one name count as one.
    std::vector<model::Project> twins{scanned_project("Twin", "a/Twin.csproj"), scanned_project("Twin", "b/Twin.csproj")};
    set_type(twins[0], "A", 1, 1, 1, {method("M", 1, 1)});
    set_type(twins[1], "B", 1, 1, 1, {method("N", 1, 3)});
    // The twins share one name, so no prefix appears although their methods come from two records;
    // N with complexity 3 sorts above M with 1.
    EXPECT_EQ(render_top_methods(twins, 5, std::nullopt),
              "\ntop 2 methods by complexity:\n           3      1  B.N\n           1      1  A.M\n");
}

// Shop.Empty matches but has no types, so nothing is collected and no heading prints.
TEST(TopMethods, SelectedProjectsWithoutMethodsLeaveTheSectionOut) {
    EXPECT_EQ(render_top_methods(shop(), 5, std::string("Empty")), "");
}

// The selection text is sanitised in the heading too, and the single matching project means the
// type-qualified name prints without a prefix.
TEST(TopMethods, NamesAreTerminalSafe) {
    std::vector<model::Project> projects{scanned_project("P\x1bQ")};
    set_type(projects[0], "Ns.T\x1b", 1, 1, 1, {method("M\r", 1, 1)});
    EXPECT_EQ(render_top_methods(projects, 1, std::string("\x1b")),
              "\ntop 1 methods by complexity in \xEF\xBF\xBD:\n           1      1  Ns.T\xEF\xBF\xBD.M\xEF\xBF\xBD\n");
}

}  // namespace
}  // namespace ombrix::report

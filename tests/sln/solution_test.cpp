/*
 * Checks the solution reader in two layers: parse_solution_text turns solution text into name and
 * path entries joined to a given folder, and read_solution reads a file and joins its entries to
 * that file's folder. The shared sample mixes lines the parser keeps with lines of every shape it
 * drops. The failure cases check that each read error carries a two-step chain that names the path
 * first.
 */
#include "sln/solution.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ombrix::sln {
namespace {

namespace stdfs = std::filesystem;

// Starts with the UTF-8 byte-order mark and ends its lines with CRLF. Only App, Lib and Tests are
// expected back: a folder entry, a .vbproj, a line without "=", one with a single field, a
// lowercase "project", and a path named only ".csproj" are all dropped, while a leading tab,
// trailing spaces and an upper-case extension are accepted.
constexpr std::string_view kSolution =
    "\xEF\xBB\xBF\r\n"
    "Microsoft Visual Studio Solution File, Format Version 12.00\r\n"
    "# Visual Studio Version 17\r\n"
    "Project(\"{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}\") = \"App\", \"src\\App\\App.csproj\", \"{11111111-1111-1111-1111-111111111111}\"\r\n"
    "EndProject\r\n"
    "Project(\"{2150E333-8FDC-42A3-9474-1A3956D46DE8}\") = \"src\", \"src\", \"{22222222-2222-2222-2222-222222222222}\"\r\n"
    "EndProject\r\n"
    "Project(\"{F184B08F-C81C-45F6-A57F-5ABD9991F28F}\") = \"Legacy\", \"vb\\Legacy.vbproj\", \"{33333333-3333-3333-3333-333333333333}\"\r\n"
    "EndProject\r\n"
    "\t Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"Lib\", \"..\\shared\\Lib.CSPROJ\", \"{44444444-4444-4444-4444-444444444444}\"  \r\n"
    "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") \"NoEquals\", \"x\\NoEquals.csproj\"\r\n"
    "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"OneField\"\r\n"
    "project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"LowerCase\", \"x\\LowerCase.csproj\"\r\n"
    "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"Dotfile\", \"x\\.csproj\", \"{5}\"\r\n"
    "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"Tests\", \"tests/Tests.csproj\r\n"
    "Global\r\n"
    "\tGlobalSection(SolutionConfigurationPlatforms) = preSolution\r\n"
    "EndGlobal\r\n";

TEST(ParseSolutionText, KeepsCSharpEntriesInFileOrder) {
    // Backslashes become slashes and the folder is joined in front, so "src\App\App.csproj" under
    // "/repo" gives "/repo/src/App/App.csproj"; ".." is left unresolved.
    const auto projects = parse_solution_text(kSolution, "/repo");
    const std::vector<SolutionProject> expected = {
        {"App", "/repo/src/App/App.csproj"},
        {"Lib", "/repo/../shared/Lib.CSPROJ"},
        // A last field without its closing quote runs to the end of the line.
        {"Tests", "/repo/tests/Tests.csproj"},
    };
    EXPECT_EQ(projects, expected);
}

TEST(ParseSolutionText, FieldRules) {
    struct Case {
        const char* line;
        std::vector<SolutionProject> expected;
    };
    // The last three cases judge the path by its final part: a trailing ".." or ".user" drops the
    // entry, while a trailing backslash survives as a trailing slash and the entry still counts.
    const Case cases[] = {
        // Characters between fields are skipped; further fields are ignored.
        {R"(Project("{X}") = "A"junk"B.csproj", "c.csproj")", {{"A", "B.csproj"}}},
        // There is no escape: the next quote always closes a field.
        {R"(Project("{X}") = "A""B", "a.csproj")", {}},
        {R"(Project("{X}") = "A", "sub.csproj\..")", {}},
        {R"(Project("{X}") = "A", "sub\App.csproj\")", {{"A", "sub/App.csproj/"}}},
        {R"(Project("{X}") = "A", "App.csproj.user")", {}},
    };
    // An empty folder leaves each path as written, apart from the slash conversion.
    for (const auto& c : cases) EXPECT_EQ(parse_solution_text(c.line, ""), c.expected) << c.line;
}

TEST(ReadSolution, JoinsEntriesToTheSolutionFolder) {
    testing::TempDir dir("read-solution");
    const stdfs::path sln = dir.write("Shop.sln", kSolution);
    auto projects = read_solution(sln);
    ASSERT_TRUE(projects.ok()) << projects.error().joined();
    // The same three entries survive as in the text test above.
    ASSERT_EQ(projects->size(), 3u);
    EXPECT_EQ((*projects)[0].path, dir.path() / "src/App/App.csproj");

    // A bare file name keeps its entries relative to the current folder.
    const stdfs::path old_cwd = stdfs::current_path();
    // The working folder is restored before any ASSERT, because a failing ASSERT returns early and
    // would leave every later test in this process running from the temporary folder.
    stdfs::current_path(dir.path());
    auto relative = read_solution("Shop.sln");
    stdfs::current_path(old_cwd);
    ASSERT_TRUE(relative.ok());
    EXPECT_EQ((*relative)[0].path, "src/App/App.csproj");
}

TEST(ReadSolution, ReadFailuresNameThePath) {
    testing::TempDir dir("read-solution-fail");
    // The length is given as 6 because the content holds NUL bytes, which would end a plain C
    // string; the expected cause shows the reader rejects this file as UTF-8 rather than decoding
    // it another way.
    const stdfs::path utf16 = dir.write("Utf16.sln", std::string_view("\xFF\xFEP\0r\0", 6));
    struct Case {
        stdfs::path path;
        const char* cause;
    };
    const Case cases[] = {
        {dir.path() / "missing.sln", "No such file or directory"},
        {dir.path(), "Is a directory"},
        {utf16, "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto result = read_solution(c.path);
        ASSERT_FALSE(result.ok()) << c.path;
        // Each failure has exactly two links: the context "reading <path>" first, then the
        // underlying cause.
        ASSERT_EQ(result.error().chain().size(), 2u);
        EXPECT_EQ(result.error().chain()[0], "reading " + c.path.string());
        EXPECT_EQ(result.error().chain()[1], c.cause);
    }
}

}  // namespace
}  // namespace ombrix::sln

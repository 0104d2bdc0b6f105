#include "core/paths.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ombrix::paths {
namespace {

namespace stdfs = std::filesystem;

// One row of an input and expected-output table, shared by the cleaning and prefix-stripping
// tests.
struct TextCase {
    const char* input;
    const char* expected;
};

TEST(CleanPathLexicallyWindows, Examples) {
    const TextCase cases[] = {
        {R"(C:\a\..\..\b)", R"(C:\b)"},
        {R"(C:/a//b/)", R"(C:\a\b)"},
        {R"(C:a\..\b)", R"(C:b)"},
        {R"(.)", ""},
        {R"(src\..\App\App.csproj)", R"(App\App.csproj)"},
        {R"(./a/./b/../c.csproj)", R"(a\c.csproj)"},
        // A relative path keeps the ".." it cannot resolve; a rooted one drops it.
        {R"(..\..\x.csproj)", R"(..\..\x.csproj)"},
        {R"(a\..\..\b)", R"(..\b)"},
        {R"(..\a\..\b)", R"(..\b)"},
        {R"(C:..\x)", R"(C:..\x)"},
        {R"(\a\..\..\b)", R"(\b)"},
        {R"(\)", R"(\)"},
        {R"(C:\)", R"(C:\)"},
        {R"(C:\..)", R"(C:\)"},
        {R"(\\server\share\a\..\b)", R"(\\server\share\b)"},
        {R"(\\server\share\..\..)", R"(\\server\share\)"},
        {R"(\\server\share)", R"(\\server\share\)"},
        {R"(\\?\C:\a\..\b)", R"(\\?\C:\b)"},
        // Inside a verbatim path only '\' separates.
        {R"(\\?\C:\a/b\.\c)", R"(\\?\C:\a/b\c)"},
        {R"(\\?\UNC\srv\share\x\..\y)", R"(\\?\UNC\srv\share\y)"},
        {R"(\\.\COM1\a\..)", R"(\\.\COM1\)"},
        {"", ""},
    };
    // Streaming c.input names the failing row in the test output.
    for (const auto& c : cases) EXPECT_EQ(clean_path_lexically_windows(c.input), c.expected) << c.input;
}

// Only the exact "\\?\" prefix is removed, and "\\?\UNC\" turns back into "\\"; lower-case "unc",
// the "\\.\" device form, forward slashes and POSIX text come back unchanged.
TEST(StripVerbatimPrefix, Examples) {
    const TextCase cases[] = {
        {R"(\\?\C:\a)", R"(C:\a)"},
        {R"(\\?\UNC\server\share\a)", R"(\\server\share\a)"},
        {R"(\\?\UNC)", "UNC"},
        {R"(\\?\unc\srv\x)", R"(unc\srv\x)"},
        {R"(\\.\C:\a)", R"(\\.\C:\a)"},
        {R"(//?/C:/a)", R"(//?/C:/a)"},
        {R"(\\?\)", ""},
        {"/home/user/src/App.csproj", "/home/user/src/App.csproj"},
        {"relative/App.csproj", "relative/App.csproj"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_verbatim_prefix_text(c.input), c.expected) << c.input;
        // The path overload must give the same text as the string overload for every row.
        EXPECT_EQ(strip_verbatim_prefix(stdfs::path(c.input)).native(), c.expected) << c.input;
    }
    // Text that is not valid UTF-8 keeps its prefix.
    const std::string invalid = "\\\\?\\C:\\\xff";
    EXPECT_EQ(strip_verbatim_prefix_text(invalid), invalid);
}

// There is no drive or share root here: ".." directly under "/" is dropped, the leading ".." of a
// relative path stays, and doubled or trailing "/" collapse.
TEST(CleanPathLexically, PosixForm) {
    const TextCase cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/../x", "/x"},
        {"/", "/"},
        {"../../x.csproj", "../../x.csproj"},
        {"a/../../b", "../b"},
        {"./a/./b/../c.csproj", "a/c.csproj"},
        {"src/../App/App.csproj", "App/App.csproj"},
        {".", ""},
        {"a/..", ""},
        {"a//b/", "a/b"},
        {"/src/App/../Lib/Lib.csproj", "/src/Lib/Lib.csproj"},
        // '\' is an ordinary character here: readers turn it into '/' before joining.
        {R"(a\..\b)", R"(a\..\b)"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_path_lexically(c.input).native(), c.expected) << c.input;
}

TEST(NormalizePath, ExistingPathIsCanonical) {
    testing::TempDir dir("normalize");
    const stdfs::path file = dir.write("src/App/App.csproj", "<Project/>");
    // link points at src, so reaching App.csproj through link must give the same path as the real
    // route.
    stdfs::create_directory_symlink(dir.path() / "src", dir.path() / "link");

    // src/Lib does not exist, yet the result is the existing file, so the ".." step does not need
    // Lib on disk.
    EXPECT_EQ(normalize_path(dir.path() / "src/Lib/../App/./App.csproj"), file);
    EXPECT_EQ(normalize_path(dir.path() / "link/App/App.csproj"), file);

    // The current directory is process-wide; it is put back right after the call, before the
    // check, so the following tests start from the old one.
    const stdfs::path old_cwd = stdfs::current_path();
    stdfs::current_path(dir.path() / "src");
    const stdfs::path relative = normalize_path("App/App.csproj");
    stdfs::current_path(old_cwd);
    EXPECT_EQ(relative, file);
}

TEST(NormalizePath, MissingPathIsCleanedLexically) {
    // With no file on disk the result stays relative, keeps any leading ".." and is not joined to
    // the current directory.
    EXPECT_EQ(normalize_path("ombrix-missing/src/../App/App.csproj").native(), "ombrix-missing/App/App.csproj");
    EXPECT_EQ(normalize_path("../../ombrix-missing/x.csproj").native(), "../../ombrix-missing/x.csproj");
    EXPECT_EQ(normalize_path("/ombrix-missing/a/./b/../c.csproj").native(), "/ombrix-missing/a/c.csproj");
}

TEST(SortPaths, ComponentOrder) {
    // "A/z" comes first because 'A' (0x41) is below 'a' (0x61); "a/b.csproj" appears twice so both
    // copies must survive the sort.
    std::vector<stdfs::path> paths{"a.b/c.csproj", "a/b.csproj", "b", "a/b/c", "A/z", "a", "a/b.csproj"};
    sort_paths(paths);
    // Component by component ("b" < "b.csproj", "a" < "a.b"), a path that runs out first sorting
    // first, names by their bytes (upper case first); equal paths keep their order.
    EXPECT_EQ(paths, (std::vector<stdfs::path>{"A/z", "a", "a/b/c", "a/b.csproj", "a/b.csproj", "a.b/c.csproj", "b"}));
}

// The system would resolve only the text before the NUL: a reference "App.csproj\0.x" must not
// become the existing App.csproj.
TEST(NormalizePath, TextWithNulIsCleanedLexicallyNeverResolved) {
    testing::TempDir dir("normalize-nul");
    dir.write("src/App/App.csproj", "<Project/>");
    // The length 3 keeps the NUL in the string; built from the literal alone, the text would end
    // before it.
    const std::string tail("\0.x", 3);
    const stdfs::path with_nul = (dir.path() / "src/x/../App/App.csproj").string() + tail;
    // The missing x folder is removed lexically and the tail after the NUL is kept, even though
    // the text before the NUL names an existing file.
    EXPECT_EQ(normalize_path(with_nul).native(), (dir.path() / "src/App/App.csproj").string() + tail);
}

}  // namespace
}  // namespace ombrix::paths

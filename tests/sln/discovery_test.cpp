// Project discovery on small repositories built in temporary folders: which files become projects,
// in what order, what is warned about, and how assembly references become project references.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sln/discovery.hpp"
#include "core/paths.hpp"
#include "model/path_identity.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace ombrix::sln {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using Strings = std::vector<std::string>;
using Paths = std::vector<stdfs::path>;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::string_literals;

// An SDK-style project file; `items` goes inside one ItemGroup.
std::string csproj(const std::string& items = "", const std::string& properties = "") {
    // The framework property always comes first in the group. Extra properties follow it, each
    // caller supplying its own indentation and newline.
    return "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <PropertyGroup>\n    <TargetFramework>net8.0</TargetFramework>\n" +
           properties + "  </PropertyGroup>\n  <ItemGroup>\n" + items + "  </ItemGroup>\n</Project>\n";
}

// Builds solution text with three leading bytes and CRLF line ends, one Project line per entry,
// with the entry as the path. The identifiers and the display name x are the same on every line,
// so only the path tells the entries apart.
std::string solution(const Strings& entries) {
    std::string text = "\xEF\xBB\xBF\r\nMicrosoft Visual Studio Solution File, Format Version 12.00\r\n";
    for (const auto& entry : entries) {
        text += "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"x\", \"" + entry +
                "\", \"{0B7E6C1A-2D3F-4E5A-8B9C-0D1E2F3A4B51}\"\r\nEndProject\r\n";
    }
    return text + "Global\r\nEndGlobal\r\n";
}

Strings names_of(const std::vector<model::Project>& projects) {
    Strings names;
    for (const auto& p : projects) names.push_back(p.name);
    return names;
}

Paths paths_of(const std::vector<model::Project>& projects) {
    Paths paths;
    for (const auto& p : projects) paths.push_back(p.path);
    return paths;
}

// The WARN lines that the logger wrote while `f` ran, each as the text after the target's colon.
template <typename F>
Strings warnings_during(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    const std::string err = ::testing::internal::GetCapturedStderr();
    Strings lines;
    size_t start = 0;
    // Splits at newlines; a last line without one is still taken, and an empty capture yields no
    // lines.
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        std::string line;
        // Drop the colour sequences so that plain and coloured lines read alike.
        for (size_t i = start; i < end; ++i) {
            // Skips from the escape byte through its final m, which holds for the SGR colour
            // sequences the logger writes.
            if (err[i] == '\x1b') {
                while (i < end && err[i] != 'm') ++i;
            } else {
                line += err[i];
            }
        }
        start = end + 1;
        const std::string prefix = "WARN ombrix::cli: ";
        // Every captured line must be a warning from the cli target. If one is not, the test fails
        // but the whole line is kept, so the mismatch stays visible.
        const size_t at = line.find(prefix);
        EXPECT_NE(at, std::string::npos) << line;
        lines.push_back(at == std::string::npos ? line : line.substr(at + prefix.size()));
    }
    return lines;
}

// Runs discovery with the working folder set to `cwd`, so that PATH can be given relative.
Result<std::vector<model::Project>> discover_in(const stdfs::path& cwd, const stdfs::path& path) {
    // The old working folder is restored whatever result discovery returns, so later tests see the
    // original one.
    const stdfs::path saved = stdfs::current_path();
    stdfs::current_path(cwd);
    auto result = discover_projects(path);
    stdfs::current_path(saved);
    return result;
}


// Only .csproj and .sln as the final extension count, matched without ASCII case. A bare extension
// word, a dot-file such as .csproj, a longer extension like .user, a folder named .sln midway, and
// a trailing byte that is not UTF-8 all leave both lists empty.
TEST(ClassifyProjectFile, ByExtensionIgnoringAsciiCase) {
    struct Case {
        const char* path;
        int list;  // 0 none, 1 projects, 2 solutions
    };
    const Case cases[] = {
        {"a/App.csproj", 1}, {"App.CSPROJ", 1}, {"x/Shop.SLN", 2}, {"Shop.sln", 2},
        {"readme.txt", 0},   {"csproj", 0},     {".csproj", 0},    {"a/App.csproj.user", 0},
        {"App.vbproj", 0},   {"a.sln/b", 0},    {"App.csproj\xFF", 0},
    };
    for (const auto& c : cases) {
        // A fresh DiscoveredFiles for each case, so every path is checked alone.
        DiscoveredFiles files;
        classify_project_file(c.path, files);
        EXPECT_EQ(files.projects, c.list == 1 ? Paths{c.path} : Paths{}) << c.path;
        EXPECT_EQ(files.solutions, c.list == 2 ? Paths{c.path} : Paths{}) << c.path;
    }
}

// The walk enters hidden folders and returns each list sorted by path components. That puts
// a/b.csproj ahead of a.b/c.csproj, and Z.SLN ahead of a/All.sln because upper case sorts first.
// Neither a folder with a project extension nor a symlink to a project file is taken.
TEST(DiscoverProjectFiles, WalkFindsSortedFilesAndSkipsFolders) {
    TempDir dir("disc-walk");
    dir.write("a.b/c.csproj", csproj());
    dir.write("a/b.csproj", csproj());
    dir.write("Z.SLN", solution({}));
    dir.write("a/All.sln", solution({}));
    dir.write(".hidden/H/H.csproj", csproj());
    dir.write("notes.txt", "x");
    stdfs::create_directories(dir.path() / "folder.csproj");
    // The link points at a real project, yet it is left out of the results.
    stdfs::create_symlink(dir.path() / "a/b.csproj", dir.path() / "link.csproj");

    const DiscoveredFiles files = discover_project_files(dir.path());
    const stdfs::path& r = dir.path();
    EXPECT_EQ(files.projects, (Paths{r / ".hidden/H/H.csproj", r / "a/b.csproj", r / "a.b/c.csproj"}));
    EXPECT_EQ(files.solutions, (Paths{r / "Z.SLN", r / "a/All.sln"}));

    // A file as root is classified alone.
    const DiscoveredFiles single = discover_project_files(r / "a/b.csproj");
    EXPECT_EQ(single.projects, Paths{r / "a/b.csproj"});
    EXPECT_TRUE(single.solutions.empty());
    // A missing root yields nothing, without failing.
    const DiscoveredFiles none = discover_project_files(r / "missing");
    EXPECT_TRUE(none.projects.empty() && none.solutions.empty());
}

TEST(DiscoverProjects, SolutionEntriesComeFirstAndEachFileIsReadOnce) {
    TempDir dir("disc-dedupe");
    // Two projects of one name: the one the solutions list comes first although the walk sorts it last.
    dir.write("z/Same.csproj", csproj());
    dir.write("a/Same.csproj", csproj());
    dir.write("Other/Other.csproj", csproj());
    // Both solutions list z/Same; one by a path that needs cleaning.
    dir.write("One.sln", solution({"z\\Same.csproj", "Other\\Other.csproj"}));
    dir.write("sub/Two.sln", solution({"..\\z\\.\\Same.csproj"}));

    // Result has no empty state, so it starts as an error that the lambda overwrites.
    Result<std::vector<model::Project>> result = Error("not run");
    // No warnings are expected although z/Same is listed twice under two spellings: once cleaned,
    // both name the same file, so it is read only once.
    const Strings warnings = warnings_during([&] { result = discover_projects(dir.path()); });
    ASSERT_TRUE(result.ok()) << result.error().joined();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // The final stable sort by name puts Other first. The two projects named Same keep their
    // collected order, in which solution entries precede walk finds, so z/Same stays ahead of
    // a/Same.
    EXPECT_EQ(paths_of(*result), (Paths{dir.path() / "Other/Other.csproj", dir.path() / "z/Same.csproj",
                                        dir.path() / "a/Same.csproj"}));
    for (const auto& p : *result) EXPECT_EQ(p.id, model::path_key(p.path));
}

TEST(DiscoverProjects, UnreadableCandidatesAreWarnedAboutAndLeftOut) {
    TempDir dir("disc-warn");
    dir.write("repo/Good/Good.csproj", csproj());
    dir.write("repo/Bad/Bad.csproj", "<Project><PropertyGroup></ItemGroup></Project>\n");
    stdfs::create_directories(dir.path() / "repo/Dir.csproj");
    // The solution lists a missing project, a folder with a project extension and a valid one,
    // while the walk also finds Bad; Good is listed and walked but read only once.
    dir.write("repo/All.sln", solution({"Gone\\Gone.csproj", "Dir.csproj", "Good\\Good.csproj"}));

    // PATH relative: the missing entry is named by its relative, lexically cleaned path.
    Result<std::vector<model::Project>> result = Error("not run");
    // The leading ./ and the trailing slash are cleaned away, which is why the missing entry reads
    // repo/Gone/Gone.csproj.
    const Strings warnings = warnings_during([&] { result = discover_in(dir.path(), "./repo/"); });
    ASSERT_TRUE(result.ok()) << result.error().joined();
    EXPECT_EQ(names_of(*result), Strings{"Good"});
    // Here the missing solution entry comes first, then the entry that cannot be read, then the
    // walked file that fails to parse. Each warning names the path it skipped.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "referenced csproj not found: repo/Gone/Gone.csproj");
    const std::string dir_csproj = (dir.path() / "repo/Dir.csproj").string();
    // A read failure puts skipping and the path above a reading entry and the system's text; that
    // text varies, so only the prefix is matched.
    EXPECT_THAT(warnings[1], StartsWith("skipping " + dir_csproj + ": reading " + dir_csproj + ": "));
    const std::string bad = (dir.path() / "repo/Bad/Bad.csproj").string();
    // Parse failures have no reading entry; the xml error follows the skipping prefix directly.
    EXPECT_THAT(warnings[2], StartsWith("skipping " + bad + ": xml error: "));
}

// Special files and NUL bytes: nothing blocks, nothing is read outside what the texts name.
TEST(DiscoverProjects, SpecialFilesAndPathsWithNulAreNeverRead) {
    TempDir dir("disc-special");
    // Cut at its NUL, the second entry would name this file, which reads as a project.
    const stdfs::path secret = dir.write("secret.txt", csproj("", "    <AssemblyName>Secret</AssemblyName>\n"));
    const stdfs::path repo = dir.path() / "repo";
    // The s suffix builds a std::string that keeps the embedded NUL, so the Include value written
    // to the file contains it.
    dir.write("repo/Good/Good.csproj", csproj("    <ProjectReference Include=\"..\\Good\\Good.csproj\0.x\" />\n"s));
    // A named pipe with a project extension: opening it for reading would block until a writer
    // appears.
    ASSERT_EQ(::mkfifo((repo / "Pipe.csproj").c_str(), 0600), 0);
    // A link with a project extension that resolves to a device whose reads never end.
    stdfs::create_symlink("/dev/zero", repo / "Zero.csproj");
    // Cut at its NUL, each of the first two entries would name an existing file, so a not-found
    // warning for each shows the entry was kept whole.
    dir.write("repo/All.sln", solution({"/dev/zero\0.csproj"s, secret.string() + "\0.csproj"s, "Pipe.csproj",
                                        "Zero.csproj", "Good\\Good.csproj"}));

    // The walk lists the FIFO and the link too, but never as project files.
    Result<std::vector<model::Project>> result = Error("not run");
    const Strings warnings = warnings_during([&] { result = discover_projects(repo); });
    ASSERT_TRUE(result.ok()) << result.error().joined();
    ASSERT_EQ(names_of(*result), Strings{"Good"});
    // Two not-found warnings come from the NUL entries. The pipe and link warnings come from their
    // solution entries, since the walk does not classify those files as projects. The link is
    // reported under its target /dev/zero.
    const std::string pipe = (repo / "Pipe.csproj").string();
    // The NUL itself never reaches the terminal: log lines show it as U+FFFD.
    EXPECT_EQ(warnings, (Strings{"referenced csproj not found: /dev/zero\uFFFD.csproj"s,
                                 "referenced csproj not found: " + secret.string() + "\uFFFD.csproj"s,
                                 "skipping " + pipe + ": reading " + pipe + ": not a regular file",
                                 "skipping /dev/zero: reading /dev/zero: not a regular file"}));
    // A project reference with a NUL keeps it: it names no project, not Good itself.
    const Paths refs = (*result)[0].project_refs;
    ASSERT_EQ(refs.size(), 1u);
    // native() exposes the raw bytes, so the expectation sees the NUL and the .x after it,
    // appended to the resolved path.
    EXPECT_EQ(refs[0].native(), (repo / "Good/Good.csproj").string() + "\0.x"s);
    EXPECT_NE(paths::normalize_path(refs[0]), (*result)[0].path);

    // PATH itself may be a FIFO or a device: read as the file it claims to be, never walked or waited on.
    const Strings pipe_warnings = warnings_during([&] { result = discover_projects(repo / "Pipe.csproj"); });
    ASSERT_TRUE(result.ok()) << result.error().joined();
    // A project path that is not a regular file gives an empty result and a warning, not an error.
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(pipe_warnings, Strings{"skipping " + pipe + ": reading " + pipe + ": not a regular file"});
    ASSERT_EQ(::mkfifo((repo / "Pipe.sln").c_str(), 0600), 0);
    // A solution named directly that cannot be read is an error, unlike a named project file,
    // which only warns.
    auto pipe_sln = discover_projects(repo / "Pipe.sln");
    ASSERT_FALSE(pipe_sln.ok());
    EXPECT_EQ(pipe_sln.error().chain(), (Strings{"reading " + (repo / "Pipe.sln").string(), "not a regular file"}));
    // A path that is not a folder and has neither extension is rejected with a single message,
    // without any reading entry.
    auto device = discover_projects("/dev/null");
    ASSERT_FALSE(device.ok());
    EXPECT_EQ(device.error().chain(), Strings{"unsupported file: /dev/null"});
}

// A listed project in a folder we may not enter exists as far as we know: the system's reason is
// given, not "not found". Root enters every folder, so the check runs as the user "nobody".
TEST(DiscoverProjects, ProjectInAFolderWeMayNotEnterGivesTheReason) {
    TempDir dir("disc-locked");
    // The test is skipped when the temporary folder cannot be reached by an unprivileged user,
    // since the child must read the solution and Open.
    if (!test::reachable_by_anyone(dir.path())) GTEST_SKIP() << dir.path() << " is not reachable by an unprivileged user";
    dir.write("locked/Hidden/Hidden.csproj", csproj());
    dir.write("Open/Open.csproj", csproj());
    const stdfs::path sln = dir.write("All.sln", solution({"locked\\Hidden\\Hidden.csproj", "Open\\Open.csproj"}));
    // owner_all alone clears every group and other bit, so the unprivileged child cannot enter
    // locked.
    stdfs::permissions(dir.path() / "locked", stdfs::perms::owner_all);

    // The child turns its result and warnings into one text, and only that returned text is
    // compared afterwards.
    const auto text = test::in_unprivileged_child([&] {
        Result<std::vector<model::Project>> result = Error("not run");
        const Strings warnings = warnings_during([&] { result = discover_projects(sln); });
        std::string out = result.ok() ? "" : "error: " + result.error().joined() + "\n";
        if (result.ok()) {
            for (const auto& p : *result) out += "project: " + p.name + "\n";
        }
        for (const auto& w : warnings) out += w + "\n";
        return out;
    });
    // Permissions are restored before any ASSERT can return early, leaving the folder enterable
    // again for the rest of the run.
    stdfs::permissions(dir.path() / "locked", stdfs::perms::owner_all | stdfs::perms::group_read |
                                                   stdfs::perms::group_exec | stdfs::perms::others_read |
                                                   stdfs::perms::others_exec);
    ASSERT_TRUE(text) << "the unprivileged child failed";
    const std::string hidden = (dir.path() / "locked/Hidden/Hidden.csproj").string();
    // The locked project appears as a read failure carrying the system's permission text rather
    // than a not-found warning, and Open is still returned.
    EXPECT_EQ(*text, "project: Open\nskipping " + hidden + ": reading " + hidden + ": Permission denied\n");
}

// Naming a .csproj discovers that file alone. Lib is not read although App references it, yet the
// reference is still stored as a resolved path.
TEST(DiscoverProjects, OneProjectFileYieldsOnlyThatProject) {
    TempDir dir("disc-single");
    dir.write("Lib/Lib.csproj", csproj());
    const stdfs::path app =
        dir.write("App/App.csproj", csproj("    <ProjectReference Include=\"..\\Lib\\Lib.csproj\" />\n"));
    auto result = discover_projects(app);
    ASSERT_TRUE(result.ok()) << result.error().joined();
    ASSERT_EQ(names_of(*result), Strings{"App"});
    EXPECT_EQ((*result)[0].project_refs, Paths{dir.path() / "Lib/Lib.csproj"});
}

// A solution named directly limits discovery to its entries, so A in the same folder is not
// walked; the SLN extension is matched without case.
TEST(DiscoverProjects, SolutionPathWithUpperCaseExtension) {
    TempDir dir("disc-sln");
    dir.write("A/A.csproj", csproj());
    dir.write("B/B.csproj", csproj());
    const stdfs::path sln = dir.write("Only.SLN", solution({"B\\B.csproj"}));
    auto result = discover_projects(sln);
    ASSERT_TRUE(result.ok()) << result.error().joined();
    EXPECT_EQ(names_of(*result), Strings{"B"});
}

// Relative paths are reported as given, not resolved: readme.txt appears in the unsupported
// message, and no/such/folder in the resolving entry above the system's text.
TEST(DiscoverProjects, PathErrors) {
    TempDir dir("disc-errors");
    dir.write("readme.txt", "hello\n");
    dir.write("Broken.sln", "\xFF\xFE\xFD not text");
    dir.write("repo/Broken.sln", "\xFF\xFE\xFD not text");

    auto unsupported = discover_in(dir.path(), "readme.txt");
    ASSERT_FALSE(unsupported.ok());
    EXPECT_EQ(unsupported.error().chain(), Strings{"unsupported file: readme.txt"});

    auto missing = discover_in(dir.path(), "no/such/folder");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().chain(), (Strings{"resolving no/such/folder", "No such file or directory"}));

    // A solution that cannot be read fails discovery, whether named or found by the walk.
    for (const char* path : {"Broken.sln", "repo"}) {
        auto broken = discover_in(dir.path(), path);
        ASSERT_FALSE(broken.ok()) << path;
        EXPECT_THAT(broken.error().message(), StartsWith("reading ")) << path;
        EXPECT_THAT(broken.error().message(), HasSubstr("Broken.sln")) << path;
    }
}

// An empty folder is not an error; it yields an empty list.
TEST(DiscoverProjects, EmptyFolderGivesNoProjects) {
    TempDir dir("disc-empty");
    auto result = discover_projects(dir.path());
    ASSERT_TRUE(result.ok()) << result.error().joined();
    EXPECT_TRUE(result->empty());
}

TEST(DiscoverProjects, IgnoreFiles) {
    struct Case {
        const char* marker;  // a repository marker in the walked folder, or nothing
        bool walk_above;     // walk a folder below the marker's folder
        Strings expected;
    };
    // ".gitignore" names Git/, ".ignore" names Plain/; Kept/ and .dot/ are always found.
    const Case cases[] = {
        {nullptr, false, {"Dot", "Git", "Kept"}},
        {".git", false, {"Dot", "Kept"}},
        {".jj", false, {"Dot", "Kept"}},
        {".git", true, {"Dot", "Kept"}},
    };
    // Each case gets a fresh folder. Without a marker only .ignore applies, so Git/ is kept; with
    // either marker .gitignore applies too. With walk_above the marker sits one level above the
    // walked folder inner, and inner's ignore files still apply.
    for (const auto& c : cases) {
        TempDir dir("disc-ignore");
        // An empty root places the files directly in the temporary folder, and the walk starts
        // there.
        const stdfs::path root = c.walk_above ? stdfs::path("inner") : stdfs::path();
        if (c.marker) stdfs::create_directories(dir.path() / c.marker);
        dir.write(root / ".gitignore", "Git/\n");
        dir.write(root / ".ignore", "Plain/\n");
        dir.write(root / "Git/Git.csproj", csproj());
        dir.write(root / "Plain/Plain.csproj", csproj());
        dir.write(root / "Kept/Kept.csproj", csproj());
        dir.write(root / ".dot/Dot/Dot.csproj", csproj());
        auto result = discover_projects(dir.path() / root);
        ASSERT_TRUE(result.ok()) << result.error().joined();
        EXPECT_EQ(names_of(*result), c.expected) << (c.marker ? c.marker : "no marker") << c.walk_above;
    }
}

// An .ignore file in the parent of the walked folder still excludes Skipped/, even with no
// repository marker present.
TEST(DiscoverProjects, IgnoreFileAboveTheRootApplies) {
    TempDir dir("disc-ignore-above");
    dir.write(".ignore", "Skipped/\n");
    dir.write("repo/Skipped/S.csproj", csproj());
    dir.write("repo/Kept/K.csproj", csproj());
    auto result = discover_projects(dir.path() / "repo");
    ASSERT_TRUE(result.ok()) << result.error().joined();
    EXPECT_EQ(names_of(*result), Strings{"K"});
}

// Names sort by raw bytes, so upper-case A precedes a. The assembly name ab from X.csproj is what
// gets sorted, landing between a and b.
TEST(DiscoverProjects, SortedByNameBytes) {
    TempDir dir("disc-names");
    dir.write("1/b.csproj", csproj());
    dir.write("2/a.csproj", csproj());
    dir.write("3/A.csproj", csproj());
    dir.write("4/X.csproj", csproj("", "    <AssemblyName>ab</AssemblyName>\n"));
    auto result = discover_projects(dir.path());
    ASSERT_TRUE(result.ok()) << result.error().joined();
    EXPECT_EQ(names_of(*result), (Strings{"A", "a", "ab", "b"}));
}

// Only references without a version take one from the nearest Directory.Packages.props, matched
// case-sensitively. An explicit Version stays even when the central file pins another.
TEST(DiscoverProjects, CentralPackageVersions) {
    TempDir dir("disc-cpm");
    dir.write("Directory.Packages.props",
              "<Project><ItemGroup>\n"
              "  <PackageVersion Include=\"Listed\" Version=\"1.2.3\" />\n"
              "  <PackageVersion Include=\"Pinned\" Version=\"9.9.9\" />\n"
              "</ItemGroup></Project>\n");
    dir.write("src/App/App.csproj", csproj("    <PackageReference Include=\"Listed\" />\n"
                                           "    <PackageReference Include=\"listed\" />\n"
                                           "    <PackageReference Include=\"Unlisted\" />\n"
                                           "    <PackageReference Include=\"Pinned\" Version=\"1.0.0\" />\n"));
    auto result = discover_projects(dir.path());
    ASSERT_TRUE(result.ok()) << result.error().joined();
    ASSERT_EQ(result->size(), 1u);
    const auto& packages = (*result)[0].package_refs;
    ASSERT_EQ(packages.size(), 4u);
    EXPECT_EQ(packages[0].version, "1.2.3");
    EXPECT_EQ(packages[1].version, std::nullopt);  // names match case-sensitively
    EXPECT_EQ(packages[2].version, std::nullopt);
    EXPECT_EQ(packages[3].version, "1.0.0");
}

// The central file matters only when some reference lacks a version. The tree under a/, which has
// only pinned references, succeeds despite the broken file above it. Adding an unversioned project
// fails the whole discovery, with the file named in the outermost message.
TEST(DiscoverProjects, BadPackagesPropsFailsOnlyWhenNeeded) {
    struct Case {
        const char* props;
        const char* expected_message;  // the outermost message, which names the file
    };
    const Case cases[] = {
        {"<Project><ItemGroup></PropertyGroup></Project>", "parsing "},
        {"<Project>\xFF\xFE</Project>", "reading "},
    };
    for (const auto& c : cases) {
        TempDir dir("disc-bad-props");
        const stdfs::path props = dir.write("Directory.Packages.props", c.props);
        dir.write("a/Pinned/Pinned.csproj", csproj("    <PackageReference Include=\"P\" Version=\"1.0\" />\n"));
        auto pinned = discover_projects(dir.path() / "a");
        ASSERT_TRUE(pinned.ok()) << pinned.error().joined();
        EXPECT_EQ(names_of(*pinned), Strings{"Pinned"});

        dir.write("b/Unpinned/Unpinned.csproj", csproj("    <PackageReference Include=\"P\" />\n"));
        auto unpinned = discover_projects(dir.path());
        ASSERT_FALSE(unpinned.ok()) << c.props;
        EXPECT_EQ(unpinned.error().message(), c.expected_message + props.string());
        // Only the parse case has an xml error beneath it; the inner message of the read case is
        // not checked.
        if (std::string(c.expected_message) == "parsing ") {
            ASSERT_EQ(unpinned.error().chain().size(), 2u);
            EXPECT_THAT(unpinned.error().chain()[1], StartsWith("xml error: "));
        }
    }
}

// A Reference becomes a project ref when its text before the first comma, trimmed, names another
// discovered project without regard to case; it then leaves assembly_refs. The ' util ' entry adds
// no second ref because the ProjectReference already names Util once cleaned. The self-reference
// App and the unknown System.Xml stay assembly refs, and TWIN, matching two projects, resolves to
// Dup2's.
TEST(DiscoverProjects, AssemblyReferencesToDiscoveredProjects) {
    TempDir dir("disc-asm");
    const stdfs::path r = dir.path();
    dir.write("Core/Core.csproj", csproj());
    dir.write("Util/Util.csproj", csproj());
    dir.write("Dup1/Dup.csproj", csproj("", "    <AssemblyName>Twin</AssemblyName>\n"));
    dir.write("Dup2/Dup.csproj", csproj("", "    <AssemblyName>twin</AssemblyName>\n"));
    dir.write("App/App.csproj",
              csproj("    <ProjectReference Include=\"..\\Util\\..\\Util\\Util.csproj\" />\n"
                     "    <Reference Include=\"Core, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null\" />\n"
                     "    <Reference Include=\"App\" />\n"
                     "    <Reference Include=\" util \" />\n"
                     "    <Reference Include=\"TWIN\" />\n"
                     "    <Reference Include=\"System.Xml, Version=4.0.0.0\" />\n"
                     "    <Reference Include=\"core\" />\n"));
    auto result = discover_projects(r);
    ASSERT_TRUE(result.ok()) << result.error().joined();
    ASSERT_EQ(names_of(*result), (Strings{"App", "Core", "Twin", "Util", "twin"}));
    const model::Project& app = (*result)[0];
    EXPECT_EQ(app.assembly_refs, (Strings{"App", "System.Xml, Version=4.0.0.0"}));
    EXPECT_EQ(app.project_refs, (Paths{r / "Util/Util.csproj", r / "Core/Core.csproj", r / "Dup2/Dup.csproj",
                                       r / "Core/Core.csproj"}));
}

// resolve_project_references works on records alone, reading no files. Existing refs are compared
// after cleaning, so Self's /r/x/../Core/Core.csproj absorbs its core reference while the stored
// path stays uncleaned.
TEST(ResolveProjectReferences, OnRecords) {
    auto project = [](std::string name, stdfs::path path, Strings assembly_refs, Paths project_refs = {}) {
        model::Project p;
        p.name = std::move(name);
        p.path = std::move(path);
        p.assembly_refs = std::move(assembly_refs);
        p.project_refs = std::move(project_refs);
        return p;
    };
    std::vector<model::Project> projects{
        project("Core", "/r/Core/Core.csproj", {"Self", "İx"}),
        project("Self", "/r/Self/Self.csproj", {"Self, Version=1.0", "core"}, {"/r/x/../Core/Core.csproj"}),
        project("i̇x", "/r/Ix/Ix.csproj", {}),
    };
    resolve_project_references(projects);
    // Full Unicode lower case: "İx" names "i̇x".
    EXPECT_EQ(projects[0].assembly_refs, Strings{});
    // Core's new refs follow its assembly_refs order: Self first, then İx through full case
    // folding.
    EXPECT_EQ(projects[0].project_refs, (Paths{"/r/Self/Self.csproj", "/r/Ix/Ix.csproj"}));
    // Self's own 'Self, Version=1.0' names itself and so stays an assembly ref.
    EXPECT_EQ(projects[1].assembly_refs, Strings{"Self, Version=1.0"});
    EXPECT_EQ(projects[1].project_refs, Paths{"/r/x/../Core/Core.csproj"});
}

// The ids record input positions. Bytes order A before a before b, and the two b entries keep
// their input order, 0 then 2, so the sort is stable.
TEST(SortProjectsByName, StableAndBytewise) {
    std::vector<model::Project> projects(4);
    const char* names[] = {"b", "A", "b", "a"};
    for (size_t i = 0; i < projects.size(); ++i) {
        projects[i].name = names[i];
        projects[i].id = i;
    }
    sort_projects_by_name(projects);
    std::vector<uint64_t> ids;
    for (const auto& p : projects) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 3, 0, 2}));
}

}  // namespace
}  // namespace ombrix::sln

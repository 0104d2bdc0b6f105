// The source scan parses on several threads; what a user gets must not depend on how many. The
// built binary scans one generated repository with OMBRIX_JOBS set to 1, 2 and 8, cold and then
// after edits, and every run's standard output, log lines and cache file are compared byte for byte.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

constexpr int kFiles = 3000;

// Every file gets this modification time (plus a few nanoseconds of its own), so that the cache
// file, which stores the times, is the same bytes in every regeneration of the repository.
void write_at(const stdfs::path& path, std::string_view text, long nanos) {
    stdfs::create_directories(path.parent_path());
    ASSERT_TRUE(fs::write_file_atomic(path, text).ok()) << path;
    const struct timespec times[2] = {{1700000000, nanos}, {1700000000, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string small_file(int i) {
    // Partial classes spread over many files: their merged spans and methods carry file ids, so
    // any change of file order shows in the output.
    return fmt::format(
        "using System;\nusing N{0}.Inner;\n\nnamespace N{1}\n{{\n    [Serializable]\n"
        "    public partial class C{2} : Base{3}, I{4}\n    {{\n        private Dep{5} _d{6};\n"
        "        public int M{6}(int x) {{ if (x > {6}) {{ return x; }} return x is Foo{3} ? 1 : 0; }}\n    }}\n}}\n",
        i % 5, i % 7, i % 40, i % 3, i % 11, i % 13, i);
}

// A repository of kFiles small files in four projects: App with a nested project Lib, and two
// projects sharing the folder Shared (the second one's files are cache hits). Among the files: text
// that is not UTF-8 (one in Shared, listed by both projects), a file nested too deeply to scan,
// syntax errors, and one file far larger than the rest.
void generate(const stdfs::path& root) {
    std::error_code ec;
    stdfs::remove_all(root, ec);
    stdfs::create_directories(root);
    const std::string csproj = "<Project Sdk=\"Microsoft.NET.Sdk\"><PropertyGroup><TargetFramework>net8.0"
                               "</TargetFramework></PropertyGroup></Project>";
    for (const char* project : {"App/App.csproj", "App/Lib/Lib.csproj", "Shared/S1.csproj", "Shared/S2.csproj"}) {
        stdfs::create_directories((root / project).parent_path());
        ASSERT_TRUE(fs::write_file_atomic(root / project, csproj).ok());
    }
    for (int i = 0; i < kFiles; ++i) {
        const char* folder = i % 10 == 0 ? "App/Lib" : i % 10 == 1 ? "Shared" : "App";
        write_at(root / folder / fmt::format("F{:02}", i % 17) / fmt::format("File{:04}.cs", i), small_file(i), i);
    }
    write_at(root / "App/F03/Broken.cs", "class Broken { void M( { if (", 1);
    write_at(root / "App/F05/Latin1.cs", "class L { string s = \"caf\xE9\"; }", 2);
    write_at(root / "Shared/NotUtf8.cs", "class S { string s = \"\xC3\x28\"; }", 3);
    std::string deep;
    for (int i = 0; i < 600; ++i) deep += "class D{";
    deep += std::string(600, '}');
    write_at(root / "App/F07/Deep.cs", deep, 4);
    std::string large = "namespace Big {\n";
    for (int i = 0; i < 4000; ++i) large += fmt::format("class Big{0} : Base{1} {{ void M() {{ if (true) {{}} }} }}\n", i, i % 9);
    write_at(root / "App/Large.cs", large + "}\n", 5);
}

// Edits between the first and the second run: changed, deleted and new files.
void edit(const stdfs::path& root) {
    for (int i = 2; i < kFiles; i += 97) {
        const char* folder = i % 10 == 0 ? "App/Lib" : i % 10 == 1 ? "Shared" : "App";
        const stdfs::path file = root / folder / fmt::format("F{:02}", i % 17) / fmt::format("File{:04}.cs", i);
        if (i % 2 == 0) {
            write_at(file, small_file(i + 1) + "// edited\n", 7);
        } else {
            stdfs::remove(file);
        }
    }
    for (int i = 0; i < 10; ++i) write_at(root / "App/New" / fmt::format("New{}.cs", i), small_file(kFiles + i), 8);
}

struct Seen {
    std::string out;
    std::string err;  // log lines without their time stamps
    std::string cache;
};

Seen scan_with(const stdfs::path& root, int jobs) {
    test::RunOptions options;
    options.env = {{"NO_COLOR", "1"},
                   {"OMBRIX_LOG", "warn,ombrix::source_scan=debug"},
                   {"OMBRIX_JOBS", std::to_string(jobs)}};
    const test::RunResult run = test::run_ombrix({"scan", root.string(), "--source-scan", "--format", "json"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    Seen seen;
    seen.out = run.out;
    for (size_t pos = 0; pos < run.err.size();) {
        size_t eol = run.err.find('\n', pos);
        if (eol == std::string::npos) eol = run.err.size();
        const std::string line = run.err.substr(pos, eol - pos);
        const size_t space = line.find(' ');
        seen.err += (space == std::string::npos ? line : line.substr(space + 1)) + "\n";
        pos = eol + 1;
    }
    auto bytes = fs::read_file(root / ".ombrix/cache/source_scan.bin", fs::max_cache_file);
    EXPECT_TRUE(bytes.ok());
    if (bytes) seen.cache = std::move(*bytes);
    return seen;
}

TEST(ParallelScan, OutputLogAndCacheAreTheSameForAnyNumberOfWorkers) {
    testing::TempDir tmp("parallel-scan");
    if (auto marker = testing::ignore_marker_above(tmp.path())) GTEST_SKIP() << "temporary folder lies below " << *marker;
    const stdfs::path root = tmp.path() / "repo";

    std::vector<std::pair<Seen, Seen>> runs;  // cold, then after the edits
    for (int jobs : {1, 2, 8}) {
        generate(root);
        Seen cold = scan_with(root, jobs);
        edit(root);
        Seen edited = scan_with(root, jobs);
        runs.emplace_back(std::move(cold), std::move(edited));
    }

    // The one-worker run holds what this test is about, each line where a one-thread scan puts it:
    // a project's warnings in its file order before its own line, the file that is not UTF-8 in
    // Shared warned about for both projects listing it, and the second of these counting as hits.
    const Seen& cold = runs[0].first;
    const auto path = [&](const char* rel) { return (root / rel).string(); };
    const std::string not_utf8 = "stream did not contain valid UTF-8";
    EXPECT_EQ(cold.err,
              fmt::format(" WARN ombrix::source_scan: failed to parse {0}: reading {0}: {1}\n"
                          " WARN ombrix::source_scan: failed to parse {2}: nesting deeper than 512\n"
                          "DEBUG ombrix::source_scan: App: 2402 sources, 6 usings, 8 ns, 4224 types\n"
                          "DEBUG ombrix::source_scan: Lib: 300 sources, 2 usings, 7 ns, 28 types\n"
                          " WARN ombrix::source_scan: failed to parse {3}: reading {3}: {1}\n"
                          "DEBUG ombrix::source_scan: S1: 300 sources, 2 usings, 7 ns, 28 types\n"
                          " WARN ombrix::source_scan: failed to parse {3}: reading {3}: {1}\n"
                          "DEBUG ombrix::source_scan: S2: 300 sources, 2 usings, 7 ns, 28 types\n"
                          "DEBUG ombrix::source_scan: source-scan cache: 300 hits, 3006 misses, 3002 live entries\n",
                          path("App/F05/Latin1.cs"), not_utf8, path("App/F07/Deep.cs"), path("Shared/NotUtf8.cs")));
    EXPECT_THAT(runs[0].second.err,
                HasSubstr("DEBUG ombrix::source_scan: source-scan cache: 3268 hits, 30 misses, 2997 live entries\n"));
    EXPECT_THAT(cold.out, HasSubstr("\"spans\""));

    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(fmt::format("run {} against one worker", i));
        for (int phase = 0; phase < 2; ++phase) {
            const Seen& want = phase == 0 ? runs[0].first : runs[0].second;
            const Seen& got = phase == 0 ? runs[i].first : runs[i].second;
            EXPECT_TRUE(got.out == want.out) << "standard output differs, phase " << phase;
            EXPECT_EQ(got.err, want.err) << "phase " << phase;
            EXPECT_TRUE(got.cache == want.cache) << "cache file differs, phase " << phase;
        }
    }
}

}  // namespace
}  // namespace ombrix

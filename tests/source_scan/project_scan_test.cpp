/*
 * Exercises the source scan that gives each project its C# files and merges what is extracted from
 * them into project-level fields, together with the on-disk cache that spares extraction of
 * unchanged files. The fixture builds every case in a fresh temporary folder, points HOME away
 * from the user's files, and runs each scan with stderr captured, so the DEBUG and WARN lines of
 * the source_scan target become a list of events to compare. Cases cover file selection and order,
 * partial types, unreadable or oversized input, cache hits, misses, pruning and rebuilding, and
 * cache paths that are links or special files.
 */
#include "source_scan/project_scan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cache/source_scan_cache.hpp"
#include "core/fs.hpp"
#include "core/log.hpp"
#include "source_scan/scan.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::source_scan {
namespace {

namespace fsys = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The DEBUG events of the scan are part of what these tests check; set before the logger reads it.
const bool kLogConfigured = [] {
    ::setenv("OMBRIX_LOG", "warn,ombrix::source_scan=debug", 1);
    ::setenv("NO_COLOR", "1", 1);
    // Returning true lets SetUp assert the value, so every test depends on this initializer having
    // run before log::init_from_env.
    return true;
}();

// Everything one scan leaves behind: the per-project results, the raw stderr text, and the
// source_scan lines parsed from it in order.
struct ScanRun {
    std::vector<ProjectScan> scans;
    std::vector<std::string> events;  // "WARN message" / "DEBUG message" of target ombrix::source_scan
    std::string stderr_text;
};

class ProjectScanTest : public ::testing::Test {
protected:
    // Held in an optional so SetUp can build it with its name and TearDown can remove it at a
    // known point, after the environment has been put back.
    std::optional<testing::TempDir> dir_;
    void SetUp() override {
        ASSERT_TRUE(kLogConfigured);
        // Configures logging from the environment set above, in every test, before the first scan
        // writes to stderr.
        log::init_from_env();
        dir_.emplace("pscan");
        base_ = dir_->path();
        // Ignore files or a repository above the temporary folder would change every listing.
        if (auto marker = testing::ignore_marker_above(base_)) GTEST_SKIP() << "temporary folder lies below " << *marker;
        // The user's global git excludes file must not reach the repository cases.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            // An unset variable is saved as nullopt, so TearDown unsets it again instead of
            // leaving it set to an empty string.
            if (const char* old = std::getenv(name)) saved_env_.emplace_back(name, old);
            else saved_env_.emplace_back(name, std::nullopt);
        }
        // HOME now points at an empty folder inside the test folder and XDG_CONFIG_HOME is
        // removed, so no user-wide ignore file can be reached through either.
        fsys::create_directories(base_ / "home");
        ::setenv("HOME", (base_ / "home").c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Restores the saved variables first and then drops the temporary folder, so each test starts
    // from the environment the process began with.
    void TearDown() override {
        for (const auto& [name, value] : saved_env_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        dir_.reset();
    }

    // Creates any missing folders and writes through write_file_atomic; a failed write is only an
    // EXPECT, so the test goes on and its later checks show the effect.
    fsys::path write(const fsys::path& rel, std::string_view text) {
        const fsys::path full = base_ / rel;
        fsys::create_directories(full.parent_path());
        EXPECT_TRUE(fs::write_file_atomic(full, text).ok()) << full;
        return full;
    }

    // Writes a minimal SDK-style project file and fills only path and name; an empty name falls
    // back to the file stem, so "App/Nested/Nested.csproj" is named "Nested".
    model::Project project(const fsys::path& rel, std::string name = {}) {
        model::Project p;
        p.path = write(rel, "<Project Sdk=\"Microsoft.NET.Sdk\" />");
        p.name = name.empty() ? p.path.stem().string() : std::move(name);
        return p;
    }

    // Walks stderr line by line and keeps only lines with the " ombrix::source_scan: " marker;
    // each kept line becomes its level word plus the text after the marker, so a line ending in
    // "ombrix::source_scan: A: 2 sources, ..." yields "DEBUG A: 2 sources, ...". Any line without
    // " WARN " is labelled DEBUG.
    static std::vector<std::string> events_of(const std::string& err) {
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < err.size()) {
            size_t eol = err.find('\n', pos);
            // A last line without a newline still counts.
            if (eol == std::string::npos) eol = err.size();
            const std::string line = err.substr(pos, eol - pos);
            pos = eol + 1;
            const std::string marker = " ombrix::source_scan: ";
            const size_t at = line.find(marker);
            if (at == std::string::npos) continue;
            const std::string level = line.find(" WARN ") != std::string::npos ? "WARN " : "DEBUG ";
            out.push_back(level + line.substr(at + marker.size()));
        }
        return out;
    }

    // Runs scan_project_sources with stderr captured; a failed result is an EXPECT failure and
    // leaves scans empty.
    ScanRun scan(const std::vector<model::Project>& projects, const std::optional<fsys::path>& cache_path = std::nullopt,
             const std::optional<fsys::path>& root = std::nullopt) {
        ScanRun run;
        ::testing::internal::CaptureStderr();
        auto result = scan_project_sources(projects, cache_path, root);
        run.stderr_text = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(result.ok());
        if (result.ok()) run.scans = std::move(*result);
        run.events = events_of(run.stderr_text);
        return run;
    }

    // Source files relative to the temporary folder, in scan order.
    std::vector<std::string> rel_files(const ProjectScan& s) const {
        std::vector<std::string> out;
        // Paths are made relative lexically, without touching the disk.
        for (const auto& f : s.source_files) out.push_back(f.lexically_relative(base_).string());
        return out;
    }

    // Returns the cache statistics event without its "DEBUG " prefix of six characters, or an
    // empty string when the scan logged none, as happens without a cache path.
    std::string cache_stats(const ScanRun& run) const {
        for (const auto& e : run.events) {
            if (e.rfind("DEBUG source-scan cache:", 0) == 0) return e.substr(6);
        }
        return {};
    }

    fsys::path base_;
    // Each entry pairs a variable name with its value before SetUp, or nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// cmp_parent_then_name puts a folder's own files before those of its subfolders and compares
// folder names as whole components, byte by byte.
TEST(CmpParentThenName, DirectoryFilesFirstThenSubfoldersByBytes) {
    std::vector<fsys::path> paths = {"A/B.X/k.cs", "A/B/a.cs", "A/z.cs", "A/b.cs"};
    std::stable_sort(paths.begin(), paths.end(), cmp_parent_then_name);
    // b.cs and z.cs sit directly in A and come first; B precedes B.X because the component B ends
    // where B.X goes on.
    EXPECT_THAT(paths, ElementsAre("A/b.cs", "A/z.cs", "A/B/a.cs", "A/B.X/k.cs"));

    struct Case {
        const char* a;
        const char* b;
        bool before;
    };
    // The last case shows why whole components matter: as plain strings "/r/x-y/" sorts before
    // "/r/x/" because '-' is below '/', but comparing the component x with x-y puts x first. The
    // equal pair returns false, so a path never sorts before itself, as std::stable_sort requires.
    const Case cases[] = {
        {"A/z.cs", "A/B/a.cs", true},     // own files before a subfolder's
        {"A/B/a.cs", "A/z.cs", false},
        {"A/B/z.cs", "A/B.X/a.cs", true},  // whole components: B before B.X
        {"A/B/z.cs", "A/AB/a.cs", false},  // "AB" < "B" by bytes
        {"a.cs", "A/a.cs", true},          // no parent before any parent
        {"A/B.cs", "A/a.cs", true},        // names by bytes, upper case first
        {"A/a.cs", "A/a.cs", false},
        {"A/a", "A/a.cs", true},           // a name that is a leading part sorts first
        {"/r/x/a.cs", "/r/x-y/a.cs", true},
    };
    for (const auto& c : cases) EXPECT_EQ(cmp_parent_then_name(c.a, c.b), c.before) << c.a << " vs " << c.b;
}

TEST_F(ProjectScanTest, ListsOnlyTheProjectsCSharpFiles) {
    const std::string cls = "class C {}";
    std::vector<model::Project> projects = {project("App/App.csproj"), project("App/Nested/Nested.csproj")};
    // Kept: names ending in .cs in any letter case, even "..cs" and ".h.cs", and files in hidden
    // or obj-like folders such as .hidden and obj2. Dropped: .csx and .cs.bak, the bare ".cs", bin
    // and obj folders in any case, the nested project's folder, and the name listed in .ignore.
    for (const char* rel : {"App/a.cs", "App/Program.CS", "App/..cs", "App/x.csx", "App/y.cs.bak", "App/.cs",
                            "App/bin/b.cs", "App/Sub/OBJ/c.cs", "App/Bin/d.cs", "App/obj2/e.cs", "App/objx.cs",
                            "App/.hidden/h.cs", "App/.h.cs", "App/Nested/n.cs", "App/Nested/Deep/d.cs",
                            "App/NestedX/m.cs", "App/ignored.cs", "App/gi.cs"}) {
        write(rel, cls);
    }
    write("App/.ignore", "ignored.cs\n");
    write("App/.gitignore", "gi.cs\n");  // no repository here: not honoured
    // Neither the linked file nor the linked folder appears in the results below, so links to
    // files and to folders are not followed.
    fsys::create_symlink(base_ / "App/a.cs", base_ / "App/link.cs");
    fsys::create_directory_symlink(base_ / "App/obj2", base_ / "App/linkdir");

    ScanRun run = scan(projects);
    ASSERT_EQ(run.scans.size(), 2u);
    // Files directly in App come first, ordered by bytes ("..cs", ".h.cs", "Program.CS", "a.cs",
    // ...), then each subfolder's files; NestedX stays with App because only the whole folder
    // Nested belongs to the nested project.
    EXPECT_THAT(rel_files(run.scans[0]),
                ElementsAre("App/..cs", "App/.h.cs", "App/Program.CS", "App/a.cs", "App/gi.cs", "App/objx.cs",
                            "App/.hidden/h.cs", "App/NestedX/m.cs", "App/obj2/e.cs"));
    // The nested project gets the files of its own folder, those directly in it before Deep's.
    EXPECT_THAT(rel_files(run.scans[1]), ElementsAre("App/Nested/n.cs", "App/Nested/Deep/d.cs"));

    // Inside a repository the .gitignore counts too.
    fsys::create_directory(base_ / ".git");
    run = scan(projects);
    const auto files = rel_files(run.scans[0]);
    EXPECT_EQ(std::count(files.begin(), files.end(), "App/gi.cs"), 0);
    // Eight: the nine files listed above minus gi.cs.
    EXPECT_EQ(files.size(), 8u);
}

TEST_F(ProjectScanTest, BinAndObjCountOnlyBelowTheDiscoveryRoot) {
    // The user keeps the checkout in a folder named obj; below the checkout, bin still excludes.
    const fsys::path checkout = "obj/Checkout";
    std::vector<model::Project> projects = {project(checkout / "App/App.csproj"),
                                          project(checkout / "bin/Tool/Tool.csproj")};
    write(checkout / "App/a.cs", "class A {}");
    write(checkout / "bin/Tool/t.cs", "class T {}");

    // With the discovery root at obj/Checkout, only folders below the root are judged: obj above
    // it does not exclude App, while bin below it excludes the Tool project's whole folder, the
    // project's own files included.
    ScanRun run = scan(projects, std::nullopt, base_ / checkout);
    EXPECT_THAT(rel_files(run.scans[0]), ElementsAre("obj/Checkout/App/a.cs"));
    EXPECT_TRUE(run.scans[1].source_files.empty());

    // Without a discovery root every folder on the path counts.
    run = scan(projects);
    EXPECT_TRUE(run.scans[0].source_files.empty());

    // The root itself may be named like a build folder when the user points there.
    std::vector<model::Project> in_bin = {project("bin/Lib/Lib.csproj")};
    write("bin/Lib/l.cs", "class L {}");
    run = scan(in_bin, std::nullopt, base_ / "bin");
    EXPECT_THAT(rel_files(run.scans[0]), ElementsAre("bin/Lib/l.cs"));

    // Through the public entry, the root as typed (relative to the working folder).
    std::vector<model::Project> public_projects = {project(checkout / "App/App.csproj")};
    const fsys::path old_cwd = fsys::current_path();
    // The root "Checkout" is given relative to the working folder obj, and the cache file lands
    // under that root's .ombrix folder.
    fsys::current_path(base_ / "obj");
    ::testing::internal::CaptureStderr();
    Status st = scan_projects(public_projects, fsys::path("Checkout"));
    ::testing::internal::GetCapturedStderr();
    // Restored before the ASSERT so an early return cannot leave the working folder changed.
    fsys::current_path(old_cwd);
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(public_projects[0].source_files.size(), 1u);
    EXPECT_TRUE(fsys::exists(base_ / checkout / ".ombrix/cache/source_scan.bin"));
}

TEST_F(ProjectScanTest, ProjectsSharingAFolderBothGetItsFilesAndTheSecondHitsTheCache) {
    std::vector<model::Project> projects = {project("Lib/A.csproj"), project("Lib/A2.csproj"), project("Empty/E.csproj")};
    write("Lib/x.cs", "namespace N { class X {} }");
    write("Lib/y.cs", "using System;\nnamespace N { interface IY {} }");
    // A and A2 share Lib, so both get x.cs and y.cs: A's scan misses both cache entries and A2's
    // hits them, giving 2 hits, 2 misses and 2 live entries, while E's empty folder adds none.
    ScanRun run = scan(projects, base_ / "cache.bin");
    EXPECT_EQ(run.scans[0], run.scans[1]);
    EXPECT_EQ(run.scans[0].source_files.size(), 2u);
    // One event per project in project order, giving sources, usings, namespaces and types; the
    // two types are class X and interface IY, and only y.cs has a using.
    EXPECT_THAT(run.events, ElementsAre("DEBUG A: 2 sources, 1 usings, 1 ns, 2 types",
                                        "DEBUG A2: 2 sources, 1 usings, 1 ns, 2 types",
                                        "DEBUG E: 0 sources, 0 usings, 0 ns, 0 types",
                                        "DEBUG source-scan cache: 2 hits, 2 misses, 2 live entries"));

    // Without a cache path there is no statistics line and nothing is written.
    run = scan(projects);
    EXPECT_EQ(cache_stats(run), "");
    // Only the three per-project lines remain.
    EXPECT_EQ(run.events.size(), 3u);
}

TEST_F(ProjectScanTest, UnreadableTextIsSkippedAndTheNextFileTakesItsId) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    write("P/a.cs", "class A {}");
    // The expected warning below shows that this file fails UTF-8 decoding.
    const fsys::path bad = write("P/b.cs", "class B { string s = \"\xC3\x28\"; }");
    write("P/c.cs", "class C {}");
    const fsys::path bad16 = write("P/d.cs", std::string("\xFF\xFE\x00\xD8x\x00", 6));  // lone high surrogate
    // UTF-16 with a byte-order mark, both byte orders, and UTF-8 with its mark.
    auto utf16 = [](std::string_view ascii, bool be) {
        std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            if (be) out.push_back('\0');
            out.push_back(c);
            if (!be) out.push_back('\0');
        }
        return out;
    };
    write("P/e.cs", utf16("class E { void M() {} }", false));
    write("P/f.cs", utf16("class F {}\n// ", true) + std::string("\x00\xE9", 2));  // a trailing U+00E9
    write("P/g.cs", "\xEF\xBB\xBFnamespace G { class H {} }");

    ScanRun run = scan(projects, base_ / "cache.bin");
    const ProjectScan& s = run.scans[0];
    // Both bad files are skipped and ids follow the kept files only: a.cs is 0, c.cs 1, e.cs 2,
    // f.cs 3, g.cs 4, so C's span names file 1 and F's names file 3.
    EXPECT_THAT(rel_files(s), ElementsAre("P/a.cs", "P/c.cs", "P/e.cs", "P/f.cs", "P/g.cs"));
    EXPECT_EQ(s.type_metrics.at("C").spans[0].file, 1u);
    // The little-endian UTF-16 file is parsed: E's one method is found.
    EXPECT_EQ(s.type_metrics.at("E").methods.size(), 1u);
    EXPECT_EQ(s.type_metrics.at("F").spans[0].file, 3u);
    // The mark before "namespace G" is not taken as text, so G is the only namespace and H is
    // filed as G.H.
    EXPECT_THAT(s.declared_namespaces, ElementsAre("G"));
    EXPECT_EQ(s.type_metrics.count("G.H"), 1u);
    EXPECT_THAT(run.events,
                ::testing::Contains(fmt::format("WARN failed to parse {0}: reading {0}: stream did not contain valid UTF-8",
                                                bad.string())));
    EXPECT_THAT(run.events,
                ::testing::Contains(fmt::format("WARN failed to parse {0}: reading {0}: stream did not contain valid UTF-16",
                                                bad16.string())));
    // Skipped files are still seen: they were never cached, and are read again next time.
    EXPECT_EQ(cache_stats(run), "source-scan cache: 0 hits, 7 misses, 5 live entries");
    // The rerun hits the five stored files and misses the two bad ones again, since those were
    // never stored.
    run = scan(projects, base_ / "cache.bin");
    EXPECT_EQ(cache_stats(run), "source-scan cache: 5 hits, 2 misses, 5 live entries");
}

// Generated or hostile files: a sparse gigabyte is refused by its size before it is read, a file
// nested past the bound fails its scan; both are warned about and the other files stand.
TEST_F(ProjectScanTest, HugeOrTooDeeplyNestedFilesAreSkippedWithAWarning) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    write("P/a.cs", "class A {}");
    const fsys::path big = write("P/Big.cs", "");
    // Extends Big.cs to exactly 1 << 30 bytes without writing them, so the scan must refuse it by
    // its size alone; the warning prints 1073741824.
    ASSERT_EQ(::truncate(big.c_str(), 1ll << 30), 0);
    std::string deep;
    // 600 nested class declarations go past the nesting bound of 512 named in the expected
    // warning.
    for (int i = 0; i < 600; ++i) deep += "class D{";
    deep += std::string(600, '}');
    const fsys::path nested = write("P/Deep.cs", deep);

    ScanRun run = scan(projects, base_ / "cache.bin");
    const ProjectScan& s = run.scans[0];
    // Only a.cs remains, and neither refused file takes an id.
    EXPECT_THAT(rel_files(s), ElementsAre("P/a.cs"));
    EXPECT_THAT(run.events, ::testing::Contains(fmt::format(
                                "WARN failed to parse {0}: reading {0}: file too large (1073741824 bytes)", big.string())));
    EXPECT_THAT(run.events,
                ::testing::Contains(fmt::format("WARN failed to parse {}: nesting deeper than 512", nested.string())));
}

TEST_F(ProjectScanTest, PartialTypesMergeAcrossFiles) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    write("P/Order.cs",
          "using System;\n"
          "namespace Shop {\n"
          "[Serializable]\n"
          "public partial class Order : Base, IOrder, Base {\n"
          "  Money price;\n"
          "  void Add() { if (a) {} }\n"
          "}\n"
          "}\n");
    write("P/Order.More.cs",
          "using System.Linq;\n"
          "namespace Shop {\n"
          "[Serializable]\n"
          "partial class Order : Base {\n"
          "  void Total() { if (a) {} if (b) {} }\n"
          "  Address where;\n"
          "  Money price;\n"
          "}\n"
          "class Single { void M() {} }\n"
          "enum Status { A }\n"
          "}\n");
    ScanRun run = scan(projects);
    const ProjectScan& s = run.scans[0];
    // Order.More.cs sorts before Order.cs because 'M' is below 'c' in bytes, so it is file 0.
    ASSERT_THAT(rel_files(s), ElementsAre("P/Order.More.cs", "P/Order.cs"));
    // The usings of both files are merged into one list.
    EXPECT_THAT(s.usings, ElementsAre("System", "System.Linq"));
    EXPECT_THAT(s.declared_namespaces, ElementsAre("Shop"));
    EXPECT_THAT(s.declared_types.at(model::TypeKind::class_), ElementsAre("Shop.Order", "Shop.Single"));
    EXPECT_THAT(s.declared_types.at(model::TypeKind::enum_), ElementsAre("Shop.Status"));
    // Only the kinds that occur get a key: class and enum.
    EXPECT_EQ(s.declared_types.size(), 2u);

    const model::TypeMetrics& order = s.type_metrics.at("Shop.Order");
    ASSERT_EQ(order.spans.size(), 2u);
    EXPECT_EQ(order.spans[0], (model::SourceSpan{0, 3, 8}));
    EXPECT_EQ(order.spans[1], (model::SourceSpan{1, 3, 7}));
    ASSERT_EQ(order.methods.size(), 2u);
    // Methods follow file order: Total from file 0, then Add from file 1.
    EXPECT_EQ(order.methods[0].name, "Total");
    EXPECT_EQ(order.methods[0].file, 0u);
    EXPECT_EQ(order.methods[1].name, "Add");
    EXPECT_EQ(order.methods[1].file, 1u);
    // Lines add up across the parts: 8 - 3 + 1 = 6 and 7 - 3 + 1 = 5.
    EXPECT_EQ(order.loc, 6u + 5u);
    // Order.More.cs declares Total, where and price, and Order.cs declares price and Add; price
    // counts once in each part.
    EXPECT_EQ(order.members, 3u + 2u);
    // Three equals the if statements across both parts: one in Add and two in Total.
    EXPECT_EQ(order.complexity, 3u);
    // Base, listed twice in one declaration and again in the other, appears once.
    EXPECT_THAT(order.bases, ElementsAre("Base", "IOrder"));
    EXPECT_THAT(order.attributes, ElementsAre("Serializable"));
    // Each declaration names Base and Money; the merge keeps every name once, sorted.
    EXPECT_THAT(order.referenced_types, ElementsAre("Address", "Base", "IOrder", "Money", "Serializable"));
    // price, declared in both parts, is listed once.
    EXPECT_THAT(order.member_types, ElementsAre(model::TextPair{"price", "Money"}, model::TextPair{"where", "Address"}));

    const model::TypeMetrics& single = s.type_metrics.at("Shop.Single");
    ASSERT_EQ(single.spans.size(), 1u);
    EXPECT_EQ(single.spans[0].file, 0u);
    ASSERT_EQ(single.methods.size(), 1u);
    // A type declared in a single file carries no file id on its methods, unlike the merged parts
    // above.
    EXPECT_FALSE(single.methods[0].file.has_value());
}

TEST_F(ProjectScanTest, MergedCountsSaturate) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    const fsys::path big = write("P/a.cs", "partial class T {}");
    write("P/b.cs", "partial class T {\n  void M() { if (x) {} }\n}");
    // A cached scan with counts near the limit stands for a huge declaration.
    struct stat st;
    // The cache entry is keyed by the file's full path and holds its modification time in
    // nanoseconds and its size; taking both from stat makes the next scan accept the planted
    // result as a hit.
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    cache::SourceScanCache seeded;
    model::FileScan huge;
    huge.declared_types.push_back({model::TypeKind::class_, "T"});
    model::TypeMetrics m;
    // loc starts one below the maximum, so b.cs's lines push the sum past it.
    m.loc = UINT32_MAX - 1;
    m.members = UINT32_MAX;
    m.complexity = UINT32_MAX;
    m.spans.push_back({0, 1, 1});
    huge.types.push_back({"T", m});
    seeded[big.string()] = {static_cast<cache::Int128>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                            static_cast<uint64_t>(st.st_size), huge};
    // Saved with the current rules version, so the scan reads it back rather than discarding it.
    ASSERT_TRUE(cache::save_source_scan_cache(base_ / "cache.bin", seeded, kExtractionRulesVersion).ok());

    ScanRun run = scan(projects, base_ / "cache.bin");
    // a.cs is the hit; b.cs is parsed as the miss.
    EXPECT_EQ(cache_stats(run), "source-scan cache: 1 hits, 1 misses, 2 live entries");
    const model::TypeMetrics& t = run.scans[0].type_metrics.at("T");
    // Adding b.cs's own counts stops at UINT32_MAX instead of wrapping round to a small number.
    EXPECT_EQ(t.loc, UINT32_MAX);
    EXPECT_EQ(t.members, UINT32_MAX);
    EXPECT_EQ(t.complexity, UINT32_MAX);
    // Both the planted span and b.cs's span are kept.
    EXPECT_EQ(t.spans.size(), 2u);
}

TEST_F(ProjectScanTest, CacheServesUnchangedFilesAndPrunesGoneOnes) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    write("P/a.cs", "namespace N { partial class A { void M() {} } }");
    const fsys::path b = write("P/b.cs", "namespace N { partial class A { void K() {} } }");
    const fsys::path c = write("P/Sub/c.cs", "namespace N.Sub { record R(int X); }");
    const fsys::path cache_path = base_ / "P/.ombrix/cache/source_scan.bin";

    ScanRun first = scan(projects, cache_path);
    // Every file is a miss on the first run, and each one becomes a live entry.
    EXPECT_EQ(cache_stats(first), "source-scan cache: 0 hits, 3 misses, 3 live entries");
    auto bytes1 = fs::read_file(cache_path, fs::max_cache_file);
    ASSERT_TRUE(bytes1.ok());
    // The cache keeps extraction results, not this project's file ids.
    const cache::SourceScanCache loaded = cache::load_source_scan_cache(cache_path, kExtractionRulesVersion);
    // b.cs is file 1 in the project, yet its stored span holds 0 and its method no file at all.
    EXPECT_EQ(loaded.at(b.string()).scan.types[0].metrics.spans[0].file, 0u);
    EXPECT_FALSE(loaded.at(b.string()).scan.types[0].metrics.methods[0].file.has_value());

    // An unchanged run leaves the file alone (not even rewritten with equal bytes).
    const auto written = fsys::last_write_time(cache_path) - std::chrono::hours(1);
    // Moving the cache file's time an hour back makes any rewrite visible, since a write would set
    // the current time.
    fsys::last_write_time(cache_path, written);
    ScanRun second = scan(projects, cache_path);
    EXPECT_EQ(cache_stats(second), "source-scan cache: 3 hits, 0 misses, 3 live entries");
    EXPECT_EQ(second.scans, first.scans);
    // Same bytes and the same back-dated time, so the file was not written at all.
    EXPECT_EQ(fs::read_file(cache_path, fs::max_cache_file).value(), *bytes1);
    EXPECT_EQ(fsys::last_write_time(cache_path), written);

    // A newer time is one miss.
    fsys::last_write_time(b, fsys::last_write_time(b) + std::chrono::seconds(5));
    ScanRun third = scan(projects, cache_path);
    EXPECT_EQ(cache_stats(third), "source-scan cache: 2 hits, 1 misses, 3 live entries");
    EXPECT_EQ(third.scans, first.scans);

    // Same time and size: served from the cache with the old contents.
    const auto when = fsys::last_write_time(b);
    // "Z" replaces "K" without changing the length, so the size matches as well.
    write("P/b.cs", "namespace N { partial class A { void Z() {} } }");
    fsys::last_write_time(b, when);
    ScanRun fourth = scan(projects, cache_path);
    EXPECT_EQ(cache_stats(fourth), "source-scan cache: 3 hits, 0 misses, 3 live entries");
    // Time and size alone decide a hit, so the stale method name K comes back; it is at index 1
    // because M from a.cs comes first.
    EXPECT_EQ(fourth.scans[0].type_metrics.at("N.A").methods[1].name, "K");

    // A deleted file leaves the cache.
    fsys::remove(c);
    // The entry for a file no longer found is dropped, from the counts and from the saved file
    // alike.
    ScanRun fifth = scan(projects, cache_path);
    EXPECT_EQ(cache_stats(fifth), "source-scan cache: 2 hits, 0 misses, 2 live entries");
    EXPECT_EQ(cache::load_source_scan_cache(cache_path, kExtractionRulesVersion).count(c.string()), 0u);
    // The record R lived only in c.cs, so no record kind remains.
    EXPECT_EQ(fifth.scans[0].declared_types.count(model::TypeKind::record), 0u);
}

TEST_F(ProjectScanTest, CacheWriteFailureWarnsAndTheScanStands) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    write("P/a.cs", "class A {}");
    const fsys::path blocker = write("blocker", "");
    // The cache path lies below a regular file, so its folder cannot be created.
    ScanRun run = scan(projects, blocker / "cache/source_scan.bin");
    // The scan result still carries a.cs despite the failed write.
    EXPECT_EQ(run.scans[0].source_files.size(), 1u);
    EXPECT_THAT(run.events,
                ::testing::Contains(fmt::format("WARN failed to write source-scan cache to {}: creating cache dir {}: Not a directory",
                                                (blocker / "cache/source_scan.bin").string(), (blocker / "cache").string())));
    // The live count still reports the one entry held in memory, though nothing was written.
    EXPECT_EQ(cache_stats(run), "source-scan cache: 0 hits, 1 misses, 1 live entries");
}

TEST_F(ProjectScanTest, RootNamingASolutionKeepsTheCacheInItsFolder) {
    std::vector<model::Project> projects = {project("src/App/App.csproj")};
    write("src/App/a.cs", "class A {}");
    // The solution file is empty; as the root it puts the cache in the folder that holds it,
    // base_/.ombrix.
    const fsys::path sln = write("All.sln", "");
    for (int round = 0; round < 2; ++round) {
        ::testing::internal::CaptureStderr();
        Status st = scan_projects(projects, sln);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(st.ok());
        EXPECT_THAT(events_of(err), ::testing::Not(::testing::Contains(HasSubstr("WARN"))));
        // Round 0 fills the cache and round 1 is served from it, with no warning in either round.
        EXPECT_THAT(err, HasSubstr(round == 0 ? "0 hits, 1 misses" : "1 hits, 0 misses"));
        EXPECT_EQ(projects[0].source_files.size(), 1u);
        EXPECT_EQ(projects[0].type_metrics.count("A"), 1u);
    }
    EXPECT_TRUE(fsys::exists(base_ / ".ombrix/cache/source_scan.bin"));
}

TEST_F(ProjectScanTest, UnusableCacheFilesAreRebuilt) {
    std::vector<model::Project> projects = {project("P/P.csproj")};
    write("P/a.cs", "namespace N { class A { void M() {} } }");
    write("P/b.cs", "namespace N { class B : A {} }");
    const fsys::path cache_path = base_ / "cache.bin";
    // The first scan writes a sound cache, and its bytes and decoded entries feed the damaged
    // variants below.
    const ScanRun fresh = scan(projects, cache_path);
    const std::string good = fs::read_file(cache_path, fs::max_cache_file).value();
    const cache::SourceScanCache entries = cache::load_source_scan_cache(cache_path, kExtractionRulesVersion);
    ASSERT_EQ(entries.size(), 2u);

    struct Case {
        const char* what;
        std::string file;
        bool warns;
    };
    std::string flipped = good;
    // Flipping one bit in the middle breaks the checksum; this is the only case expected to print
    // the decode message.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x04);
    // Each variant is written over the cache, and the scan must then match the fresh result with
    // both files missed and no WARN event from this target; the decode message, when expected, is
    // looked for in the whole stderr text.
    const std::vector<Case> cases = {
        {"a changed byte", flipped, true},
        {"no trailer, as an older build wrote it", good.substr(0, good.size() - 16), false},
        {"other extraction rules", cache::encode_source_scan_file(entries, kExtractionRulesVersion + 1).value(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fs::write_file_atomic(cache_path, c.file).ok());
        const ScanRun run = scan(projects, cache_path);
        EXPECT_EQ(run.scans, fresh.scans);
        EXPECT_EQ(cache_stats(run), "source-scan cache: 0 hits, 2 misses, 2 live entries");
        EXPECT_EQ(run.stderr_text.find("source-scan cache decode failed; starting fresh: checksum mismatch") !=
                      std::string::npos,
                  c.warns)
            << run.stderr_text;
        EXPECT_THAT(run.events, ::testing::Not(::testing::Contains(HasSubstr("WARN"))));
        // Rebuilt and saved: the next run is served from it.
        EXPECT_EQ(fs::read_file(cache_path, fs::max_cache_file).value(), good);
        // The following run hits both files.
        EXPECT_EQ(cache_stats(scan(projects, cache_path)), "source-scan cache: 2 hits, 0 misses, 2 live entries");
    }
}

TEST_F(ProjectScanTest, SpecialFilesAsTheCacheFileAreIgnoredAndReplaced) {
    std::vector<model::Project> projects = {project("R/P/P.csproj")};
    write("R/P/a.cs", "class A {}");
    const fsys::path root = base_ / "R";
    const fsys::path cache_file = root / ".ombrix/cache/source_scan.bin";
    fsys::create_directories(cache_file.parent_path());
    const fsys::path fifo = base_ / "fifo";
    // A FIFO outside the cache folder, used as a link target in one case and checked at the end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link target of the last case; its contents must survive.
    const fsys::path victim = write("victim.bin", "precious");

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"link to /dev/zero", [&] { fsys::create_symlink("/dev/zero", cache_file); }},
        {"link to a FIFO", [&] { fsys::create_symlink(fifo, cache_file); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(cache_file.c_str(), 0600), 0); }},
        {"link to another file", [&] { fsys::create_symlink(victim, cache_file); }},
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        // Removes whatever the previous case planted before planting the next.
        fsys::remove(cache_file);
        plant();
        ::testing::internal::CaptureStderr();
        Status st = scan_projects(projects, root);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(st.ok());
        // None of these counts as an error: no warning, just one miss.
        EXPECT_THAT(err, ::testing::Not(HasSubstr("WARN"))) << err;
        EXPECT_THAT(err, HasSubstr("0 hits, 1 misses"));
        EXPECT_EQ(projects[0].source_files.size(), 1u);
        // symlink_status does not follow links, so this holds only if the planted entry was
        // replaced by a regular file.
        EXPECT_TRUE(fsys::is_regular_file(fsys::symlink_status(cache_file)));
        EXPECT_EQ(cache::load_source_scan_cache(cache_file, kExtractionRulesVersion).size(), 1u);
    }
    // The file behind the link and the FIFO are untouched, so the links were replaced rather than
    // written through.
    EXPECT_EQ(fs::read_file(victim, fs::max_text_file).value(), "precious");
    EXPECT_TRUE(fsys::is_fifo(fifo));
}

TEST_F(ProjectScanTest, CacheFoldersThatAreLinksAreNotUsed) {
    std::vector<model::Project> projects = {project("R/P/P.csproj")};
    const fsys::path a = write("R/P/a.cs", "class Real {}");
    const fsys::path root = base_ / "R";
    const fsys::path outside = base_ / "outside";
    // The place the link leads to holds a sound cache that would pass a.cs off as another class.
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    model::FileScan fake;
    fake.declared_types.push_back({model::TypeKind::class_, "Planted"});
    // The planted entry carries a.cs's real time and size, so a scan that read it would report the
    // class Planted instead of Real.
    const cache::SourceScanCache planted{
        {a.string(),
         {static_cast<cache::Int128>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<uint64_t>(st.st_size), fake}}};

    struct Case {
        const char* what;
        fsys::path link;    // the folder that is a link to `outside`
        fsys::path target;  // where the cache file would land through it
    };
    const Case cases[] = {
        {".ombrix", root / ".ombrix", outside / "cache/source_scan.bin"},
        {".ombrix/cache", root / ".ombrix/cache", outside / "source_scan.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with neither the .ombrix folder nor the outside folder present.
        fsys::remove_all(root / ".ombrix");
        fsys::remove_all(outside);
        fsys::create_directories(c.link.parent_path());
        fsys::create_directories(c.target.parent_path());
        fsys::create_directory_symlink(outside, c.link);
        ASSERT_TRUE(cache::save_source_scan_cache(c.target, planted, kExtractionRulesVersion).ok());
        const auto before = fs::read_file(c.target, fs::max_cache_file).value();

        // Two rounds show that the refusal repeats: nothing left by the first round makes the
        // second use the link.
        for (int round = 0; round < 2; ++round) {
            ::testing::internal::CaptureStderr();
            Status scanned = scan_projects(projects, root);
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(scanned.ok());
            // The only events are the project's line and the refusal, which names the folder that
            // is a link.
            EXPECT_THAT(events_of(err),
                        ElementsAre("DEBUG P: 1 sources, 0 usings, 0 ns, 1 types",
                                    fmt::format("WARN failed to write source-scan cache to {}: refusing to follow a "
                                                "symbolic link: {}",
                                                (root / ".ombrix/cache/source_scan.bin").string(), c.link.string())));
            EXPECT_EQ(projects[0].declared_types.at(model::TypeKind::class_), std::vector<std::string>{"Real"});
        }
        // The planted cache is neither overwritten nor joined by any other file in its folder.
        EXPECT_EQ(fs::read_file(c.target, fs::max_cache_file).value(), before);
        EXPECT_EQ(std::distance(fsys::directory_iterator(c.target.parent_path()), fsys::directory_iterator()), 1);
    }
}

TEST(ScanProjects, SampleRepositoryFillsTheScanFields) {
    const fsys::path shop = fsys::canonical(fsys::path(OMBRIX_EXAMPLES) / "shop");
    std::vector<model::Project> projects;
    for (const char* rel : {"src/Shop.Domain/Shop.Domain.csproj", "src/Shop.Api/Shop.Api.csproj"}) {
        // The scan reads only a project's path and name.
        model::Project p;
        p.path = shop / rel;
        p.name = p.path.stem().string();
        projects.push_back(std::move(p));
    }
    ::testing::internal::CaptureStderr();
    // No discovery root and no cache path are given here.
    ASSERT_TRUE(scan_projects(projects, std::nullopt).ok());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::Not(HasSubstr("WARN")));
    const model::Project& domain = projects.at(0);
    EXPECT_THAT(domain.usings, ::testing::Contains("System.Linq"));
    EXPECT_THAT(domain.declared_namespaces, ElementsAre("Shop.Domain"));
    EXPECT_THAT(domain.declared_types.at(model::TypeKind::class_), ::testing::Contains("Shop.Domain.Order"));
    EXPECT_TRUE(domain.declared_types.count(model::TypeKind::record));
    const model::TypeMetrics& order = domain.type_metrics.at("Shop.Domain.Order");
    // Order is declared in two files of the sample, so it has two spans.
    ASSERT_EQ(order.spans.size(), 2u);
    EXPECT_FALSE(order.methods.empty());
    EXPECT_THAT(domain.referenced_types, ::testing::Contains("Money"));
    std::vector<std::string> files;
    for (const auto& f : domain.source_files) files.push_back(f.filename().string());
    // Files directly in the folder sort by bytes, so "Order.Pricing.cs" precedes "Order.cs"
    // because 'P' is below 'c'.
    EXPECT_THAT(files, ElementsAre("Customer.cs", "IOrderRepository.cs", "Money.cs", "Order.Pricing.cs", "Order.cs",
                                   "OrderStatus.cs", "Repository.cs"));
    // The API project's controllers folder comes after its own files.
    EXPECT_THAT(projects.at(1).source_files.back().string(), HasSubstr("/Hubs/"));
}

}  // namespace
}  // namespace ombrix::source_scan

// Reading artifacts back: which files are errors and which read as absent, and the lenient readers
// of source files, spans and endpoint entries.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lookup/artifact_readers.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::lookup {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A failed parse is a non-fatal test failure showing the joined chain; the caller then gets a
// default node, so the later expectations still run.
yaml::Node parsed(std::string_view text) {
    auto node = yaml::parse(text);
    EXPECT_TRUE(node.ok()) << node.error().joined();
    return node.ok() ? std::move(*node) : yaml::Node{};
}

// Absence is an ok result holding an empty optional, not an error, and a missing folder reads the
// same way.
TEST(ReadArtifactYaml, MissingFileIsAbsent) {
    testing::TempDir dir("lookup-read");
    auto r = read_artifact_yaml(dir.path(), "metrics.yaml");
    ASSERT_TRUE(r.ok()) << r.error().joined();
    EXPECT_FALSE(r->has_value());
    // A folder that does not exist either.
    auto gone = read_artifact_yaml(dir.path() / "nowhere", "metrics.yaml");
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone->has_value());
}

// Leading comment lines are skipped, and the quoted '0123' stays text with its leading zero.
TEST(ReadArtifactYaml, CommentsAndDocumentAreRead) {
    testing::TempDir dir("lookup-read");
    dir.write("metrics.yaml", "# metrics.yaml — header\n#\nprojects:\n- name: A\n  path: '0123'\n");
    auto r = read_artifact_yaml(dir.path(), "metrics.yaml");
    ASSERT_TRUE(r.ok()) << r.error().joined();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ(string_value(*artifact_projects(**r).at(0), "path"), "0123");
}

// The first chain entry is a context verb plus the full path, and at least one cause follows;
// invalid UTF-8 and a folder fail at reading, before any parse.
TEST(ReadArtifactYaml, UnreadableOrUnparsableFilesAreErrorsNamingTheFile) {
    struct Case {
        const char* label;
        std::string bytes;  // empty with `folder`: a folder of that name
        bool folder;
        std::vector<std::string> chain;  // after the context naming the file
        const char* context;
    };
    const std::vector<Case> cases = {
        {"empty", "", false, {"no YAML document"}, "parsing"},
        {"comments only", "# metrics.yaml — header\n#\n", false, {"no YAML document"}, "parsing"},
        {"not UTF-8", "projects: [\xff]\n", false, {"stream did not contain valid UTF-8"}, "reading"},
        {"syntax", "projects: [a\n", false, {}, "parsing"},
        {"two documents", "a: 1\n---\nb: 2\n", false, {}, "parsing"},
        {"repeated key", "projects: []\nprojects: []\n", false, {"duplicate key `projects` at line 2 column 1"}, "parsing"},
        {"folder", "", true, {"Is a directory"}, "reading"},
    };
    for (const auto& c : cases) {
        testing::TempDir dir("lookup-read");
        const stdfs::path file = dir.path() / "classes.yaml";
        if (c.folder)
            stdfs::create_directory(file);
        else
            dir.write("classes.yaml", c.bytes);
        auto r = read_artifact_yaml(dir.path(), "classes.yaml");
        ASSERT_FALSE(r.ok()) << c.label;
        const auto& chain = r.error().chain();
        EXPECT_EQ(chain.front(), std::string(c.context) + " " + file.string()) << c.label;
        // Cases with no expected causes, syntax and two documents, leave the parser's own wording
        // unchecked.
        EXPECT_GE(chain.size(), 2u) << c.label;
        // Causes are compared from index 1, past the context entry.
        for (size_t i = 0; i < c.chain.size(); ++i) EXPECT_EQ(chain.at(i + 1), c.chain[i]) << c.label;
    }
}

// One run answers every query from the trees loaded first: the file is not read again, neither
// after a change nor after a failed load.
TEST(ArtifactSet, EachFileLoadedOnce) {
    testing::TempDir dir("lookup-set");
    dir.write("metrics.yaml", "projects:\n- name: First\n");
    dir.write("classes.yaml", "projects: [\n");
    ArtifactSet set(dir.path());
    EXPECT_EQ(set.dir(), dir.path());

    auto first = set.document("metrics.yaml");
    ASSERT_TRUE(first.ok()) << first.error().joined();
    ASSERT_NE(*first, nullptr);
    // The rewrite is not seen: the second call returns the same node pointer, still named First.
    dir.write("metrics.yaml", "projects:\n- name: Second\n");
    auto again = set.document("metrics.yaml");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(string_value(*artifact_projects(**again).at(0), "name"), "First");

    // The first round rewrites the file as valid, yet the second round gets the same error, so a
    // failed load is kept too; message() is only the context entry.
    for (int i = 0; i < 2; ++i) {
        auto broken = set.document("classes.yaml");
        ASSERT_FALSE(broken.ok());
        EXPECT_EQ(broken.error().message(), "parsing " + (dir.path() / "classes.yaml").string());
        dir.write("classes.yaml", "projects: []\n");
    }

    // An absent file is ok with a null pointer, unlike the broken one.
    auto absent = set.document("endpoints.yaml");
    ASSERT_TRUE(absent.ok());
    EXPECT_EQ(*absent, nullptr);
}

// A trailing .ombrix/gen, with or without a final slash, is dropped to give the repository root;
// any other folder is its own root.
TEST(SourceRoot, TheRepositoryAboveOmbrixGen) {
    EXPECT_EQ(source_root("/r/.ombrix/gen"), stdfs::path("/r"));
    EXPECT_EQ(source_root("/r/.ombrix/gen/"), stdfs::path("/r"));
    EXPECT_EQ(source_root(".ombrix/gen"), stdfs::path(""));
    EXPECT_EQ(source_root("/r/out/gen"), stdfs::path("/r/out/gen"));
    EXPECT_EQ(source_root("/r/artifacts"), stdfs::path("/r/artifacts"));
}

// An artifact whose tree would outgrow the reader's memory budget (lowered here from the real one,
// which only a file of many megabytes reaches) is a parse error naming the file.
TEST(ReadArtifactYaml, TreePastTheMemoryBudgetIsAParseError) {
    testing::TempDir dir("lookup-read");
    std::string projects = "projects:\n";
    for (int i = 0; i < 5000; ++i) projects += "- {name: P, path: p.csproj, source_files: [a.cs, b.cs]}\n";
    dir.write("metrics.yaml", projects);
    // The third argument lowers the budget to 256 << 10 = 262144 bytes, the number in the expected
    // cause.
    auto r = read_artifact_yaml(dir.path(), "metrics.yaml", 256 << 10);
    ASSERT_FALSE(r.ok());
    const auto& chain = r.error().chain();
    ASSERT_EQ(chain.size(), 2u) << r.error().joined();
    EXPECT_EQ(chain[0], "parsing " + (dir.path() / "metrics.yaml").string());
    EXPECT_THAT(chain[1], ::testing::StartsWith("the document takes more than 262144 bytes of memory at line "));

    // With the default budget all 5000 projects read, so only the lowered limit caused the
    // failure.
    auto full = read_artifact_yaml(dir.path(), "metrics.yaml");
    ASSERT_TRUE(full.ok()) << full.error().joined();
    EXPECT_EQ(artifact_projects(**full).size(), 5000u);
}

TEST(ArtifactReaders, WrongShapesReadAsEmpty) {
    // A non-mapping root, a non-sequence projects value or no projects key gives no projects
    // rather than an error.
    for (const char* text : {"[1, 2]", "projects: 3", "projects: {a: 1}", "other: []", "'text'"}) {
        EXPECT_THAT(artifact_projects(parsed(text)), IsEmpty()) << text;
    }
    // Non-mapping entries still count, so 7 is a project; string_value gives empty text for it and
    // for non-string values, while a !!str tag reads as text.
    const yaml::Node doc = parsed("projects: [7, {name: 5, path: [x]}, {name: !!str N}]");
    const auto projects = artifact_projects(doc);
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(string_value(*projects[0], "name"), "");
    EXPECT_EQ(string_value(*projects[1], "name"), "");
    EXPECT_EQ(string_value(*projects[1], "path"), "");
    EXPECT_EQ(string_value(*projects[2], "name"), "N");
    // A scalar, a null, or a folder mapped to a scalar contributes no files.
    for (const char* entry : {"7", "{}", "{source_files: 3}", "{source_files: ~}", "{source_files: {a: b}}"}) {
        EXPECT_THAT(read_source_file_list(parsed(entry)), IsEmpty()) << entry;
    }
    for (const char* entry : {"7", "{}", "{spans: 'f1:2-3'}", "{spans: {a: 'f1:2-3'}}"}) {
        EXPECT_THAT(read_span_list(parsed(entry)), IsEmpty()) << entry;
    }
    // Entries need both kind and type as text; anything else is dropped, and a sequence root gives
    // an empty index.
    for (const char* doc_text : {"projects: [7, {endpoints: 3}, {endpoints: [1, {kind: x}, {type: 5}]}]", "[]"}) {
        EXPECT_THAT(read_endpoint_index(parsed(doc_text)), IsEmpty()) << doc_text;
    }
}

// Each name is joined to its folder with '/', whatever separator the folder uses; '.' and an empty
// key stand for the root, so their names come bare.
TEST(ReadSourceFileList, FoldersInByteOrderNamesInListedOrder) {
    const yaml::Node project = parsed(
        "source_files:\n"
        "  src\\App: [B.cs, A.cs]\n"
        "  .: [Program.cs]\n"
        "  lib: [X.cs, 5, Y.cs]\n"
        "  7: [Skipped.cs]\n"
        "  skipped: Z.cs\n");
    // Folders go in byte order of their keys ('.' < 'lib' < 'src\App'), names keep their listed
    // order, and the non-string name, the non-string key and the scalar value are skipped.
    EXPECT_THAT(read_source_file_list(project), ElementsAre("Program.cs", "lib/X.cs", "lib/Y.cs", "src\\App/B.cs", "src\\App/A.cs"));

    // "A.B" sorts before "A/Z" by bytes ('.' < '/'), as the metrics writer numbers them.
    EXPECT_THAT(read_source_file_list(parsed("source_files: {A/Z: [z.cs], A.B: [b.cs], '': [r.cs], d/: [e.cs]}")),
                ElementsAre("r.cs", "A.B/b.cs", "A/Z/z.cs", "d/e.cs"));
    // The sequence form is kept as listed, neither sorted nor joined.
    EXPECT_THAT(read_source_file_list(parsed("source_files: [b\\x.cs, a.cs, 3]")), ElementsAre("b\\x.cs", "a.cs"));
    // A tagged mapping counts as the mapping.
    EXPECT_THAT(read_source_file_list(parsed("source_files: !m {d: [x.cs]}")), ElementsAre("d/x.cs"));
}

// A span needs one dash, a lowercase f, no blanks, an optional '+' per number and 32-bit values:
// 4294967296 is dropped, 4294967295 kept, and 7-3 kept with its start above its end.
TEST(ReadSpanList, OnlyWellFormedSpansAreRead) {
    const yaml::Node entry = parsed(
        "spans:\n- f2:10-20\n- f+2:+10-20\n- F2:10-20\n- f2:10\n- f:10-20\n- f2:10-\n- f-1:1-2\n- f1:1-2-3\n"
        "- f 1:1-2\n- f4294967296:1-2\n- 42\n- f4294967295:0-4294967295\n- f0:7-3\n- !!str f1:1-1\n");
    EXPECT_THAT(read_span_list(entry), ElementsAre(SpanTriple{2, 10, 20}, SpanTriple{2, 10, 20},
                                                   SpanTriple{4294967295u, 0, 4294967295u}, SpanTriple{0, 7, 3},
                                                   SpanTriple{1, 1, 1}));
}

// Keys are project name, path and type; A's second entry for N.Hub replaces its first, leaving two
// keys.
TEST(ReadEndpointIndex, EntriesAreKeptPerProject) {
    const yaml::Node doc = parsed(
        "projects:\n"
        "- name: A\n  path: a/A.csproj\n  endpoints:\n"
        "  - {kind: signalr-hub, type: N.Hub}\n  - {kind: remoting, type: N.Hub}\n"
        "- name: B\n  path: b/B.csproj\n  endpoints:\n  - {kind: wcf-contract, type: N.Hub}\n");
    const EndpointIndex index = read_endpoint_index(doc);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(EndpointKey{"A", "a/A.csproj", "N.Hub"})->find("kind")->text, "remoting");
    EXPECT_EQ(index.at(EndpointKey{"B", "b/B.csproj", "N.Hub"})->find("kind")->text, "wcf-contract");
}

// Digits with one optional '+', up to the maximum inclusive; one past UINT64_MAX is rejected, not
// wrapped.
TEST(ParseUnsigned, DigitsWithAnOptionalPlus) {
    EXPECT_EQ(parse_unsigned("+42", 100), 42u);
    EXPECT_EQ(parse_unsigned("100", 100), 100u);
    EXPECT_EQ(parse_unsigned("101", 100), std::nullopt);
    EXPECT_EQ(parse_unsigned("18446744073709551615", UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(parse_unsigned("18446744073709551616", UINT64_MAX), std::nullopt);
    for (const char* bad : {"", "+", "-1", "1a", " 1", "++1", "0x1"}) EXPECT_EQ(parse_unsigned(bad, 100), std::nullopt) << bad;
}

}  // namespace
}  // namespace ombrix::lookup

// The answer document of `lookup` and the search for the atlas folder.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "lookup/answer.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::lookup {
namespace {

namespace stdfs = std::filesystem;

TEST(RenderAnswer, KeysInOrderEmptyOnesLeftOut) {
    LookupAnswer answer;
    TypeMatch m;
    m.fqn = "Order";
    m.kind = "class";
    // YAML scalars that would read as a boolean, null, number or flag are quoted: 'true', '123',
    // 'null', 'n' and '007'.
    m.project = "true";
    m.project_path = "src/A.csproj";
    m.at = {"src/Order.cs:3-9"};
    m.loc = 7;
    m.complexity = 0;
    m.methods_file = "src/Order.cs";
    m.methods = {"void Submit()  L5-8  loc=4  cx=1"};
    // ordered_json keeps the endpoint's keys in their parsed order, and that order carries into
    // the output.
    m.endpoint = nlohmann::ordered_json::parse(R"({"kind":"remoting","type":"Order","n":"007","m":7})");
    answer.types.push_back(TypeQueryResult{"123", {m}, {"Api"}, {{"Api", {"Big.Order"}}}});
    // A query with no matches, ambiguity or subclasses prints only its query line. Namespace, by
    // contrast, still prints as '' even though it was never set.
    answer.types.push_back(TypeQueryResult{"null", {}, {}, {}});
    // The file query keeps its backslash text as given, and the match's empty trailing field is
    // left out.
    answer.files.push_back(FileQueryResult{"src\\Order.cs", {FileMatch{"src/Order.cs", "A", "src/A.csproj", {}}}});
    auto text = render_answer(answer);
    ASSERT_TRUE(text.ok()) << text.error().joined();
    EXPECT_EQ(*text,
              "types:\n"
              "- query: '123'\n"
              "  matches:\n"
              "  - fqn: Order\n"
              "    kind: class\n"
              "    project: 'true'\n"
              "    project_path: src/A.csproj\n"
              "    namespace: ''\n"
              "    at:\n"
              "    - src/Order.cs:3-9\n"
              "    loc: 7\n"
              "    complexity: 0\n"
              "    methods_file: src/Order.cs\n"
              "    methods:\n"
              "    - void Submit()  L5-8  loc=4  cx=1\n"
              "    endpoint:\n"
              "      kind: remoting\n"
              "      type: Order\n"
              "      'n': '007'\n"
              "      m: 7\n"
              "  ambiguous_in:\n"
              "  - Api\n"
              "  subclasses:\n"
              "    Api:\n"
              "    - Big.Order\n"
              "- query: 'null'\n"
              "files:\n"
              "- query: src\\Order.cs\n"
              "  matches:\n"
              "  - file: src/Order.cs\n"
              "    project: A\n"
              "    project_path: src/A.csproj\n");
}

TEST(RenderAnswer, FileQueryThatIsNotUtf8CannotBeWritten) {
    LookupAnswer answer;
    answer.files.push_back(FileQueryResult{stdfs::path(std::string("bad\xff.cs")), {}});
    auto text = render_answer(answer);
    ASSERT_FALSE(text.ok());
    // A file query path that is not valid UTF-8 fails the whole answer.
    EXPECT_EQ(text.error().joined(), "path contains invalid UTF-8 characters");
}

TEST(FindAtlasDir, NearestGenFolderWalkingUp) {
    testing::TempDir dir("lookup-walk");
    const stdfs::path repo = dir.path() / "repo";
    const stdfs::path nested = repo / "libs" / "nested";
    const stdfs::path deep = nested / "src" / "a";
    stdfs::create_directories(deep);
    // With no .ombrix/gen anywhere up the path, the search gives nullopt.
    EXPECT_EQ(find_atlas_dir(deep), std::nullopt);

    stdfs::create_directories(repo / ".ombrix" / "gen");
    EXPECT_EQ(find_atlas_dir(deep), repo / ".ombrix" / "gen");
    // The starting folder itself is checked, not only its parents.
    EXPECT_EQ(find_atlas_dir(repo), repo / ".ombrix" / "gen");

    // A nested repository's own folder is nearer and wins.
    stdfs::create_directories(nested / ".ombrix" / "gen");
    EXPECT_EQ(find_atlas_dir(deep), nested / ".ombrix" / "gen");

    // A file named gen does not count: the walk goes on upward.
    stdfs::remove(nested / ".ombrix" / "gen");
    dir.write("repo/libs/nested/.ombrix/gen", "not a folder");
    // A plain file named gen is skipped, and the nearest real folder above it is found instead.
    EXPECT_EQ(find_atlas_dir(deep), repo / ".ombrix" / "gen");

    // A link to a folder counts.
    stdfs::create_directories(dir.path() / "elsewhere");
    stdfs::create_directories(deep / ".ombrix");
    stdfs::create_directory_symlink(dir.path() / "elsewhere", deep / ".ombrix" / "gen");
    // The link is at the starting folder, so it is nearest, and it is accepted because it points
    // to a folder.
    EXPECT_EQ(find_atlas_dir(deep), deep / ".ombrix" / "gen");
}

}  // namespace
}  // namespace ombrix::lookup

// `ombrix atlas` writing the artifact set and printing the references document, as a user runs it
// on the sample repository.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// The sample repository, copied so that the scan's cache is written outside the source tree.
class AtlasArtifacts : public ::testing::Test {
protected:
    // The copy is made once for the whole suite, so every test shares one scan cache and writes
    // its outputs side by side under the same temporary directory.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir("atlas-artifacts");
        stdfs::copy(stdfs::path(OMBRIX_EXAMPLES) / "shop", dir_->path() / "shop", stdfs::copy_options::recursive);
    }
    // Deleting the suite's directory removes the copied repository together with every output
    // folder the tests created.
    static void TearDownTestSuite() { delete dir_; }
    static std::string shop() { return (dir_->path() / "shop").string(); }
    // Each test passes its own name here, because all tests share one directory and a reused name
    // would let a test see another test's files.
    static stdfs::path out(const std::string& name) { return dir_->path() / name; }
    static testing::TempDir* dir_;
};
testing::TempDir* AtlasArtifacts::dir_ = nullptr;

// With --output-dir and --full, nothing goes to standard output and standard error lists one
// "wrote" line per artifact.
TEST_F(AtlasArtifacts, FullSetOfTheSample) {
    const stdfs::path x = out("full");
    const auto r = test::run_ombrix_plain({"atlas", shop(), "--output-dir", x.string(), "--full"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string wrote;
    // The expected standard error is rebuilt from this list in this exact order, so a change in
    // write order or an added or dropped artifact breaks the equality.
    for (const char* name : {"atlas.yaml", "classes.yaml", "metrics.yaml", "checks.yaml", "references.yaml", "tips.yaml",
                             "endpoints.yaml", "build-deps.json", "build-plan.json", "AGENTS.md"}) {
        wrote += "wrote " + (x / name).string() + "\n";
    }
    EXPECT_EQ(r.err, wrote);

    // Each endpoint kind of the sample, with the project that declares it.
    const std::string endpoints = testing::read_bytes(x / "endpoints.yaml");
    // Each entry holds both the kind line and the indented type line, so one substring match
    // checks the pairing while leaving the order of entries free.
    for (const char* entry : {"- kind: webapi-controller\n    type: Shop.Api.Controllers.OrdersController\n",
                              "- kind: signalr-hub\n    type: Shop.Api.Hubs.ChatHub\n",
                              "- kind: wcf-contract\n    type: Shop.Contracts.IInventoryService\n",
                              "- kind: wcf-client\n    type: Shop.Legacy.InventoryClient\n",
                              "- kind: remoting\n    type: Shop.Legacy.InventoryHost\n"}) {
        // The entry itself is streamed on failure, so the message shows which kind was missing.
        EXPECT_NE(endpoints.find(entry), std::string::npos) << entry;
    }
    // rfind at position 0 is a prefix test: the file must begin with its header comment.
    EXPECT_EQ(endpoints.rfind("# endpoints.yaml \xE2\x80\x94 ", 0), 0u);
    // A weight block in atlas.yaml shows that --full also scanned the sources.
    EXPECT_NE(testing::read_bytes(x / "atlas.yaml").find("\n  weight:\n    types: "), std::string::npos);
}

TEST_F(AtlasArtifacts, ReferencesOnStandardOutputIsTheWrittenDocument) {
    const stdfs::path x = out("json");
    // The JSON file written to disk is the reference that every standard-output variant below must
    // match byte for byte.
    ASSERT_EQ(test::run_ombrix_plain({"atlas", shop(), "--output-dir", x.string(), "--full", "--format", "json"}).status, 0);
    const std::string written = testing::read_bytes(x / "references.json");
    // The written document is pretty-printed with two-space indentation and opens with the
    // projects array.
    ASSERT_EQ(written.rfind("{\n  \"projects\": [\n", 0), 0u);
    // All three option sets, --full alone and --check combined with --references included, must
    // print exactly the written references document and nothing on standard error.
    for (const Strings& options : {Strings{"--references"}, Strings{"--full"}, Strings{"--check", "--references"}}) {
        Strings args = {"atlas", shop(), "--format", "json"};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = test::run_ombrix_plain(args);
        // options[0] labels the failing option set in the message.
        EXPECT_EQ(r.status, 0) << options[0];
        EXPECT_EQ(r.err, "") << options[0];
        EXPECT_EQ(r.out, written) << options[0];
    }
    // The compact form must equal nlohmann's dump of the written document, which has no whitespace
    // and keeps key order because Json is ordered_json.
    const auto compact = test::run_ombrix_plain({"atlas", shop(), "--references", "--format", "json", "--compact"});
    EXPECT_EQ(compact.out, Json::parse(written).dump());

    // YAML: the written document without its header comment.
    const stdfs::path y = out("yaml");
    // This run only writes the YAML artifacts; its references.yaml is compared with the
    // standard-output run below.
    ASSERT_EQ(test::run_ombrix_plain({"atlas", shop(), "--output-dir", y.string(), "--references"}).status, 0);
    const auto r = test::run_ombrix_plain({"atlas", shop(), "--references"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Printed YAML starts directly with the projects key, with no comment lines before it.
    EXPECT_EQ(r.out.rfind("projects:\n", 0), 0u);
    // The written file must be exactly this fixed header followed by what standard output printed,
    // so the header is the only difference between the two.
    EXPECT_EQ(testing::read_bytes(y / "references.yaml"), "# references.yaml \xE2\x80\x94 cross-project type references.\n"
                                           "#\n"
                                           "# For each project, the simple type names it uses in type-position syntax\n"
                                           "# are sorted into three buckets:\n"
                                           "#   resolved_cross_project  {declaring_project: [name, ...]}\n"
                                           "#                           exactly one other project declares the name and\n"
                                           "#                           it is visible via a `using` or own namespaces.\n"
                                           "#   ambiguous               {name: [project, ...]}\n"
                                           "#                           two or more projects declare the name.\n"
                                           "#   external                [name, ...]\n"
                                           "#                           no project of the load declares the name.\n"
                                           "#\n"
                                           "# No per-class detail: the scan works per project.\n" + r.out);
}

// --check without --references prints the scanned atlas rather than the references document.
TEST_F(AtlasArtifacts, CheckOnStandardOutputPrintsTheScannedAtlas) {
    const auto r = test::run_ombrix_plain({"atlas", shop(), "--check", "--format", "json", "--compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json atlas = Json::parse(r.out);
    // Project order in the output puts the API project first.
    EXPECT_EQ(atlas["projects"][0]["name"], "Contoso.Shop.Api");
    // The sources were scanned, so projects with types carry their weight.
    EXPECT_TRUE(atlas["projects"][0].contains("weight"));
    // Without --check nothing is scanned.
    EXPECT_FALSE(Json::parse(test::run_ombrix_plain({"atlas", shop(), "--format", "json"}).out)["projects"][0].contains("weight"));
}

// The output folder is the user's own choice of path, so a link there, or on the way to it, is
// followed (unlike the folders `init` finds inside a repository).
TEST_F(AtlasArtifacts, AnOutputFolderNamedThroughALinkIsFollowed) {
    const stdfs::path real = out("real-out");
    stdfs::create_directories(real);
    // A directory link to an existing real folder, so writes through the link land in the real
    // folder.
    stdfs::create_directory_symlink(real, out("linked-out"));
    // The second path runs through the link to a folder that does not exist yet, so the command
    // must create it beneath the link's target.
    for (const stdfs::path& dir : {out("linked-out"), out("linked-out") / "nested"}) {
        const auto r = test::run_ombrix_plain({"atlas", shop(), "--output-dir", dir.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // Only the first line of standard error is compared; it names the path as the user gave
        // it, through the link.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "wrote " + (dir / "atlas.yaml").string()) << dir;
        // Maps a path through the link onto the real folder: "linked-out" gives real itself, and
        // "linked-out/nested" gives real/nested.
        const stdfs::path target = real / dir.lexically_relative(out("linked-out"));
        for (const char* name : {"atlas.yaml", "classes.yaml", "AGENTS.md"}) {
            EXPECT_TRUE(stdfs::is_regular_file(target / name)) << target / name;
        }
    }
    // The link must still be a link afterwards, not replaced by a directory.
    EXPECT_TRUE(stdfs::is_symlink(out("linked-out")));
}

TEST_F(AtlasArtifacts, UnwritableOutputFolder) {
    const stdfs::path x = out("read-only");
    stdfs::create_directories(x);
    // Read and execute for everyone, but write for no one.
    stdfs::permissions(x, stdfs::perms::owner_read | stdfs::perms::owner_exec | stdfs::perms::group_read |
                              stdfs::perms::group_exec | stdfs::perms::others_read | stdfs::perms::others_exec);
    // Root writes anywhere, so then the command runs as the unprivileged user "nobody".
    Strings command = {OMBRIX_BIN, "atlas", shop(), "--output-dir", x.string()};
    // setpriv switches the user and group ids and clears supplementary groups before starting the
    // binary, so no group membership can grant write access either.
    if (::geteuid() == 0) command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    test::RunOptions options;
    options.env = {{"NO_COLOR", "1"}, {"OMBRIX_LOG", "off"}};
    // The program may be setpriv rather than the binary, so test::run is called directly with the
    // environment set by hand, keeping standard error limited to the error report.
    const auto r = test::run(command.front(), Strings(command.begin() + 1, command.end()), options);
    EXPECT_EQ(r.status, 1);
    // The first artifact's write fails, ending the run with status 1 and a "Caused by" chain that
    // carries the system's reason.
    EXPECT_EQ(r.err, "Error: writing " + (x / "atlas.yaml").string() + "\n\nCaused by:\n    Permission denied\n");
    // Nothing may be left behind in the folder, not even a partial file.
    EXPECT_TRUE(stdfs::is_empty(x));
}

}  // namespace
}  // namespace ombrix

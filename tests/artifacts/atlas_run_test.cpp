// The atlas path writing the artifact set: which files, in which order, in which form, and what a
// failed run leaves behind.

#include "artifacts/atlas_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "artifacts/headers.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::artifacts {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// The API project uses the Web SDK and reaches Shop.Core through a backslash-separated relative
// reference; the core project has no items.
const char* kApiProject = R"(<Project Sdk="Microsoft.NET.Sdk.Web">
  <ItemGroup><ProjectReference Include="..\Shop.Core\Shop.Core.csproj" /></ItemGroup>
</Project>
)";
const char* kCoreProject = R"(<Project Sdk="Microsoft.NET.Sdk"></Project>
)";
// The controller's class-level Route supplies the api/orders route that the endpoints document
// reports, and its use of Order is what references.yaml lists as resolved from Shop.Core.
const char* kController = R"(using Shop.Core;

namespace Shop.Api;

[ApiController]
[Route("api/orders")]
public class OrdersController : ControllerBase
{
    [HttpGet("{id}")]
    public Order Get(int id) => new Order();
}
)";
const char* kOrder = R"(namespace Shop.Core;

public class Order
{
    public int Id { get; set; }
}
)";

// Two projects, one referencing the other, with a Web API controller.
void write_repository(const testing::TempDir& dir) {
    // The projects lie under repo/src, so the documents report paths relative to repo, such as
    // src/Shop.Api/Shop.Api.csproj.
    dir.write("repo/src/Shop.Api/Shop.Api.csproj", kApiProject);
    dir.write("repo/src/Shop.Api/OrdersController.cs", kController);
    dir.write("repo/src/Shop.Core/Shop.Core.csproj", kCoreProject);
    dir.write("repo/src/Shop.Core/Order.cs", kOrder);
}

// Holds the run's status along with everything written to stderr during the run, where each
// written file is announced.
struct Outcome {
    Status status;
    std::string err;
};

// Capture starts before run_atlas and ends after it, so the captured text holds only this run's
// output.
Outcome run(const AtlasRequest& request) {
    ::testing::internal::CaptureStderr();
    Status status = run_atlas(request);
    return Outcome{std::move(status), ::testing::internal::GetCapturedStderr()};
}

// Only the input path and the output folder are set, and the other fields keep their defaults. The
// tests show these defaults to be YAML, pretty build documents, and no checks or references.
AtlasRequest request_for(const stdfs::path& path, const stdfs::path& out) {
    AtlasRequest r;
    r.path = path;
    r.output_dir = out;
    return r;
}

// Builds the expected stderr: one "wrote" line per file in the order given, with each path joined
// to the output folder as the run prints it.
std::string wrote_lines(const stdfs::path& out, const Strings& names) {
    std::string text;
    for (const auto& n : names) text += "wrote " + (out / n).string() + "\n";
    return text;
}

// directory_iterator has no set order, so the names of the direct entries are sorted before
// comparing.
Strings folder_listing(const stdfs::path& folder) {
    Strings names;
    for (const auto& e : stdfs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Check and references add the checks and references documents between metrics and tips. The YAML
// files come first, then the two build JSON files, then AGENTS.md.
TEST(AtlasArtifactSet, FullSetInYamlWithHeaders) {
    const testing::TempDir dir("artifact-set");
    write_repository(dir);
    const stdfs::path out = dir.path() / "out" / "gen";  // parents are created
    AtlasRequest request = request_for(dir.path() / "repo", out);
    request.check = true;
    request.references = true;
    const Outcome r = run(request);
    ASSERT_TRUE(r.status.ok()) << r.status.error().joined();
    EXPECT_EQ(r.err, wrote_lines(out, {"atlas.yaml", "classes.yaml", "metrics.yaml", "checks.yaml", "references.yaml",
                                       "tips.yaml", "endpoints.yaml", "build-deps.json", "build-plan.json", "AGENTS.md"}));

    // Each YAML document is its header followed directly by the body.
    const std::vector<std::pair<ArtifactDocument, std::string>> bodies = {
        {ArtifactDocument::atlas, "root: "},
        {ArtifactDocument::classes, "projects:\n- name: Shop.Api\n"},
        {ArtifactDocument::metrics, "projects:\n- name: Shop.Api\n"},
        {ArtifactDocument::checks, "{}\n"},
        {ArtifactDocument::references, "projects:\n- name: Shop.Api\n  path: src/Shop.Api/Shop.Api.csproj\n"
                                       "  resolved_cross_project:\n    Shop.Core:\n    - Order\n"},
        {ArtifactDocument::tips, "merge_candidates:\n- project: Shop.Core\n  into: Shop.Api\n"},
        {ArtifactDocument::endpoints, "projects:\n- name: Shop.Api\n  path: src/Shop.Api/Shop.Api.csproj\n"
                                      "  area: Shop.Api\n  endpoints:\n  - kind: webapi-controller\n"
                                      "    type: Shop.Api.OrdersController\n    route: api/orders\n"},
    };
    // Only the first body.size() characters after the header are compared, so each document is
    // pinned at its start. Checks is an empty map because this repository yields no finding.
    for (const auto& [document, body] : bodies) {
        const std::string name = std::string(artifact_stem(document)) + ".yaml";
        const std::string text = testing::read_bytes(out / name);
        const std::string_view header = artifact_header(document);
        ASSERT_EQ(text.substr(0, header.size()), header) << name;
        EXPECT_EQ(text.substr(header.size(), body.size()), body) << name;
    }
    // The AGENTS.md text depends on the chosen format name and on both flags.
    EXPECT_EQ(testing::read_bytes(out / "AGENTS.md"), agents_md_text("yaml", true, true));
    // The build documents are pretty JSON whatever the format.
    const std::string deps = testing::read_bytes(out / "build-deps.json");
    // rfind from position 0 tests that the text starts with a brace, a newline and a two-space
    // indent.
    EXPECT_EQ(deps.rfind("{\n  ", 0), 0u);
    EXPECT_EQ(Json::parse(deps)["projects"]["Shop.Api"]["path"], "src/Shop.Api/Shop.Api.csproj");
    EXPECT_EQ(Json::parse(testing::read_bytes(out / "build-plan.json"))["total_projects"], 2);
    // The scan's cache lies under the repository, not in the output folder.
    EXPECT_TRUE(stdfs::exists(dir.path() / "repo" / ".ombrix" / "cache" / "source_scan.bin"));
}

// Without check and references, those two documents are neither written nor created, so the folder
// holds exactly eight files.
TEST(AtlasArtifactSet, WithoutChecksOrReferencesEightFiles) {
    const testing::TempDir dir("artifact-set-bare");
    write_repository(dir);
    const stdfs::path out = dir.path() / "out";
    const Outcome r = run(request_for(dir.path() / "repo", out));
    ASSERT_TRUE(r.status.ok()) << r.status.error().joined();
    EXPECT_EQ(r.err, wrote_lines(out, {"atlas.yaml", "classes.yaml", "metrics.yaml", "tips.yaml", "endpoints.yaml",
                                       "build-deps.json", "build-plan.json", "AGENTS.md"}));
    EXPECT_EQ(testing::read_bytes(out / "AGENTS.md"), agents_md_text("yaml", false, false));
    EXPECT_EQ(folder_listing(out), (Strings{"AGENTS.md", "atlas.yaml", "build-deps.json", "build-plan.json",
                                            "classes.yaml", "endpoints.yaml", "metrics.yaml", "tips.yaml"}));
}

TEST(AtlasArtifactSet, JsonFormsCarryNoHeader) {
    const testing::TempDir dir("artifact-set-json");
    write_repository(dir);
    // Both JSON forms are run into separate folders of the same temporary tree.
    for (bool compact : {false, true}) {
        const stdfs::path out = dir.path() / (compact ? "compact" : "pretty");
        AtlasRequest request = request_for(dir.path() / "repo", out);
        request.yaml = false;
        request.compact = compact;
        request.check = true;
        request.references = true;
        const Outcome r = run(request);
        ASSERT_TRUE(r.status.ok()) << r.status.error().joined();
        EXPECT_EQ(r.err, wrote_lines(out, {"atlas.json", "classes.json", "metrics.json", "checks.json",
                                           "references.json", "tips.json", "endpoints.json", "build-deps.json",
                                           "build-plan.json", "AGENTS.md"}));
        // Every JSON file, the build documents included, must be one object with no trailing
        // newline, and it must parse.
        for (const char* name : {"atlas.json", "classes.json", "metrics.json", "checks.json", "references.json",
                                 "tips.json", "endpoints.json", "build-deps.json", "build-plan.json"}) {
            const std::string text = testing::read_bytes(out / name);
            ASSERT_FALSE(text.empty()) << name;
            EXPECT_EQ(text.front(), '{') << name;
            EXPECT_EQ(text.back(), '}') << name;
            // A text of just {} has no line break either way, so the compact check is left to
            // longer texts.
            if (text != "{}") {
                EXPECT_EQ(text.find('\n') == std::string::npos, compact) << name;
            }
            EXPECT_TRUE(Json::accept(text)) << name;
        }
        EXPECT_EQ(testing::read_bytes(out / "AGENTS.md"), agents_md_text("json", true, true));
    }
}

// Compact alone leaves the YAML documents with their headers and strips line breaks only from the
// two build JSON documents.
TEST(AtlasArtifactSet, CompactYamlKeepsYamlAndCompactsTheBuildDocuments) {
    const testing::TempDir dir("artifact-set-compact");
    write_repository(dir);
    const stdfs::path out = dir.path() / "out";
    AtlasRequest request = request_for(dir.path() / "repo", out);
    request.compact = true;
    ASSERT_TRUE(run(request).status.ok());
    EXPECT_EQ(testing::read_bytes(out / "tips.yaml").rfind(artifact_header(ArtifactDocument::tips), 0), 0u);
    EXPECT_EQ(testing::read_bytes(out / "build-deps.json").find('\n'), std::string::npos);
    EXPECT_EQ(testing::read_bytes(out / "build-plan.json").find('\n'), std::string::npos);
}

// The run points at the empty temporary folder itself. With no projects, all eight files still
// appear, tips as an empty map and endpoints as an empty project list.
TEST(AtlasArtifactSet, EmptyRepositoryWritesTheWholeSet) {
    const testing::TempDir dir("artifact-set-empty");
    const stdfs::path out = dir.path() / "out";
    const Outcome r = run(request_for(dir.path(), out));
    ASSERT_TRUE(r.status.ok()) << r.status.error().joined();
    EXPECT_EQ(folder_listing(out).size(), 8u);
    EXPECT_EQ(testing::read_bytes(out / "tips.yaml"), std::string(artifact_header(ArtifactDocument::tips)) + "{}\n");
    EXPECT_EQ(testing::read_bytes(out / "endpoints.yaml"), std::string(artifact_header(ArtifactDocument::endpoints)) + "projects: []\n");
}

// Naming a solution file makes its folder the root for every relative path, as a folder run does.
// The backslash paths in the solution come out with forward slashes, and the cache still lands
// under that folder.
TEST(AtlasArtifactSet, SolutionPathRootsTheDocumentsAtItsFolder) {
    const testing::TempDir dir("artifact-set-sln");
    write_repository(dir);
    dir.write("repo/Shop.sln",
              "Microsoft Visual Studio Solution File, Format Version 12.00\n"
              "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"Shop.Api\", \"src\\Shop.Api\\Shop.Api.csproj\", \"{11111111-1111-1111-1111-111111111111}\"\n"
              "EndProject\n"
              "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"Shop.Core\", \"src\\Shop.Core\\Shop.Core.csproj\", \"{22222222-2222-2222-2222-222222222222}\"\n"
              "EndProject\n");
    const stdfs::path out = dir.path() / "out";
    AtlasRequest request = request_for(dir.path() / "repo" / "Shop.sln", out);
    request.yaml = false;
    ASSERT_TRUE(run(request).status.ok());
    const Json metrics = Json::parse(testing::read_bytes(out / "metrics.json"));
    // Shop.Core is second here, after Shop.Api, and its source files are grouped under their
    // folder relative to the root.
    EXPECT_EQ(metrics["projects"][1]["path"], "src/Shop.Core/Shop.Core.csproj");
    EXPECT_EQ(metrics["projects"][1]["source_files"], Json::parse(R"({"src/Shop.Core":["Order.cs"]})"));
    EXPECT_EQ(Json::parse(testing::read_bytes(out / "endpoints.json"))["projects"][0]["area"], "Shop.Api");
    EXPECT_EQ(Json::parse(testing::read_bytes(out / "build-deps.json"))["projects"]["Shop.Core"]["path"], "src/Shop.Core/Shop.Core.csproj");
    EXPECT_TRUE(stdfs::exists(dir.path() / "repo" / ".ombrix" / "cache" / "source_scan.bin"));
}

// Files this run does not write are left in place. The JSON run rewrites build-deps.json,
// build-plan.json and AGENTS.md, which share names with the YAML set, and adds five documents,
// while the checks and references YAML from the first run stay byte for byte.
TEST(AtlasArtifactSet, FilesOfAnEarlierRunThatThisRunDoesNotWriteStay) {
    const testing::TempDir dir("artifact-set-earlier");
    write_repository(dir);
    const stdfs::path out = dir.path() / "out";
    AtlasRequest full = request_for(dir.path() / "repo", out);
    full.check = true;
    full.references = true;
    ASSERT_TRUE(run(full).status.ok());
    const std::string checks = testing::read_bytes(out / "checks.yaml");
    const std::string references = testing::read_bytes(out / "references.yaml");

    AtlasRequest json = request_for(dir.path() / "repo", out);
    json.yaml = false;
    ASSERT_TRUE(run(json).status.ok());
    EXPECT_EQ(testing::read_bytes(out / "checks.yaml"), checks);
    EXPECT_EQ(testing::read_bytes(out / "references.yaml"), references);
    EXPECT_EQ(folder_listing(out).size(), 10u + 5u);  // the YAML set and five JSON documents
}

// Both an existing file and a path beneath it fail at folder creation, with "creating" first in
// the error chain. No file is written or announced, and the file keeps its content.
TEST(AtlasArtifactSet, OutputFolderThatIsAFileFailsBeforeWriting) {
    const testing::TempDir dir("artifact-set-file");
    write_repository(dir);
    const stdfs::path file = dir.write("taken", "x");
    for (const stdfs::path& out : {file, file / "gen"}) {
        const Outcome r = run(request_for(dir.path() / "repo", out));
        ASSERT_FALSE(r.status.ok()) << out;
        EXPECT_EQ(r.status.error().chain().front(), "creating " + out.string());
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(testing::read_bytes(file), "x");
}

// Files are written one at a time in set order. atlas.yaml is written and announced, then the
// write to classes.yaml fails because a non-empty directory holds its name, and the run stops
// there, leaving metrics.yaml from the earlier run untouched.
TEST(AtlasArtifactSet, AFailedWriteEndsTheRunAndLeavesEarlierFilesWhole) {
    const testing::TempDir dir("artifact-set-fail");
    write_repository(dir);
    const stdfs::path out = dir.path() / "out";
    dir.write("out/metrics.yaml", "from an earlier run\n");
    stdfs::create_directories(out / "classes.yaml" / "taken");  // nothing can be renamed over it
    const Outcome r = run(request_for(dir.path() / "repo", out));
    ASSERT_FALSE(r.status.ok());
    EXPECT_EQ(r.status.error().joined(), "writing " + (out / "classes.yaml").string() + ": Is a directory");
    EXPECT_EQ(r.err, wrote_lines(out, {"atlas.yaml"}));
    EXPECT_EQ(testing::read_bytes(out / "metrics.yaml"), "from an earlier run\n");
    // No temporary file is left behind.
    EXPECT_EQ(folder_listing(out), (Strings{"atlas.yaml", "classes.yaml", "metrics.yaml"}));
}

// Resolving the input path comes before creating the output folder, so a missing repository fails
// with "resolving" first in the chain and no folder appears.
TEST(AtlasArtifactSet, DiscoveryErrorCreatesNoFolder) {
    const testing::TempDir dir("artifact-set-missing");
    const stdfs::path out = dir.path() / "out";
    const Outcome r = run(request_for(dir.path() / "no-such-repo", out));
    ASSERT_FALSE(r.status.ok());
    EXPECT_EQ(r.status.error().chain().front(), "resolving " + (dir.path() / "no-such-repo").string());
    EXPECT_FALSE(stdfs::exists(out));
}

}  // namespace
}  // namespace ombrix::artifacts

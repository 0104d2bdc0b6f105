/*
 * Tests for write_graph_json, which renders a project graph as indented JSON with five top-level
 * keys in a fixed order (nodes, edges, cycles, orphans, unresolved), or returns an error instead.
 * Graphs come from the fixture small_graph or from build_project_graph over projects made with
 * make_project. Each test compares the whole text, or searches for one fragment of it with the
 * indentation included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/graph_fixture.hpp"
#include "support/project_fixture.hpp"
#include "documents/graph_json.hpp"

namespace ombrix::documents {
namespace {

using namespace ombrix::graph;

using testing::make_project;
using testing::small_graph;


TEST(WriteGraphJson, SmallGraphWithPackages) {
    auto json = write_graph_json(small_graph(true));
    // If rendering fails, the joined error text is streamed so the reason shows up in the test
    // output.
    ASSERT_TRUE(json.ok()) << json.error().joined();
    // Project nodes are keyed "p" plus the id, and package nodes "k:" plus the name. Here the
    // projects come in label order App, Lib, Zed, not in id order 20, 10, 5. Zed has no edges and
    // is listed by name under orphans. An unresolved reference gives the numeric id of the
    // referring project and the target path as text.
    EXPECT_EQ(*json,
              "{\n"
              "  \"nodes\": [\n"
              "    {\n"
              "      \"key\": \"p20\",\n"
              "      \"label\": \"App\",\n"
              "      \"kind\": \"project\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"p10\",\n"
              "      \"label\": \"Lib\",\n"
              "      \"kind\": \"project\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"p5\",\n"
              "      \"label\": \"Zed\",\n"
              "      \"kind\": \"project\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"k:Logging\",\n"
              "      \"label\": \"📦 Logging\",\n"
              "      \"kind\": \"package\"\n"
              "    }\n"
              "  ],\n"
              "  \"edges\": [\n"
              "    {\n"
              "      \"from\": \"p20\",\n"
              "      \"to\": \"p10\",\n"
              "      \"kind\": \"ProjectRef\"\n"
              "    },\n"
              "    {\n"
              "      \"from\": \"p20\",\n"
              "      \"to\": \"k:Logging\",\n"
              "      \"kind\": \"PackageRef\"\n"
              "    }\n"
              "  ],\n"
              "  \"cycles\": [],\n"
              "  \"orphans\": [\n"
              "    \"Zed\"\n"
              "  ],\n"
              "  \"unresolved\": [\n"
              "    {\n"
              "      \"from\": 20,\n"
              "      \"target\": \"/nonexistent-ombrix/Missing/Missing.csproj\"\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(WriteGraphJson, CyclesAsNamesInCycleOrder) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(1, "A", {"B"}));
    projects.push_back(make_project(2, "B", {"C"}));
    projects.push_back(make_project(3, "C", {"A"}));
    // A refers to B, B refers to C and C refers to A, yet the expected cycle lists the names C, B,
    // A.
    auto json = write_graph_json(build_project_graph(std::move(projects), false));
    ASSERT_TRUE(json.ok());
    // Matching the indentation as well pins the cycle as an array nested inside "cycles" and
    // followed by a comma.
    EXPECT_NE(json->find("  \"cycles\": [\n    [\n      \"C\",\n      \"B\",\n      \"A\"\n    ]\n  ],\n"),
              std::string::npos)
        << *json;
}

TEST(WriteGraphJson, EmptyGraph) {
    auto json = write_graph_json(build_project_graph({}, true));
    ASSERT_TRUE(json.ok());
    // With no projects, every key is still written, each as an empty array on a single line.
    EXPECT_EQ(*json,
              "{\n  \"nodes\": [],\n  \"edges\": [],\n  \"cycles\": [],\n  \"orphans\": [],\n  \"unresolved\": []\n}");
}

TEST(WriteGraphJson, EscapesQuotesAndBackslashesInLabels) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(1, "Say \"Hi\"\\x", {}, {"Pkg\"Q\\"}));
    auto json = write_graph_json(build_project_graph(std::move(projects), true));
    ASSERT_TRUE(json.ok());
    // In the label Say "Hi"\x, each quote and the backslash must come out preceded by a backslash.
    EXPECT_NE(json->find("\"label\": \"Say \\\"Hi\\\"\\\\x\""), std::string::npos) << *json;
}

TEST(WriteGraphJson, FailsOnATargetThatIsNotUtf8) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(1, "A"));
    // The byte 0xFF can never occur in UTF-8, so this unresolved target cannot be written as JSON
    // text.
    projects[0].project_refs.emplace_back("/nonexistent-ombrix/\xff/x.csproj");
    auto json = write_graph_json(build_project_graph(std::move(projects), false));
    ASSERT_FALSE(json.ok());
    // The whole write fails rather than replacing the bad byte.
    EXPECT_EQ(json.error().joined(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace ombrix::documents

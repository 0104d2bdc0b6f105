/*
 * Tests the build dependency document and the build plan. build_deps turns the projects into a
 * record per project holding its path, wave, deps, dependents and rebuild set, and
 * render_build_deps or render_build_deps_compact writes that record as JSON. build_plan groups the
 * projects into waves and a critical path, which render_build_plan writes. The expected texts are
 * compared exactly, so key order, sort order and indentation are all checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "documents/build_docs.hpp"
#include "support/project_fixture.hpp"

namespace ombrix::documents {
namespace {

using namespace ombrix::graph;

using Names = std::vector<std::string>;

// Passed as the root to build_deps: a project path under it is written relative, as
// "Core/Core.csproj", and any other path is written in full.
const std::string kRoot = testing::kFakeRoot;


// Shorthand for testing::named_project, so project("Web", {"Core"}) is a project named Web that
// references the project named Core by name.
model::Project project(const std::string& name, const Names& refs = {}) { return testing::named_project(name, refs); }


TEST(BuildDeps, ExactPrettyAndCompactJson) {
    std::vector<model::Project> projects{project("Core"), project("Web", {"Core"})};
    projects.push_back(project("Lone"));
    // Lone has no references and a path outside kRoot, so it lands in wave 0 and keeps its full
    // path in the output.
    projects.back().path = "/elsewhere-ombrix/Lone.csproj";  // outside the root: full path
    // Core depends on nothing, so it is wave 0, and Web depends on Core, so it is wave 1. Core's
    // rebuild set is Core plus its dependent Web, and Web's rebuild set is just Web.
    BuildDeps doc = build_deps(projects, kRoot);
    // Rendering returns a result that can fail, as the UTF-8 test shows, so ok() is asserted
    // before dereferencing.
    auto pretty = render_build_deps(doc);
    ASSERT_TRUE(pretty.ok());
    // Projects are keyed by name and appear in name order Core, Lone, Web rather than in input
    // order, and each empty list is written inline as [].
    EXPECT_EQ(*pretty,
              "{\n"
              "  \"projects\": {\n"
              "    \"Core\": {\n"
              "      \"path\": \"Core/Core.csproj\",\n"
              "      \"wave\": 0,\n"
              "      \"deps\": [],\n"
              "      \"dependents\": [\n"
              "        \"Web\"\n"
              "      ],\n"
              "      \"rebuild_on_change\": [\n"
              "        \"Core\",\n"
              "        \"Web\"\n"
              "      ]\n"
              "    },\n"
              "    \"Lone\": {\n"
              "      \"path\": \"/elsewhere-ombrix/Lone.csproj\",\n"
              "      \"wave\": 0,\n"
              "      \"deps\": [],\n"
              "      \"dependents\": [],\n"
              "      \"rebuild_on_change\": [\n"
              "        \"Lone\"\n"
              "      ]\n"
              "    },\n"
              "    \"Web\": {\n"
              "      \"path\": \"Web/Web.csproj\",\n"
              "      \"wave\": 1,\n"
              "      \"deps\": [\n"
              "        \"Core\"\n"
              "      ],\n"
              "      \"dependents\": [],\n"
              "      \"rebuild_on_change\": [\n"
              "        \"Web\"\n"
              "      ]\n"
              "    }\n"
              "  }\n"
              "}");
    // Same keys in the same order as the pretty form, with no whitespace at all.
    auto compact = render_build_deps_compact(doc);
    ASSERT_TRUE(compact.ok());
    EXPECT_EQ(*compact,
              "{\"projects\":{"
              "\"Core\":{\"path\":\"Core/Core.csproj\",\"wave\":0,\"deps\":[],\"dependents\":[\"Web\"],"
              "\"rebuild_on_change\":[\"Core\",\"Web\"]},"
              "\"Lone\":{\"path\":\"/elsewhere-ombrix/Lone.csproj\",\"wave\":0,\"deps\":[],\"dependents\":[],"
              "\"rebuild_on_change\":[\"Lone\"]},"
              "\"Web\":{\"path\":\"Web/Web.csproj\",\"wave\":1,\"deps\":[\"Core\"],\"dependents\":[],"
              "\"rebuild_on_change\":[\"Web\"]}}}");
}

// With no projects the "projects" key is still written, holding an empty object.
TEST(BuildDeps, NoProjects) {
    BuildDeps doc = build_deps({}, kRoot);
    EXPECT_EQ(*render_build_deps(doc), "{\n  \"projects\": {}\n}");
    EXPECT_EQ(*render_build_deps_compact(doc), "{\"projects\":{}}");
}

// The byte 0xff is not valid UTF-8, so both writers fail with the same message instead of
// producing text.
TEST(BuildDeps, WriterFailsOnAPathThatIsNotUtf8) {
    std::vector<model::Project> projects{project("A")};
    projects[0].path = "/elsewhere-ombrix/\xff.csproj";
    BuildDeps doc = build_deps(projects, kRoot);
    for (const auto& text : {render_build_deps(doc), render_build_deps_compact(doc)}) {
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().joined(), "path contains invalid UTF-8 characters");
    }
}

// Data and Tools each depend only on Core, so they share wave 1, and Web depends on Data, so it is
// in wave 2, giving 3 waves in all.
TEST(BuildPlan, ToolsCoreDataWeb) {
    std::vector<model::Project> projects{project("Core"), project("Data", {"Core"}), project("Tools", {"Core"}),
                                       project("Web", {"Data"})};
    BuildPlan plan = build_plan(projects);
    EXPECT_EQ(plan.total_projects, 4u);
    EXPECT_EQ(plan.wave_count, 3u);
    EXPECT_EQ(plan.waves, (std::vector<Names>{{"Core"}, {"Data", "Tools"}, {"Web"}}));
    // The critical path is the longest chain, Core to Data to Web, because the chain through Tools
    // stops at two projects.
    EXPECT_EQ(plan.critical_path, (Names{"Core", "Data", "Web"}));
    // critical_path_length is written as 3, the size of critical_path, and it comes before the
    // path itself.
    EXPECT_EQ(render_build_plan(plan),
              "{\n"
              "  \"total_projects\": 4,\n"
              "  \"wave_count\": 3,\n"
              "  \"critical_path_length\": 3,\n"
              "  \"critical_path\": [\n"
              "    \"Core\",\n"
              "    \"Data\",\n"
              "    \"Web\"\n"
              "  ],\n"
              "  \"waves\": [\n"
              "    [\n"
              "      \"Core\"\n"
              "    ],\n"
              "    [\n"
              "      \"Data\",\n"
              "      \"Tools\"\n"
              "    ],\n"
              "    [\n"
              "      \"Web\"\n"
              "    ]\n"
              "  ]\n"
              "}");
    EXPECT_EQ(render_build_plan_compact(plan),
              "{\"total_projects\":4,\"wave_count\":3,\"critical_path_length\":3,"
              "\"critical_path\":[\"Core\",\"Data\",\"Web\"],\"waves\":[[\"Core\"],[\"Data\",\"Tools\"],[\"Web\"]]}");
}

TEST(BuildPlan, EmptyAndSingleAndSharedNames) {
    // Empty input gives zero counts and empty lists in both forms.
    BuildPlan empty = build_plan({});
    EXPECT_EQ(render_build_plan(empty),
              "{\n  \"total_projects\": 0,\n  \"wave_count\": 0,\n  \"critical_path_length\": 0,\n"
              "  \"critical_path\": [],\n  \"waves\": []\n}");
    EXPECT_EQ(render_build_plan_compact(empty),
              "{\"total_projects\":0,\"wave_count\":0,\"critical_path_length\":0,\"critical_path\":[],\"waves\":[]}");

    // A project with no references forms a single wave on its own and is also the whole critical
    // path.
    BuildPlan single = build_plan({project("Only")});
    EXPECT_EQ(single.waves, (std::vector<Names>{{"Only"}}));
    EXPECT_EQ(single.critical_path, (Names{"Only"}));

    // The two projects share the name Twin but have different paths. Both are counted and both are
    // listed in wave 0, so projects are not merged by name.
    std::vector<model::Project> twins{project("Twin"), project("Twin")};
    twins[1].path = kRoot + "/b/Twin.csproj";
    BuildPlan shared = build_plan(twins);
    EXPECT_EQ(shared.total_projects, 2u);
    EXPECT_EQ(shared.waves, (std::vector<Names>{{"Twin", "Twin"}}));
}

}  // namespace
}  // namespace ombrix::documents

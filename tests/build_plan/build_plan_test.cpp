/*
 * Tests build_deps, its pretty and compact JSON, wave_of, compute_waves and build_plan on project
 * lists built in memory. Each project's path and references come from its name through path_of, so
 * a reference points at a project only when that project is in the list. build_deps gives one
 * entry per name with a path relative to the root, a wave, direct deps, dependents and
 * rebuild_on_change. build_plan groups names into waves and picks a critical path. The cases cover
 * chains, cycles, self-references, shared names, a path that is not UTF-8 and a 10000-project
 * chain.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "build_plan/build_plan.hpp"

namespace ombrix::build_plan {
namespace {

using Names = std::vector<std::string>;

// The root is never created, so the relative paths checked below come from path text alone.
const std::string kRoot = "/nonexistent-ombrix-root";

// path_of("Core") is "/nonexistent-ombrix-root/Core/Core.csproj".
std::string path_of(const std::string& name) { return kRoot + "/" + name + "/" + name + ".csproj"; }

sln::Project project(const std::string& name, const Names& refs = {}) {
    sln::Project p;
    p.name = name;
    p.path = path_of(name);
    // References are stored as full project paths, so a name with no matching project, such as
    // "Gone", points at nothing.
    for (const auto& r : refs) p.project_refs.emplace_back(path_of(r));
    return p;
}

std::vector<sln::Project> web_data_core() {
    return {project("Core"), project("Data", {"Core"}), project("Web", {"Data"})};
}

// A project's wave is one more than the highest wave among its deps, so Core 0, Data 1, Web 2.
// rebuild_on_change holds the project and everything that depends on it directly or through
// others, so Core's list is Core, Data, Web and Web's is just Web.
TEST(BuildDeps, ChainGivesWavesAndRebuildLists) {
    BuildDeps doc = build_deps(web_data_core(), kRoot);
    ASSERT_EQ(doc.projects.size(), 3u);
    const auto& core = doc.projects.at("Core");
    const auto& data = doc.projects.at("Data");
    const auto& web = doc.projects.at("Web");
    EXPECT_EQ(core.wave, 0u);
    EXPECT_EQ(data.wave, 1u);
    EXPECT_EQ(web.wave, 2u);
    EXPECT_EQ(core.rebuild_on_change, (Names{"Core", "Data", "Web"}));
    EXPECT_EQ(web.rebuild_on_change, (Names{"Web"}));
    EXPECT_EQ(data.deps, (Names{"Core"}));
    EXPECT_EQ(data.dependents, (Names{"Web"}));
    EXPECT_TRUE(core.deps.empty());
    EXPECT_TRUE(web.dependents.empty());
    EXPECT_EQ(core.path, "Core/Core.csproj");
}

// Entries are keyed by name in sorted order. Fields come in a fixed order, with empty arrays
// written as [] and two-space indents. Neither form ends with a newline.
TEST(BuildDeps, ExactPrettyAndCompactJson) {
    std::vector<sln::Project> projects{project("Core"), project("Web", {"Core"})};
    projects.push_back(project("Lone"));
    // A path outside the root is kept in full.
    projects.back().path = "/elsewhere-ombrix/Lone.csproj";  // outside the root: full path
    BuildDeps doc = build_deps(projects, kRoot);
    auto pretty = render_build_deps(doc);
    ASSERT_TRUE(pretty.ok());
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

TEST(BuildDeps, NoProjects) {
    BuildDeps doc = build_deps({}, kRoot);
    // An empty project map still renders as an object, never as null.
    EXPECT_EQ(*render_build_deps(doc), "{\n  \"projects\": {}\n}");
    EXPECT_EQ(*render_build_deps_compact(doc), "{\"projects\":{}}");
}

// The path is made relative only when the root is a folder that contains the project.
TEST(BuildDeps, PathRelativeToTheRootKind) {
    auto projects = web_data_core();
    // The root is the project file itself: its path is empty, the others stay full.
    BuildDeps by_file = build_deps(projects, path_of("Data"));
    EXPECT_EQ(by_file.projects.at("Data").path, "");
    EXPECT_EQ(by_file.projects.at("Core").path, path_of("Core"));
    // A solution file is no folder of the projects: every path is full.
    BuildDeps by_sln = build_deps(projects, kRoot + "/All.sln");
    EXPECT_EQ(by_sln.projects.at("Web").path, path_of("Web"));
    // A root with a trailing separator names the same folder; a sibling with a longer name is outside.
    BuildDeps trailing = build_deps(projects, kRoot + "/");
    EXPECT_EQ(trailing.projects.at("Web").path, "Web/Web.csproj");
    // The root with its last character cut off is a string prefix of every project path but not a
    // folder above them, so the paths stay full: the comparison is by components.
    BuildDeps sibling = build_deps(projects, kRoot.substr(0, kRoot.size() - 1));
    EXPECT_EQ(sibling.projects.at("Web").path, path_of("Web"));
}

// In a cycle, a name already being worked on counts as wave 0. Starting from A, the walk reaches
// B, whose dep A is in progress, so B gets 1 and A gets 2.
TEST(BuildDeps, MutualCycleAgreesWithThePlan) {
    std::vector<sln::Project> projects{project("A", {"B"}), project("B", {"A"})};
    BuildDeps doc = build_deps(projects, kRoot);
    // Started in byte order: A is started first and ends highest.
    EXPECT_EQ(doc.projects.at("A").wave, 2u);
    EXPECT_EQ(doc.projects.at("B").wave, 1u);
    EXPECT_EQ(doc.projects.at("A").deps, (Names{"B"}));
    EXPECT_EQ(doc.projects.at("A").dependents, (Names{"B"}));
    // Each member of the cycle rebuilds the other. The list is B then A, which follows their waves
    // rather than name order.
    EXPECT_EQ(doc.projects.at("A").rebuild_on_change, (Names{"B", "A"}));
    EXPECT_EQ(doc.projects.at("B").rebuild_on_change, (Names{"B", "A"}));

    // Input order does not matter.
    std::vector<sln::Project> reversed{projects[1], projects[0]};
    EXPECT_EQ(build_deps(reversed, kRoot).projects.at("A").wave, 2u);

    // Waves are indexed by number, so wave 0 stays empty when no project has wave 0, and
    // wave_count counts that empty wave.
    BuildPlan plan = build_plan(reversed);
    EXPECT_EQ(plan.waves, (std::vector<Names>{{}, {"B"}, {"A"}}));
    EXPECT_EQ(plan.critical_path, (Names{"B", "A"}));
    EXPECT_EQ(plan.critical_path_length, 2u);
    EXPECT_EQ(plan.wave_count, 3u);
}

// Self lists itself as a dep: the self-reference counts as 0, so Self has wave 1 and is its own
// dependent. The two Dup projects share one entry, taking the later path and the merged deps. The
// unknown Gone is dropped, so Dup's only dep is Self and it sits at wave 2.
TEST(BuildDeps, SelfReferenceDuplicatesAndUnknownReferences) {
    std::vector<sln::Project> projects{project("Self", {"Self"}), project("Dup", {"Self"}), project("Dup", {"Gone"})};
    projects.back().path = kRoot + "/Other/Dup.csproj";
    BuildDeps doc = build_deps(projects, kRoot);
    EXPECT_EQ(doc.projects.at("Self").wave, 1u);
    EXPECT_EQ(doc.projects.at("Self").deps, (Names{"Self"}));
    EXPECT_EQ(doc.projects.at("Self").dependents, (Names{"Dup", "Self"}));
    // Same-named projects share one entry: merged dependencies, the later path.
    EXPECT_EQ(doc.projects.at("Dup").path, "Other/Dup.csproj");
    EXPECT_EQ(doc.projects.at("Dup").deps, (Names{"Self"}));
    EXPECT_EQ(doc.projects.at("Dup").wave, 2u);
}

TEST(BuildDeps, WriterFailsOnAPathThatIsNotUtf8) {
    std::vector<sln::Project> projects{project("A")};
    projects[0].path = "/elsewhere-ombrix/\xff.csproj";
    // build_deps accepts the byte 0xff in the path; only rendering fails.
    BuildDeps doc = build_deps(projects, kRoot);
    for (const auto& text : {render_build_deps(doc), render_build_deps_compact(doc)}) {
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().joined(), "path contains invalid UTF-8 characters");
    }
}

// From B the walk goes to A and back to B, which is in progress and counts 0, so A is recorded as
// 1 and B as 2. in_progress is empty again afterwards.
TEST(WaveOf, CycleMemberInProgressCountsAsZero) {
    DepMap deps{{"A", {"B"}}, {"B", {"A"}}};
    WaveMap waves;
    std::set<std::string> in_progress;
    EXPECT_EQ(wave_of("B", deps, waves, in_progress), 2u);
    EXPECT_EQ(waves.at("A"), 1u);
    EXPECT_TRUE(in_progress.empty());
    // Already known: returned as recorded.
    EXPECT_EQ(wave_of("A", deps, waves, in_progress), 1u);
    // A name without an entry keeps wave 0.
    EXPECT_EQ(wave_of("Nobody", deps, waves, in_progress), 0u);
}

// Data and Tools share wave 1 and are listed by name. The critical path runs from wave 0 to the
// top, so its length equals the wave count here.
TEST(BuildPlan, ToolsCoreDataWeb) {
    std::vector<sln::Project> projects{project("Core"), project("Data", {"Core"}), project("Tools", {"Core"}),
                                       project("Web", {"Data"})};
    BuildPlan plan = build_plan(projects);
    EXPECT_EQ(plan.total_projects, 4u);
    EXPECT_EQ(plan.wave_count, 3u);
    EXPECT_EQ(plan.waves, (std::vector<Names>{{"Core"}, {"Data", "Tools"}, {"Web"}}));
    EXPECT_EQ(plan.critical_path, (Names{"Core", "Data", "Web"}));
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

// Top1 and Top2 both sit at wave 2; the path takes Top1, then the smallest of its deps one wave
// lower, M1, then Base. It is listed bottom-up.
TEST(BuildPlan, CriticalPathTakesTheSmallestNameAtEachStep) {
    // Two top projects and two candidates one wave lower.
    std::vector<sln::Project> projects{project("Base"), project("M2", {"Base"}), project("M1", {"Base"}),
                                       project("Top2", {"M1", "M2"}), project("Top1", {"M2", "M1"})};
    BuildPlan plan = build_plan(projects);
    EXPECT_EQ(plan.critical_path, (Names{"Base", "M1", "Top1"}));
}

TEST(BuildPlan, EmptyAndSingleAndSharedNames) {
    BuildPlan empty = build_plan({});
    EXPECT_EQ(render_build_plan(empty),
              "{\n  \"total_projects\": 0,\n  \"wave_count\": 0,\n  \"critical_path_length\": 0,\n"
              "  \"critical_path\": [],\n  \"waves\": []\n}");
    EXPECT_EQ(render_build_plan_compact(empty),
              "{\"total_projects\":0,\"wave_count\":0,\"critical_path_length\":0,\"critical_path\":[],\"waves\":[]}");

    BuildPlan single = build_plan({project("Only")});
    EXPECT_EQ(single.waves, (std::vector<Names>{{"Only"}}));
    EXPECT_EQ(single.critical_path, (Names{"Only"}));

    // Unlike build_deps, build_plan does not merge shared names: both Twins are counted and both
    // appear in their wave.
    std::vector<sln::Project> twins{project("Twin"), project("Twin")};
    twins[1].path = kRoot + "/b/Twin.csproj";
    BuildPlan shared = build_plan(twins);
    EXPECT_EQ(shared.total_projects, 2u);
    EXPECT_EQ(shared.waves, (std::vector<Names>{{"Twin", "Twin"}}));
}

// A chain 10000 deep must give 10000 waves and a critical path through every project, from P00000
// up to P09999.
TEST(BuildPlan, TenThousandProjectChain) {
    constexpr int n = 10000;
    std::vector<sln::Project> projects;
    for (int i = 0; i < n; ++i) {
        Names refs;
        if (i > 0) refs.push_back(fmt::format("P{:05}", i - 1));
        projects.push_back(project(fmt::format("P{:05}", i), refs));
    }
    BuildPlan plan = build_plan(projects);
    EXPECT_EQ(plan.wave_count, static_cast<size_t>(n));
    ASSERT_EQ(plan.critical_path.size(), static_cast<size_t>(n));
    EXPECT_EQ(plan.critical_path.front(), "P00000");
    EXPECT_EQ(plan.critical_path.back(), "P09999");

    // Started from the bottom of the chain in byte order, and again from its top.
    DepMap deps = direct_deps_by_name(projects).deps;
    WaveMap waves;
    std::set<std::string> in_progress;
    // Starting at the top, wave_of walks the whole chain down before returning.
    EXPECT_EQ(wave_of("P09999", deps, waves, in_progress), static_cast<uint32_t>(n - 1));
    // compute_waves starts from every name and gives the top the same wave.
    EXPECT_EQ(compute_waves(deps).at("P09999"), static_cast<uint32_t>(n - 1));
}

}  // namespace
}  // namespace ombrix::build_plan

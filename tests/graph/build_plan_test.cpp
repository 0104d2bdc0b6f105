#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "graph/build_plan.hpp"
#include "support/project_fixture.hpp"

namespace ombrix::graph {
namespace {

using Names = std::vector<std::string>;

const std::string kRoot = testing::kFakeRoot;

std::string path_of(const std::string& name) { return testing::fake_path(name); }

model::Project project(const std::string& name, const Names& refs = {}) { return testing::named_project(name, refs); }

std::vector<model::Project> web_data_core() {
    return {project("Core"), project("Data", {"Core"}), project("Web", {"Data"})};
}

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
    BuildDeps sibling = build_deps(projects, kRoot.substr(0, kRoot.size() - 1));
    EXPECT_EQ(sibling.projects.at("Web").path, path_of("Web"));
}

TEST(BuildDeps, MutualCycleAgreesWithThePlan) {
    std::vector<model::Project> projects{project("A", {"B"}), project("B", {"A"})};
    BuildDeps doc = build_deps(projects, kRoot);
    // Started in byte order: A is started first and ends highest.
    EXPECT_EQ(doc.projects.at("A").wave, 2u);
    EXPECT_EQ(doc.projects.at("B").wave, 1u);
    EXPECT_EQ(doc.projects.at("A").deps, (Names{"B"}));
    EXPECT_EQ(doc.projects.at("A").dependents, (Names{"B"}));
    EXPECT_EQ(doc.projects.at("A").rebuild_on_change, (Names{"B", "A"}));
    EXPECT_EQ(doc.projects.at("B").rebuild_on_change, (Names{"B", "A"}));

    // Input order does not matter.
    std::vector<model::Project> reversed{projects[1], projects[0]};
    EXPECT_EQ(build_deps(reversed, kRoot).projects.at("A").wave, 2u);

    BuildPlan plan = build_plan(reversed);
    EXPECT_EQ(plan.waves, (std::vector<Names>{{}, {"B"}, {"A"}}));
    EXPECT_EQ(plan.critical_path, (Names{"B", "A"}));
    EXPECT_EQ(plan.critical_path_length, 2u);
    EXPECT_EQ(plan.wave_count, 3u);
}

TEST(BuildDeps, SelfReferenceDuplicatesAndUnknownReferences) {
    std::vector<model::Project> projects{project("Self", {"Self"}), project("Dup", {"Self"}), project("Dup", {"Gone"})};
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

TEST(BuildPlan, CriticalPathTakesTheSmallestNameAtEachStep) {
    // Two top projects and two candidates one wave lower.
    std::vector<model::Project> projects{project("Base"), project("M2", {"Base"}), project("M1", {"Base"}),
                                       project("Top2", {"M1", "M2"}), project("Top1", {"M2", "M1"})};
    BuildPlan plan = build_plan(projects);
    EXPECT_EQ(plan.critical_path, (Names{"Base", "M1", "Top1"}));
}

TEST(BuildPlan, TenThousandProjectChain) {
    constexpr int n = 10000;
    std::vector<model::Project> projects;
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
    EXPECT_EQ(wave_of("P09999", deps, waves, in_progress), static_cast<uint32_t>(n - 1));
    EXPECT_EQ(compute_waves(deps).at("P09999"), static_cast<uint32_t>(n - 1));
}

}  // namespace
}  // namespace ombrix::graph

// The atlas builder on hand-made project lists: areas, paths, references, order, weights, and
// PATH given as a folder, a solution or a project file.

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "atlas/atlas.hpp"
#include "support/project_fixture.hpp"
#include "core/paths.hpp"
#include "model/path_identity.hpp"
#include "support/temp_dir.hpp"
#include "support/small_stack.hpp"

namespace ombrix::atlas {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// A root that does not exist, so normalisation cleans paths by their text alone.
const stdfs::path kRoot = "/nonexistent-ombrix/repo";

// Joins the project path and every reference target to kRoot, so cases give paths relative to the
// root. A target resolves only if another project in the same list has exactly that path.
model::Project project(uint64_t id, const std::string& name, const stdfs::path& rel, const std::vector<stdfs::path>& refs = {}) {
    model::Project p;
    p.id = id;
    p.name = name;
    p.path = kRoot / rel;
    for (const auto& r : refs) p.project_refs.push_back(kRoot / r);
    return p;
}

// Linear search by display id. A missing id throws, so a wrong expectation ends the test with the
// id named instead of touching an invalid reference.
const AtlasProject& by_id(const Atlas& atlas, const std::string& id) {
    for (const auto& p : atlas.projects) {
        if (p.id == id) return p;
    }
    throw std::runtime_error("no project " + id);
}

// A top folder named src in any letter case (src, SRC, Sources) is skipped once, and the next
// folder names the area. Example: src/Billing/Billing.Api/Billing.Api.csproj gives area Billing
// with folder R/src/Billing. Other top folders name the area themselves. A project directly in the
// root or in src gets "root". Anything outside the root gets "unmapped" with the root as its
// folder.
TEST(InferArea, ByPlaceUnderTheRoot) {
    struct Case {
        stdfs::path project;
        std::string area;
        stdfs::path folder;
    };
    const stdfs::path R = kRoot;
    const std::vector<Case> cases = {
        {R / "App.csproj", "root", R},
        {R / "src/App.csproj", "root", R / "src"},
        {R / "src/Billing/Billing.Api/Billing.Api.csproj", "Billing", R / "src/Billing"},
        {R / "Sources/Web/Web.csproj", "Web", R / "Sources/Web"},
        {R / "SRC/Web/Web.csproj", "Web", R / "SRC/Web"},
        {R / "tools/Gen/Gen.csproj", "tools", R / "tools"},
        {R / "src/src/Core/Core.csproj", "src", R / "src/src"},
        // Discovery takes any letter case of the extension, so this is a file, not a folder.
        {R / "App.CSPROJ", "root", R},
        {R / "Lib/App.CsProj", "Lib", R / "Lib"},
        {R / "x/./y/../Y.csproj", "x", R / "x"},
        {"/elsewhere/App/App.csproj", "unmapped", R},
        {R / "../App.csproj", "unmapped", R},
        // Whole components: repoWeb does not lie under repo.
        {"/nonexistent-ombrix/repoWeb/Web.csproj", "unmapped", R},
    };
    for (const auto& c : cases) {
        // Name and folder are compared together, and the folder by path equality after cleaning,
        // so "x/./y/../Y.csproj" counts as x/Y.csproj.
        EXPECT_EQ(infer_area(c.project, R), (InferredArea{c.area, c.folder})) << c.project;
    }
    // The root is normalised too.
    EXPECT_EQ(infer_area(R / "a/A.csproj", "/nonexistent-ombrix/./repo/x/.."), (InferredArea{"a", R / "a"}));
}

// Even with no projects, the root is cleaned of "." and the trailing separator, and every list and
// the findings stay empty.
TEST(BuildAtlas, NoProjects) {
    const Atlas atlas = build_atlas({}, "/nonexistent-ombrix/./repo/");
    EXPECT_EQ(atlas.root, kRoot);
    EXPECT_TRUE(atlas.composition_roots.empty());
    EXPECT_TRUE(atlas.areas.empty());
    EXPECT_TRUE(atlas.projects.empty());
    EXPECT_TRUE(atlas.cycles.empty());
    EXPECT_TRUE(atlas.orphans.empty());
    EXPECT_TRUE(atlas.unresolved.empty());
    EXPECT_TRUE(atlas.findings.is_empty());
}

// Packages and assemblies are merged into one list and sorted by name in byte order, with packages
// kept ahead of assemblies for equal names. An entry equal to its neighbour after the sort is
// dropped. So Beta stays twice, because the versions differ, while the bare Same package and the
// bare Same assembly collapse into one.
TEST(BuildAtlas, ExternalReferencesSortedByNameAndNeighbouringRepeatsDropped) {
    model::Project p = project(1, "App", "App/App.csproj");
    p.package_refs = {{"Zeta", std::nullopt, std::nullopt},
                      {"alpha", std::nullopt, std::nullopt},
                      {"Beta", "1.0", std::nullopt},
                      {"Same", std::nullopt, std::nullopt},
                      {"Pinned", "2.0", std::nullopt}};
    p.assembly_refs = {"Same", "Pinned", "Beta", "System.Data, Version=4.0.0.0"};
    const Atlas atlas = build_atlas({p}, kRoot);
    ASSERT_EQ(atlas.projects.size(), 1u);
    const std::vector<ExternalRef> expected = {
        {"Beta", "1.0"}, {"Beta", std::nullopt},     // versioned first: packages come before assemblies
        {"Pinned", "2.0"}, {"Pinned", std::nullopt}, // a bare name never equals a versioned one
        {"Same", std::nullopt},                      // bare package and assembly of one name: once
        {"System.Data, Version=4.0.0.0", std::nullopt},
        {"Zeta", std::nullopt}, {"alpha", std::nullopt},  // byte order: upper case first
    };
    EXPECT_EQ(atlas.projects[0].refs, expected);
}

// After the sort, the three Lib entries are: bare package, versioned package, bare assembly. Only
// neighbours are compared, so the two bare entries never meet and both stay.
TEST(BuildAtlas, EqualReferencesApartAfterTheSortBothStay) {
    model::Project p = project(1, "App", "App/App.csproj");
    p.package_refs = {{"Lib", std::nullopt, std::nullopt}, {"Lib", "1.0", std::nullopt}};
    p.assembly_refs = {"Lib"};
    const Atlas atlas = build_atlas({p}, kRoot);
    EXPECT_EQ(atlas.projects[0].refs,
              (std::vector<ExternalRef>{{"Lib", std::nullopt}, {"Lib", "1.0"}, {"Lib", std::nullopt}}));
}

// The duplicate reference from App to Lib stays twice in project_refs and counts twice in fan_out.
// Unresolved targets are listed in project order, each under the display id of the project that
// references it.
TEST(BuildAtlas, ProjectReferencesFollowTheResolvedEdges) {
    const Atlas atlas = build_atlas(
        {
            project(1, "App", "App/App.csproj", {"Lib/Lib.csproj", "Gone/Gone.csproj", "Lib/Lib.csproj"}),
            project(2, "Lib", "Lib/Lib.csproj", {"core/Core.csproj"}),  // spelt in another case than on disk
            project(3, "Core", "Core/Core.csproj"),
        },
        kRoot);
    EXPECT_EQ(by_id(atlas, "App").project_refs, (Strings{"Lib", "Lib"}));
    EXPECT_EQ(by_id(atlas, "App").fan_out, 2u);
    // Not found on a case-sensitive file system: unresolved, and so in no project_refs.
    EXPECT_EQ(by_id(atlas, "Lib").project_refs, Strings{});
    EXPECT_EQ(by_id(atlas, "Lib").fan_out, 0u);
    ASSERT_EQ(atlas.unresolved.size(), 2u);
    EXPECT_EQ(atlas.unresolved[0], (UnresolvedRef{"App", kRoot / "Gone/Gone.csproj"}));
    EXPECT_EQ(atlas.unresolved[1], (UnresolvedRef{"Lib", kRoot / "core/Core.csproj"}));
}

// Two projects are named Core. The one at src/Core/a has the smaller path and keeps the plain
// name, so the one at src/Core/b becomes Core#2. Core#2 has id 5 and is listed first. Areas sort
// in byte order, so the capitalised Core and Web come before root and tools.
TEST(BuildAtlas, ProjectsByNameAreasByNameAndPathsRelative) {
    const Atlas atlas = build_atlas(
        {
            project(7, "Shop.Web", "src/Web/Shop.Web.csproj", {"src/Core/b/Core.csproj", "src/Core/a/Core.csproj"}),
            project(5, "Core", "src/Core/b/Core.csproj"),
            project(9, "Core", "src/Core/a/Core.csproj"),
            project(3, "Tool", "tools/Tool/Tool.csproj"),
            project(4, "Top", "Top.csproj"),
        },
        kRoot);
    // Equal names stay in id order; display ids number them by path.
    Strings order;
    for (const auto& p : atlas.projects) order.push_back(p.id);
    EXPECT_EQ(order, (Strings{"Core#2", "Core", "Shop.Web", "Tool", "Top"}));
    EXPECT_EQ(by_id(atlas, "Core#2").path, "src/Core/b/Core.csproj");
    EXPECT_EQ(by_id(atlas, "Top").path, "Top.csproj");
    EXPECT_EQ(by_id(atlas, "Shop.Web").project_refs, (Strings{"Core#2", "Core"}));

    ASSERT_EQ(atlas.areas.size(), 4u);
    // Both Core projects lie under src/Core, so that folder is the area root, and the members
    // follow project order.
    EXPECT_EQ(atlas.areas[0], (AtlasArea{"Core", "src/Core", 2, {"Core#2", "Core"}}));
    EXPECT_EQ(atlas.areas[1], (AtlasArea{"Web", "src/Web", 1, {"Shop.Web"}}));
    EXPECT_EQ(atlas.areas[2], (AtlasArea{"root", "", 1, {"Top"}}));
    EXPECT_EQ(atlas.areas[3], (AtlasArea{"tools", "tools", 1, {"Tool"}}));
}

// Only the smallest id decides the folder. B, with id 20, would have given src, but A, with id 10,
// gives the empty root. Members are still listed by name.
TEST(BuildAtlas, AnAreaKeepsTheFolderOfItsProjectWithTheSmallestId) {
    const Atlas atlas = build_atlas(
        {project(20, "B", "src/B.csproj"), project(10, "A", "A.csproj")}, kRoot);
    ASSERT_EQ(atlas.areas.size(), 1u);
    EXPECT_EQ(atlas.areas[0].name, "root");
    EXPECT_EQ(atlas.areas[0].root, "");  // id 10 is directly in the root
    EXPECT_EQ(atlas.areas[0].projects, (Strings{"A", "B"}));
}

// The project keeps its absolute path rather than a path climbing out with "..". The unmapped area
// takes the root itself as its folder, written as "".
TEST(BuildAtlas, ProjectsOutsideTheRootKeepTheirPathsAndAreUnmapped) {
    model::Project outside = project(1, "Far", "x");
    outside.path = "/elsewhere/Far/Far.csproj";
    const Atlas atlas = build_atlas({outside}, kRoot);
    EXPECT_EQ(atlas.projects[0].path, "/elsewhere/Far/Far.csproj");
    EXPECT_EQ(atlas.projects[0].area, "unmapped");
    ASSERT_EQ(atlas.areas.size(), 1u);
    EXPECT_EQ(atlas.areas[0].root, "");
}

// A and B reference each other, and Loop references itself, so there are two cycles, one of them
// with a single member. Orphans and composition roots both come out sorted by name, although
// Orphan2 was given before Orphan1 and has the larger id.
TEST(BuildAtlas, CyclesOrphansAndCompositionRootsInDisplayIds) {
    // Ids chosen so that id order differs from name order.
    const Atlas atlas = build_atlas(
        {
            project(1, "Z.Host", "Host/Host.csproj", {"A/A.csproj", "B/B.csproj", "Lonely/Lonely.csproj"}),
            project(2, "A.Host", "Other/Other.csproj", {"A/A.csproj", "B/B.csproj", "Loop/Loop.csproj"}),
            project(3, "A", "A/A.csproj", {"B/B.csproj"}),
            project(4, "B", "B/B.csproj", {"A/A.csproj"}),
            project(5, "Loop", "Loop/Loop.csproj", {"Loop/Loop.csproj"}),
            project(6, "Lonely", "Lonely/Lonely.csproj"),
            project(8, "Orphan2", "O2/O2.csproj"),
            project(7, "Orphan1", "O1/O1.csproj"),
        },
        kRoot);
    ASSERT_EQ(atlas.cycles.size(), 2u);
    // Only the membership of a multi-project cycle is checked, as a set, so the member order
    // inside it is free.
    for (const auto& cycle : atlas.cycles) {
        if (cycle.size() == 1) EXPECT_EQ(cycle, Strings{"Loop"});
        else EXPECT_EQ((std::set<std::string>(cycle.begin(), cycle.end())), (std::set<std::string>{"A", "B"}));
    }
    EXPECT_TRUE(by_id(atlas, "A").in_cycle);
    EXPECT_TRUE(by_id(atlas, "Loop").in_cycle);
    EXPECT_FALSE(by_id(atlas, "Lonely").in_cycle);
    EXPECT_EQ(atlas.orphans, (Strings{"Orphan1", "Orphan2"}));
    EXPECT_EQ(atlas.composition_roots, (Strings{"A.Host", "Z.Host"}));
    EXPECT_EQ(by_id(atlas, "Z.Host").layer, 1u);  // the cycle it references lies in layer 0
    EXPECT_EQ(by_id(atlas, "A").layer, 0u);
}

// Weight sums the type records. Types counts the records (2), and each other sum stops at the
// uint32 maximum. Worked: loc is (max-5)+10, which would overflow, so it becomes max. Members is
// 3+4 = 7. Complexity is 1+max, which becomes max. A project without type records gets no weight
// at all rather than zeros.
TEST(BuildAtlas, WeightOnlyWithTypeRecordsAndSaturated) {
    model::Project scanned = project(1, "Big", "Big/Big.csproj");
    const uint32_t max = std::numeric_limits<uint32_t>::max();
    scanned.type_metrics["A"].loc = max - 5;
    scanned.type_metrics["A"].members = 3;
    scanned.type_metrics["A"].complexity = 1;
    scanned.type_metrics["B"].loc = 10;
    scanned.type_metrics["B"].members = 4;
    scanned.type_metrics["B"].complexity = max;
    const Atlas atlas = build_atlas({scanned, project(2, "Empty", "Empty/Empty.csproj")}, kRoot);
    EXPECT_EQ(by_id(atlas, "Big").weight, (model::Totals{2, max, 7, max}));
    EXPECT_FALSE(by_id(atlas, "Empty").weight.has_value());
}

// Uses real files so that the solution and project forms can be told from a folder. Each project's
// id is set from path_key of its path.
TEST(BuildAtlas, ASolutionOrProjectPathRootsEverythingAtItsFolder) {
    const testing::TempDir dir("atlas-root");
    const stdfs::path app = dir.write("App.csproj", "<Project/>");
    const stdfs::path lib = dir.write("src/Lib/Lib.csproj", "<Project/>");
    const stdfs::path sln_file = dir.write("All.sln", "");
    model::Project a;
    a.name = "App";
    a.path = app;
    a.id = model::path_key(app);
    model::Project l;
    l.name = "Lib";
    l.path = lib;
    l.id = model::path_key(lib);

    // The folder, a solution file inside it, and a project file inside it must all give the same
    // root, paths and areas. Lib sorts before root in byte order.
    for (const stdfs::path& root : {dir.path(), sln_file, app}) {
        SCOPED_TRACE(root);
        const Atlas atlas = build_atlas({a, l}, root);
        EXPECT_EQ(atlas.root, dir.path());
        EXPECT_EQ(by_id(atlas, "App").path, "App.csproj");
        EXPECT_EQ(by_id(atlas, "App").area, "root");
        EXPECT_EQ(by_id(atlas, "Lib").path, "src/Lib/Lib.csproj");
        EXPECT_EQ(by_id(atlas, "Lib").area, "Lib");
        ASSERT_EQ(atlas.areas.size(), 2u);
        EXPECT_EQ(atlas.areas[0].root, "src/Lib");
        EXPECT_EQ(atlas.areas[1].root, "");
    }
}

// Builds a chain of 10000 projects and a ring of 10000 beside it, all on a 256 KiB stack, so
// layering and cycle search cannot recurse once per project. Each chain link sits one layer above
// the next, so P0 gets layer 9999 and P9999, which references nothing, gets 0. The ring is a
// single cycle of all 10000 projects, and it lies in layer 0.
TEST(BuildAtlas, ALongChainNeedsNoDeepCallStack) {
    constexpr int n = 10000;
    std::vector<model::Project> projects;
    for (int i = 0; i < n; ++i) {
        const std::string name = "P" + std::to_string(i);
        std::vector<stdfs::path> refs;
        if (i + 1 < n) refs.push_back("P" + std::to_string(i + 1) + "/P.csproj");
        projects.push_back(project(static_cast<uint64_t>(i + 1), name, name + "/P.csproj", refs));
    }
    // And a ring of the same length beside it.
    for (int i = 0; i < n; ++i) {
        const std::string name = "R" + std::to_string(i);
        projects.push_back(project(static_cast<uint64_t>(n + i + 1), name, name + "/R.csproj",
                                   {"R" + std::to_string((i + 1) % n) + "/R.csproj"}));
    }
    Atlas atlas;
    ASSERT_TRUE(testing::run_on_small_stack([&] { atlas = build_atlas(projects, kRoot); }, 256 * 1024));
    ASSERT_EQ(atlas.projects.size(), 2u * n);
    EXPECT_EQ(by_id(atlas, "P0").layer, static_cast<uint32_t>(n - 1));
    EXPECT_EQ(by_id(atlas, "P9999").layer, 0u);
    EXPECT_EQ(by_id(atlas, "R0").layer, 0u);
    EXPECT_TRUE(by_id(atlas, "R5000").in_cycle);
    ASSERT_EQ(atlas.cycles.size(), 1u);
    EXPECT_EQ(atlas.cycles[0].size(), static_cast<size_t>(n));
}

}  // namespace
}  // namespace ombrix::atlas

// Matching the area spec file against project files, and its claims applied to the inferred areas.

#include <gtest/gtest.h>

#include "atlas/area_claims.hpp"
#include "model/path_compare.hpp"

namespace ombrix::atlas {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;
using Claimed = std::map<std::string, std::string>;

// Root of every project path in these tests; none of these tests creates it.
const stdfs::path R = "/nonexistent-ombrix/r";

// by_csproj with each path written below R ("src/Web/Web.csproj").
Claimed claimed(const AreaAssignment& a) {
    // Turns the absolute keys back into root-relative strings so that the expected claims can be
    // written short.
    Claimed out;
    for (const auto& [path, area] : a.by_csproj) out[model::root_relative(path, R).string()] = area;
    return out;
}

// Each case gives area entries and projects below R, then checks the area each project lands in
// and the warnings in order.
TEST(AssignAreas, ClaimsAndWarnings) {
    struct Case {
        const char* name;
        std::map<std::string, Strings> areas;
        Strings projects;  // below R
        Claimed claims;
        Strings warnings;
    };
    // Every warning begins with this prefix, which names the spec file.
    const std::string W = "spec/areas.yaml: ";
    // A folder entry matches whole path components and is case-sensitive. The longest match wins,
    // a glob counting only the bytes before its first glob character: in the last case "src/Web"
    // (7) beats "src/W*" (5) and "src" (3). A tie between areas goes to the first name in sort
    // order, with one warning per file. An entry that matches nothing warns, and an invalid glob
    // warns once, though its area's other entries still claim.
    const std::vector<Case> cases = {
        {"a folder claims what lies under it, whole components only",
         {{"web", {"src/Web"}}},
         {"src/Web/Web.csproj", "src/Web/Sub/Sub.csproj", "src/WebApi/WebApi.csproj"},
         {{"src/Web/Web.csproj", "web"}, {"src/Web/Sub/Sub.csproj", "web"}},
         {}},
        {"a literal file", {{"p", {"src/Shared/Pipeline.csproj"}}}, {"src/Shared/Pipeline.csproj", "src/Shared/Other.csproj"},
         {{"src/Shared/Pipeline.csproj", "p"}}, {}},
        {"letter case counts",
         {{"web", {"src/web"}}},
         {"src/Web/Web.csproj"},
         {},
         {W + "`src/web` under area `web` matched no csproj"}},
        {"the empty entry names the root, and anything more specific wins",
         {{"all", {""}}, {"web", {"src/Web"}}},
         {"src/Web/Web.csproj", "tools/Gen/Gen.csproj"},
         {{"src/Web/Web.csproj", "web"}, {"tools/Gen/Gen.csproj", "all"}},
         {}},
        {"more leading bytes win",
         {{"Alpha", {"src"}}, {"Beta", {"src/Shared"}}},
         {"src/Shared/S.csproj", "src/App/App.csproj"},
         {{"src/Shared/S.csproj", "Beta"}, {"src/App/App.csproj", "Alpha"}},
         {}},
        {"a tie goes to the name that sorts first, with a warning per file",
         {{"Beta", {"src/Shared"}}, {"Alpha", {"src/Shared"}}},
         {"src/Shared/A/A.csproj", "src/Shared/B/B.csproj"},
         {{"src/Shared/A/A.csproj", "Alpha"}, {"src/Shared/B/B.csproj", "Alpha"}},
         {W + "csproj " + (R / "src/Shared/A/A.csproj").string() +
              " is claimed by both `Alpha` and `Beta` at equal specificity; picking `Alpha`",
          W + "csproj " + (R / "src/Shared/B/B.csproj").string() +
              " is claimed by both `Alpha` and `Beta` at equal specificity; picking `Alpha`"}},
        {"one area's two entries at equal specificity do not tie",
         {{"a", {"src/X", "src/X*"}}},
         {"src/X/X.csproj"},
         {{"src/X/X.csproj", "a"}},
         {}},
        {"a glob matches through a folder, and counts bytes before its first glob character",
         {{"web", {"src/Web*"}}, {"code", {"src"}}},
         {"src/WebApi/WebApi.csproj", "src/Core/Core.csproj"},
         {{"src/WebApi/WebApi.csproj", "web"}, {"src/Core/Core.csproj", "code"}},
         {}},
        {"a backslash in a glob stands for /", {{"web", {"src\\Web*"}}}, {"src/WebApi/WebApi.csproj"},
         {{"src/WebApi/WebApi.csproj", "web"}}, {}},
        {"a glob matches the whole text from the root",
         {{"web", {"Web*"}}},
         {"src/WebApi/WebApi.csproj"},
         {},
         {W + "`Web*` under area `web` matched no csproj"}},
        {"a glob on file names, stars crossing folders",
         {{"tests", {"**/*.Tests.csproj"}}, {"t2", {"tests/?ore/*"}}},
         {"tests/Unit/Shop.Tests.csproj", "tests/Core/Core.csproj"},
         {{"tests/Unit/Shop.Tests.csproj", "tests"}, {"tests/Core/Core.csproj", "t2"}},
         {}},
        {"braces and classes",
         {{"x", {"{src,lib}/[A-C]*"}}},
         {"src/Api/Api.csproj", "lib/Core/Core.csproj", "lib/Data/Data.csproj"},
         {{"src/Api/Api.csproj", "x"}, {"lib/Core/Core.csproj", "x"}},
         {}},
        {"an invalid glob warns once and claims nothing",
         {{"bad", {"src/[Web", "src"}}},
         {"src/Web/Web.csproj"},
         {{"src/Web/Web.csproj", "bad"}},
         {W + "area `bad` entry `src/[Web`: invalid glob: unclosed character class"}},
        {"every entry that matches counts, even when another keeps the file",
         {{"a", {"src"}}, {"b", {"src/Web"}}, {"c", {"src/W*"}}},
         {"src/Web/Web.csproj"},
         {{"src/Web/Web.csproj", "b"}},
         {}},
    };
    for (const auto& c : cases) {
        AreasSpec spec;
        spec.areas = c.areas;
        std::vector<stdfs::path> projects;
        // assign_areas receives the projects as absolute paths under R.
        for (const auto& p : c.projects) projects.push_back(R / p);
        const AreaAssignment a = assign_areas(spec, R, projects);
        EXPECT_EQ(claimed(a), c.claims) << c.name;
        EXPECT_EQ(a.warnings, c.warnings) << c.name;
    }
}

TEST(AssignAreas, FilesOutsideTheRoot) {
    AreasSpec spec;
    // A glob only sees files under the root; an absolute literal stands on its own.
    spec.areas = {{"all", {"*"}}, {"outside", {"/elsewhere"}}};
    // The root is written R/x/.., yet "*" still matches In.csproj below R, so the root's dot-dot
    // is resolved before matching.
    const AreaAssignment a = assign_areas(spec, R / "x/..", {R / "In/In.csproj", "/elsewhere/Out/Out.csproj"});
    EXPECT_EQ(a.by_csproj.at(R / "In/In.csproj"), "all");
    EXPECT_EQ(a.by_csproj.at("/elsewhere/Out/Out.csproj"), "outside");
    EXPECT_TRUE(a.warnings.empty());
}

// At the start each project has its own area. Applying no claims leaves the tables as they are.
// Applying claims prints each warning on stderr with a "warning: " prefix and moves the claimed
// projects.
TEST(AreaClaims, ClaimedProjectsMoveAndNewAreasTakeTheFirstClaimedFolder) {
    std::map<uint64_t, model::Project> projects;
    for (auto [id, path] : {std::pair<uint64_t, const char*>{1, "/nonexistent-ombrix/r/src/Web/Web.csproj"},
                            {2, "/nonexistent-ombrix/r/src/Api/Api.csproj"},
                            {3, "/nonexistent-ombrix/r/tools/Gen/Gen.csproj"}}) {
        projects[id].id = id;
        projects[id].path = path;
    }
    AreaTables tables;
    tables.area_of = {{1, "Web"}, {2, "Api"}, {3, "tools"}};
    tables.folder_of = {{"Web", "/nonexistent-ombrix/r/src/Web"},
                        {"Api", "/nonexistent-ombrix/r/src/Api"},
                        {"tools", "/nonexistent-ombrix/r/tools"}};
    const AreaTables untouched = tables;

    // nullopt stands for having no claims at all.
    apply_area_claims(std::nullopt, projects, tables);
    EXPECT_EQ(tables.area_of, untouched.area_of);
    EXPECT_EQ(tables.folder_of, untouched.folder_of);

    AreaAssignment claims;
    // Keys compare by components, so a differently spelt but equal path still matches.
    claims.by_csproj["/nonexistent-ombrix/r//src/Api/./Api.csproj"] = "front";
    claims.by_csproj["/nonexistent-ombrix/r/src/Web/Web.csproj"] = "front";
    claims.by_csproj["/nonexistent-ombrix/r/tools/Gen/Gen.csproj"] = "Web";
    claims.warnings = {"first", "second"};
    ::testing::internal::CaptureStderr();
    apply_area_claims(claims, projects, tables);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "warning: first\nwarning: second\n");
    // Project 3 moves into the existing area Web rather than creating a new one.
    EXPECT_EQ(tables.area_of, (std::unordered_map<uint64_t, std::string>{{1, "front"}, {2, "front"}, {3, "Web"}}));
    // A new area takes the folder of its first claimed project in id order; an old one keeps its own.
    EXPECT_EQ(tables.folder_of.at("front"), "/nonexistent-ombrix/r/src/Web");
    // Web keeps its own folder even though project 1 left it for front and project 3 joined it
    // from tools.
    EXPECT_EQ(tables.folder_of.at("Web"), "/nonexistent-ombrix/r/src/Web");
}

}  // namespace
}  // namespace ombrix::atlas

// Claims of the area spec file applied to the inferred areas.

#include <gtest/gtest.h>

#include "atlas/area_claims.hpp"

namespace ombrix::atlas {
namespace {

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
    EXPECT_EQ(tables.area_of, (std::unordered_map<uint64_t, std::string>{{1, "front"}, {2, "front"}, {3, "Web"}}));
    // A new area takes the folder of its first claimed project in id order; an old one keeps its own.
    EXPECT_EQ(tables.folder_of.at("front"), "/nonexistent-ombrix/r/src/Web");
    EXPECT_EQ(tables.folder_of.at("Web"), "/nonexistent-ombrix/r/src/Web");
}

}  // namespace
}  // namespace ombrix::atlas

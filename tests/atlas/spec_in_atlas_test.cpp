// The spec files in the atlas build: claimed areas, the check step's findings, and the warning lines
// on standard error (areas first, one line for a file that is there but unusable, none without it).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "atlas/atlas.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::atlas {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// Api references Data and Domain, Data references Domain; each in its own folder under src/.
struct Repo {
    // Each Repo gets its own temporary tree, and every project path and spec file is laid out
    // under it.
    testing::TempDir dir{"spec-atlas"};
    std::vector<model::Project> projects;

    // Ids run 1, 2, 3 in the order Api, Data, Domain; the claims test relies on this id order when
    // it checks which folder a new area gets.
    Repo() {
        add(1, "Api", {"Data", "Domain"});
        add(2, "Data", {"Domain"});
        add(3, "Domain", {});
    }
    void add(uint64_t id, const std::string& name, const Strings& refs) {
        model::Project p;
        p.id = id;
        p.name = name;
        // Each project sits at src/<name>/<name>.csproj, which is what folder claims such as
        // src/Domain or 'src/D*' in the areas file match against.
        p.path = dir.path() / "src" / name / (name + ".csproj");
        // References are built the same way, so each one resolves to a project added by another
        // call.
        for (const auto& r : refs) p.project_refs.push_back(dir.path() / "src" / r / (r + ".csproj"));
        projects.push_back(std::move(p));
    }
    // Both spec files live under .ombrix/spec in the root that build_atlas is given.
    void areas(const std::string& text) const { dir.write(".ombrix/spec/areas.yaml", text); }
    void rules(const std::string& text) const { dir.write(".ombrix/spec/rules.yaml", text); }
    // Returns the absolute path of a spec file. Parse and read warnings quote this full path,
    // while claim and rule warnings use the short spec/ form.
    std::string spec(const char* file) const { return (dir.path() / ".ombrix/spec" / file).string(); }
};

struct Built {
    Atlas atlas;
    std::string err;
};

// Stderr is captured only around build_atlas, so err holds exactly the warnings that call printed.
// An empty root means the repo folder itself.
Built build(const Repo& repo, bool check, const stdfs::path& root = {}) {
    ::testing::internal::CaptureStderr();
    Atlas atlas = build_atlas(repo.projects, root.empty() ? repo.dir.path() : root, check);
    return Built{std::move(atlas), ::testing::internal::GetCapturedStderr()};
}

// Builds one name:area string per project in atlas order, so a whole assignment can be compared in
// one EXPECT_EQ.
Strings areas_of(const Atlas& atlas) {
    Strings out;
    for (const auto& p : atlas.projects) out.push_back(p.name + ":" + p.area);
    return out;
}

TEST(SpecInAtlas, ClaimsMoveProjectsAndWarningsComeAreasFirst) {
    Repo repo;
    // 'src/D*' claims both Data and Domain for core. src/Nothing matches no project, which yields
    // the first warning.
    repo.areas("areas:\n  core: [src/Domain, 'src/D*']\n  web: [src/Api, src/Nothing]\n");
    // web denies core, so both of Api's references into core become forbidden edges. The ghost
    // rule names an area that no claim defines.
    repo.rules("rules:\n  - area: web\n    deny: [core]\n  - area: ghost\n");
    const Built b = build(repo, true);
    EXPECT_EQ(areas_of(b.atlas), (Strings{"Api:web", "Data:core", "Domain:core"}));
    // A new area's folder is that of its first claimed project in id order.
    ASSERT_EQ(b.atlas.areas.size(), 2u);
    EXPECT_EQ(b.atlas.areas[0].name, "core");
    // core claims Domain (id 3) by name and Data (id 2) by pattern. Data has the lower id, so the
    // root is src/Data, relative to the repo.
    EXPECT_EQ(b.atlas.areas[0].root, stdfs::path("src/Data"));
    EXPECT_EQ(b.err,
              "warning: spec/areas.yaml: `src/Nothing` under area `web` matched no csproj\n"
              "warning: spec/rules.yaml: rule references unknown area `ghost`\n");
    // Each edge holds the source project and area, the target project and area, and the text of
    // the denying rule.
    EXPECT_EQ(b.atlas.findings.forbidden_area_edges,
              (std::vector<model::ForbiddenAreaEdge>{{"Api", "web", "Data", "core", "area `web` denies `core`"},
                                                     {"Api", "web", "Domain", "core", "area `web` denies `core`"}}));
}

TEST(SpecInAtlas, WithoutCheckTheRulesFileIsNotRead) {
    Repo repo;
    // This rules entry lacks area and would warn if parsed; the empty stderr shows the file is not
    // read when check is false.
    repo.rules("rules:\n  - allow: [x]\n");
    const Built b = build(repo, false);
    EXPECT_EQ(b.err, "");
    EXPECT_TRUE(b.atlas.findings.is_empty());
}

TEST(SpecInAtlas, ABrokenRulesFileWarnsOnceAndForbidsNothing) {
    Repo repo;
    // Api is claimed by web and the broader src claim takes the rest, so only Data and Domain end
    // up in rest.
    repo.areas("areas:\n  web: [src/Api]\n  rest: [src]\n");
    repo.rules("rules:\n  - allow: []\n");
    const Built b = build(repo, true);
    // The message gives the absolute path, the entry index and the YAML position of the entry that
    // lacks area.
    EXPECT_EQ(b.err, "warning: parsing " + repo.spec("rules.yaml") + ": rules[0]: missing field `area` at line 2 column 5\n");
    EXPECT_TRUE(b.atlas.findings.forbidden_area_edges.empty());
    // The other checks still run: nothing references Api, but it is no orphan (it references others).
    EXPECT_TRUE(b.atlas.findings.orphan_projects.empty());
    EXPECT_EQ(areas_of(b.atlas), (Strings{"Api:web", "Data:rest", "Domain:rest"}));
}

TEST(SpecInAtlas, ABrokenAreasFileLeavesTheInferredAreas) {
    Repo repo;
    // `~` is YAML null where a map is expected, so parsing fails and every project keeps an area
    // named after itself.
    repo.areas("areas: ~\n");
    // Under the inferred areas, area Api allows nothing, so both of Api's references are
    // forbidden.
    repo.rules("rules:\n  - area: Api\n    allow: []\n");
    const Built b = build(repo, true);
    EXPECT_EQ(b.err, "warning: parsing " + repo.spec("areas.yaml") + ": areas: invalid type: null, expected a map at line 1 column 8\n");
    EXPECT_EQ(areas_of(b.atlas), (Strings{"Api:Api", "Data:Data", "Domain:Domain"}));
    EXPECT_EQ(b.atlas.findings.forbidden_area_edges.size(), 2u);
}

TEST(SpecInAtlas, BothFilesBrokenGiveTwoLinesAreasFirst) {
    Repo repo;
    // An unclosed flow sequence makes the areas file fail at parsing, while the rules file already
    // fails at reading.
    repo.areas("areas: [\n");
    repo.rules("\xff");
    const Built b = build(repo, true);
    const Strings lines = {"warning: parsing " + repo.spec("areas.yaml") + ": ",
                           "warning: reading " + repo.spec("rules.yaml") + ": stream did not contain valid UTF-8\n"};
    // Only the prefix of the areas line is fixed, since the parser's own message follows it; that
    // line must open the output.
    ASSERT_EQ(b.err.find(lines[0]), 0u) << b.err;
    EXPECT_NE(b.err.find("\n" + lines[1]), std::string::npos) << b.err;
    // There is exactly one line per unusable file and none from any later step.
    EXPECT_EQ(std::count(b.err.begin(), b.err.end(), '\n'), 2);
}

TEST(SpecInAtlas, ASolutionPathReadsTheSpecBesideIt) {
    Repo repo;
    // The solution file only has to exist; given as the root, it makes the spec be read from the
    // folder that holds it.
    repo.dir.write("Shop.sln", "");
    repo.areas("areas:\n  all: [src]\n");
    const Built b = build(repo, false, repo.dir.path() / "Shop.sln");
    EXPECT_EQ(b.err, "");
    EXPECT_EQ(areas_of(b.atlas), (Strings{"Api:all", "Data:all", "Domain:all"}));
}

TEST(SpecInAtlas, WarningsCannotDriveTheTerminal) {
    Repo repo;
    // The YAML \e escape puts a terminal control character in the area name. The expected line
    // below has a fixed byte sequence in its place, so the warning cannot drive the terminal.
    repo.areas("areas:\n  \"we\\eb\": [src/Nothing]\n");
    const Built b = build(repo, false);
    EXPECT_EQ(b.err, "warning: spec/areas.yaml: `src/Nothing` under area `we\xEF\xBF\xBD" "b` matched no csproj\n");
}

}  // namespace
}  // namespace ombrix::atlas

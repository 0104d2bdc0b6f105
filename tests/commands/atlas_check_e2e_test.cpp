// `ombrix atlas PATH --check` as a user runs it: the built binary on a copy of the sample repository
// (so the scan's cache stays out of the source tree), with its spec files as committed and broken.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_bombs.hpp"

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// Writes the text exactly as given and replaces any earlier content; a failing ASSERT here ends
// only this helper, not the calling test.
void write_file(const stdfs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

class AtlasCheck : public ::testing::Test {
protected:
    // Each test gets a fresh copy, so a test that breaks or removes spec files leaves the others
    // untouched.
    void SetUp() override {
        stdfs::copy(stdfs::path(OMBRIX_EXAMPLES) / "shop", shop(), stdfs::copy_options::recursive);
    }
    stdfs::path shop() const { return dir_.path() / "shop"; }
    // The working directory is the temporary directory, so the relative path "shop" resolves to
    // this test's copy.
    test::RunResult atlas(const Strings& extra) const {
        Strings args = {"atlas", "shop", "--check"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::run_ombrix_plain(args, dir_.path());
    }

    // gtest creates a new fixture object for every test, so each test has its own directory.
    testing::TempDir dir_{"atlas-check"};
};

// What the sample's spec files, project files and configuration files give. The ASP.NET Core usings
// of the web project come with the web SDK's shared framework and are declared by it; Entity
// Framework is used through Shop.Data's package and declared by nothing of the API's own.
constexpr const char* kShopFindingsYaml = R"(findings:
  version_conflicts:
  - package: System.Runtime.CompilerServices.Unsafe
    versions:
    - - Shop.Contracts
      - 4.5.3
    - - Shop.Legacy
      - 6.0.0
  unused_package_refs:
    Contoso.Shop.Api:
    - Swashbuckle.AspNetCore
    Shop.Data:
    - Microsoft.EntityFrameworkCore.SqlServer
    Shop.Domain:
    - Microsoft.Extensions.Logging.Abstractions
  undeclared_usages:
    Contoso.Shop.Api:
    - Microsoft.EntityFrameworkCore
  forbidden_area_edges:
  - from_project: Contoso.Shop.Api
    from_area: web
    to_project: Shop.Data
    to_area: data
    reason: area `web` denies `data`
  binding_redirect_inverted:
  - config_path: legacy/Shop.Legacy/app.config
    assembly_name: System.Memory
    old_version: 0.0.0.0-4.0.1.2
    new_version: 4.0.1.1
  binding_redirect_inconsistent:
  - assembly_name: Newtonsoft.Json
    versions:
    - - legacy/Shop.Legacy/app.config
      - 13.0.0.0
    - - src/Shop.Api/web.config
      - 12.0.0.0
  duplicate_binding_redirects:
  - config_path: legacy/Shop.Legacy/app.config
    assembly_name: System.Runtime.CompilerServices.Unsafe
    versions:
    - 6.0.0.0
    - 6.0.0.0
)";

// Returns the text from the findings key to the end, key line included, or "" when it is absent;
// for "a: 1\nfindings:\n  x" it gives "findings:\n  x". The leading newline in the search keeps
// keys that merely end in "findings" from matching.
std::string findings_part(const std::string& yaml) {
    const size_t at = yaml.find("\nfindings:\n");
    return at == std::string::npos ? "" : yaml.substr(at + 1);
}

TEST_F(AtlasCheck, SampleRepositoryInYaml) {
    const auto r = atlas({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Comparing the whole tail also proves that findings is the last top-level key, with nothing
    // after it.
    EXPECT_EQ(findings_part(r.out), kShopFindingsYaml);
    // The areas that the spec file claims, by folder and by glob.
    EXPECT_NE(r.out.find("- name: legacy\n  root: legacy\n  project_count: 2\n  projects:\n  - Shop.Contracts\n  - Shop.Legacy\n"),
              std::string::npos)
        << r.out;
    // The sources were scanned: weights are there.
    EXPECT_NE(r.out.find("  weight:\n"), std::string::npos);
}

TEST_F(AtlasCheck, JsonCarriesTheSameFindings) {
    const auto yaml = atlas({});
    const auto pretty = atlas({"--format", "json"});
    const auto compact = atlas({"--format", "json", "--compact"});
    ASSERT_EQ(pretty.status, 0) << pretty.err;
    ASSERT_EQ(compact.status, 0) << compact.err;
    EXPECT_EQ(pretty.err, "");
    const Json doc = Json::parse(pretty.out);
    // The compact output must be the pretty document reserialized without whitespace, in the same
    // key order.
    EXPECT_EQ(doc.dump(), compact.out);
    EXPECT_EQ(doc["findings"], Json::parse(R"({
      "version_conflicts": [
        {"package": "System.Runtime.CompilerServices.Unsafe",
         "versions": [["Shop.Contracts", "4.5.3"], ["Shop.Legacy", "6.0.0"]]}],
      "unused_package_refs": {
        "Contoso.Shop.Api": ["Swashbuckle.AspNetCore"],
        "Shop.Data": ["Microsoft.EntityFrameworkCore.SqlServer"],
        "Shop.Domain": ["Microsoft.Extensions.Logging.Abstractions"]},
      "undeclared_usages": {
        "Contoso.Shop.Api": ["Microsoft.EntityFrameworkCore"]},
      "forbidden_area_edges": [
        {"from_project": "Contoso.Shop.Api", "from_area": "web", "to_project": "Shop.Data", "to_area": "data",
         "reason": "area `web` denies `data`"}],
      "binding_redirect_inverted": [
        {"config_path": "legacy/Shop.Legacy/app.config", "assembly_name": "System.Memory",
         "old_version": "0.0.0.0-4.0.1.2", "new_version": "4.0.1.1"}],
      "binding_redirect_inconsistent": [
        {"assembly_name": "Newtonsoft.Json",
         "versions": [["legacy/Shop.Legacy/app.config", "13.0.0.0"], ["src/Shop.Api/web.config", "12.0.0.0"]]}],
      "duplicate_binding_redirects": [
        {"config_path": "legacy/Shop.Legacy/app.config", "assembly_name": "System.Runtime.CompilerServices.Unsafe",
         "versions": ["6.0.0.0", "6.0.0.0"]}]
    })"));
    // The last key of the document, as in YAML.
    EXPECT_EQ(std::prev(doc.end()).key(), "findings");
    // The YAML run carries the findings key as well, so both formats agree on where findings sit.
    EXPECT_NE(yaml.out.find("\nfindings:\n"), std::string::npos);
}

TEST_F(AtlasCheck, TheSolutionFileReadsTheSpecBesideIt) {
    const auto folder = atlas({});
    // Run from inside the copy on the solution file, with no folder argument.
    const auto sln = test::run_ombrix_plain({"atlas", "Shop.sln", "--check"}, shop());
    ASSERT_EQ(sln.status, 0) << sln.err;
    EXPECT_EQ(sln.err, "");
    // Byte-identical output shows that the spec under .ombrix was found beside the solution, just
    // as for the folder.
    EXPECT_EQ(sln.out, folder.out);
}

TEST_F(AtlasCheck, ABrokenRulesFileIsOneWarningAndNoForbiddenEdges) {
    const stdfs::path rules = shop() / ".ombrix/spec/rules.yaml";
    // A rule entry with no area field, which the parser rejects.
    write_file(rules, "rules:\n  - allow: []\n");
    const auto r = atlas({});
    ASSERT_EQ(r.status, 0) << r.err;
    // The warning names the canonical path of the file, followed by the parser's location of the
    // fault.
    EXPECT_EQ(r.err, "warning: parsing " + stdfs::canonical(rules).string() +
                         ": rules[0]: missing field `area` at line 2 column 5\n");
    const std::string findings = findings_part(r.out);
    // The whole rules file is dropped, so no edge can be forbidden, while the other findings
    // remain.
    EXPECT_EQ(findings.find("forbidden_area_edges"), std::string::npos) << findings;
    EXPECT_NE(findings.find("version_conflicts"), std::string::npos) << findings;
    // Areas still come from the areas file.
    EXPECT_NE(r.out.find("  area: web\n"), std::string::npos);
}

TEST_F(AtlasCheck, ABrokenAreasFileLeavesTheInferredAreas) {
    const stdfs::path areas = shop() / ".ombrix/spec/areas.yaml";
    // A string where a sequence is expected makes the whole areas file invalid.
    write_file(areas, "areas:\n  web: src/Shop.Api\n");
    const auto r = atlas({"--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The rules name areas that now exist nowhere (tests is also an inferred area).
    EXPECT_EQ(r.err, "warning: parsing " + stdfs::canonical(areas).string() +
                         ": areas.web: invalid type: a string, expected a sequence at line 2 column 8\n"
                         "warning: spec/rules.yaml: rule references unknown area `domain`\n"
                         "warning: spec/rules.yaml: rule references unknown area `web`\n"
                         "warning: spec/rules.yaml: rule for `web` lists unknown area `data` under `deny`\n"
                         "warning: spec/rules.yaml: rule for `tests` lists unknown area `domain` under `allow`\n");
    const Json doc = Json::parse(r.out);
    Strings areas_found;
    for (const auto& area : doc["areas"]) areas_found.push_back(area["name"]);
    // Without the areas file each project folder becomes its own area, plus the legacy and tests
    // areas, in sorted order.
    EXPECT_EQ(areas_found, (Strings{"Shop.Api", "Shop.Contracts", "Shop.Data", "Shop.Domain", "legacy", "tests"}));
    // The rules still hold for the areas that exist.
    EXPECT_EQ(doc["findings"]["forbidden_area_edges"], Json::parse(R"([
      {"from_project": "Shop.Domain.Tests", "from_area": "tests", "to_project": "Shop.Domain",
       "to_area": "Shop.Domain", "reason": "area `tests` may only depend on: domain"}])"));
}

// A planted spec file that aliases without end is refused like any broken one: one warning.
TEST_F(AtlasCheck, AnAliasBombInASpecFileIsOneWarning) {
    // Each spec file is bombed in turn and restored afterwards, so each iteration breaks exactly
    // one file.
    for (const char* name : {"areas.yaml", "rules.yaml"}) {
        SCOPED_TRACE(name);
        const stdfs::path file = shop() / ".ombrix/spec" / name;
        const std::string kept = testing::read_bytes(file);
        write_file(file, testing::alias_bomb());
        const auto start = std::chrono::steady_clock::now();
        const auto r = atlas({"--format", "json", "--compact"});
        // The run must refuse the bomb quickly instead of expanding it; twenty seconds is a
        // generous bound.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string warning =
            "warning: parsing " + stdfs::canonical(file).string() + ": " + testing::kAliasBombMessage + "\n";
        // Only the prefix is compared, since a broken areas file can be followed by further
        // warnings about unknown areas in the rules.
        EXPECT_EQ(r.err.substr(0, warning.size()), warning);
        // Despite the warning, standard output is still a complete JSON document.
        EXPECT_TRUE(Json::accept(r.out));
        // The restore runs even when the checks above fail, because EXPECT failures do not end the
        // test.
        write_file(file, kept);
    }
}

TEST_F(AtlasCheck, NoSpecFilesIsNoSpec) {
    // Removes the spec folder entirely, areas and rules alike.
    stdfs::remove_all(shop() / ".ombrix/spec");
    const auto r = atlas({"--format", "json", "--compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // With no rules, the key is absent altogether rather than present as an empty list.
    EXPECT_FALSE(Json::parse(r.out)["findings"].contains("forbidden_area_edges"));
}

}  // namespace
}  // namespace ombrix

// `ombrix atlas` as a user runs it: the built binary on the sample repository and on small
// repositories made for one case, comparing standard output, standard error and the exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "support/run.hpp"

namespace ombrix::atlas {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// The canonical path of the sample repository, computed once on first use. The arguments and the
// expected root line both come from it, so symbolic links in the checkout cannot make them differ.
const stdfs::path& shop() {
    static const stdfs::path root = stdfs::canonical(stdfs::path(OMBRIX_EXAMPLES) / "shop");
    return root;
}

// Only the root line depends on where the checkout lives, so it is prefixed and the rest is
// compared byte for byte. Areas are sorted by name. Layers count the longest chain of references
// below a project: Contoso.Shop.Api references Shop.Data, which references Shop.Domain, so its
// layer is 2. Shop.Domain has fan_in 3, from the Api, Data and Tests projects.
std::string shop_atlas_yaml() {
    return "root: " + shop().string() + "\n" + R"(composition_roots: []
areas:
- name: data
  root: src/Shop.Data
  project_count: 1
  projects:
  - Shop.Data
- name: domain
  root: src/Shop.Domain
  project_count: 1
  projects:
  - Shop.Domain
- name: legacy
  root: legacy
  project_count: 2
  projects:
  - Shop.Contracts
  - Shop.Legacy
- name: tests
  root: tests
  project_count: 1
  projects:
  - Shop.Domain.Tests
- name: web
  root: src/Shop.Api
  project_count: 1
  projects:
  - Contoso.Shop.Api
projects:
- id: Contoso.Shop.Api
  name: Contoso.Shop.Api
  path: src/Shop.Api/Shop.Api.csproj
  area: web
  sdk_style: true
  target_frameworks:
  - net8.0
  project_refs:
  - Shop.Domain
  - Shop.Data
  refs:
  - name: Swashbuckle.AspNetCore
    version: 6.5.0
  fan_in: 0
  fan_out: 2
  layer: 2
  in_cycle: false
- id: Shop.Contracts
  name: Shop.Contracts
  path: src/Shop.Contracts/Shop.Contracts.csproj
  area: legacy
  sdk_style: true
  target_frameworks:
  - net48
  project_refs: []
  refs:
  - name: JetBrains.Annotations
    version: 2023.3.0
  - name: System.Runtime.CompilerServices.Unsafe
    version: 4.5.3
  - System.Runtime.Serialization
  - System.ServiceModel
  fan_in: 1
  fan_out: 0
  layer: 0
  in_cycle: false
- id: Shop.Data
  name: Shop.Data
  path: src/Shop.Data/Shop.Data.csproj
  area: data
  sdk_style: true
  target_frameworks:
  - net8.0
  project_refs:
  - Shop.Domain
  refs:
  - name: Microsoft.EntityFrameworkCore
    version: 8.0.1
  - name: Microsoft.EntityFrameworkCore.SqlServer
    version: 8.0.1
  fan_in: 1
  fan_out: 1
  layer: 1
  in_cycle: false
- id: Shop.Domain
  name: Shop.Domain
  path: src/Shop.Domain/Shop.Domain.csproj
  area: domain
  sdk_style: true
  target_frameworks:
  - netstandard2.0
  - net8.0
  project_refs: []
  refs:
  - name: Microsoft.Extensions.Logging.Abstractions
    version: 8.0.0
  fan_in: 3
  fan_out: 0
  layer: 0
  in_cycle: false
- id: Shop.Domain.Tests
  name: Shop.Domain.Tests
  path: tests/Shop.Domain.Tests/Shop.Domain.Tests.csproj
  area: tests
  sdk_style: true
  target_frameworks:
  - net8.0
  project_refs:
  - Shop.Domain
  refs:
  - name: Microsoft.NET.Test.Sdk
    version: 17.8.0
  - name: coverlet.collector
    version: 6.0.0
  - name: xunit
    version: 2.6.6
  - name: xunit.runner.visualstudio
    version: 2.5.6
  fan_in: 0
  fan_out: 1
  layer: 1
  in_cycle: false
- id: Shop.Legacy
  name: Shop.Legacy
  path: legacy/Shop.Legacy/Shop.Legacy.csproj
  area: legacy
  sdk_style: false
  target_frameworks: []
  project_refs:
  - Shop.Contracts
  refs:
  - Newtonsoft.Json, Version=13.0.0.0, Culture=neutral, PublicKeyToken=30ad4fe6b2a6aeed, processorArchitecture=MSIL
  - System
  - System.Core
  - name: System.Runtime.CompilerServices.Unsafe
    version: 6.0.0
  - System.Runtime.Serialization
  - System.ServiceModel
  fan_in: 0
  fan_out: 1
  layer: 1
  in_cycle: false
cycles: []
orphans: []
unresolved: []
)";
}

// YAML is the default format. A clean run prints only the document, writes nothing to standard
// error, and exits 0.
TEST(AtlasCommand, SampleRepositoryInYaml) {
    const auto r = test::run_ombrix_plain({"atlas", shop().string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, shop_atlas_yaml());
    // --compact changes nothing in YAML.
    EXPECT_EQ(test::run_ombrix_plain({"atlas", shop().string(), "--compact"}).out, r.out);
}

TEST(AtlasCommand, SolutionAndFolderGiveTheSameAtlas) {
    // The solution lists every project of its folder, and its folder roots the paths and areas.
    EXPECT_EQ(test::run_ombrix_plain({"atlas", "Shop.sln"}, shop()).out, shop_atlas_yaml());
    // Both runs start in the sample folder, so the solution file and "." resolve against it.
    EXPECT_EQ(test::run_ombrix_plain({"atlas", "."}, shop()).out, shop_atlas_yaml());
}

// Given a project file, the root is the project's own folder. The project's path is therefore its
// bare file name, its area is named root, and that area's folder is the empty string.
TEST(AtlasCommand, ProjectFileIsRootedAtItsFolder) {
    const auto r = test::run_ombrix_plain({"atlas", "Shop.Domain.csproj", "--format", "json", "--compact"},
                              shop() / "src" / "Shop.Domain");
    ASSERT_EQ(r.status, 0) << r.err;
    const Json doc = Json::parse(r.out);
    EXPECT_EQ(doc["root"], (shop() / "src" / "Shop.Domain").string());
    EXPECT_EQ(doc["projects"][0]["path"], "Shop.Domain.csproj");
    EXPECT_EQ(doc["projects"][0]["area"], "root");
    EXPECT_EQ(doc["areas"][0]["root"], "");
}

TEST(AtlasCommand, JsonFormsCarryTheSameDocument) {
    const auto pretty = test::run_ombrix_plain({"atlas", shop().string(), "--format", "json"});
    const auto compact = test::run_ombrix_plain({"atlas", shop().string(), "--format", "json", "--compact"});
    ASSERT_EQ(pretty.status, 0) << pretty.err;
    ASSERT_EQ(compact.status, 0) << compact.err;
    // Shows that the pretty JSON ends at the brace, unlike the YAML form, which ends with a line
    // break.
    EXPECT_EQ(pretty.out.back(), '}');  // no line break of the command's own
    EXPECT_EQ(compact.out.find('\n'), std::string::npos);
    // The default dump of ordered_json has no whitespace and keeps key order. Re-dumping the
    // parsed pretty text must therefore give the compact text exactly, values and order both.
    EXPECT_EQ(Json::parse(pretty.out).dump(), compact.out);
    Strings keys;
    const Json doc = Json::parse(compact.out);
    for (const auto& item : doc.items()) keys.push_back(item.key());
    // The sample has no findings, so the findings key is absent and exactly the seven list keys
    // remain.
    EXPECT_EQ(keys, (Strings{"root", "composition_roots", "areas", "projects", "cycles", "orphans", "unresolved"}));
}

// A and B reference each other, forming one cycle of two, and both are flagged in_cycle. B also
// references a file that does not exist. That target is listed as unresolved with its absolute
// path, and B's project_refs keeps only A.
TEST(AtlasCommand, CycleAndUnresolvedReference) {
    const testing::TempDir dir("atlas-cycle");
    const char* sdk = "<Project Sdk=\"Microsoft.NET.Sdk\"><ItemGroup>";
    // The reference uses backslashes, yet the expected unresolved target is built with ordinary
    // separators, so the reference text must be converted before it is resolved.
    dir.write("src/A/A.csproj", std::string(sdk) + "<ProjectReference Include=\"..\\B\\B.csproj\" /></ItemGroup></Project>");
    dir.write("src/B/B.csproj", std::string(sdk) +
                                    "<ProjectReference Include=\"..\\A\\A.csproj\" />"
                                    "<ProjectReference Include=\"..\\Gone\\Gone.csproj\" /></ItemGroup></Project>");
    const auto r = test::run_ombrix_plain({"atlas", ".", "--format", "json", "--compact"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Json doc = Json::parse(r.out);
    ASSERT_EQ(doc["cycles"].size(), 1u);
    EXPECT_EQ(doc["cycles"][0].size(), 2u);
    EXPECT_EQ(doc["projects"][0]["in_cycle"], true);
    EXPECT_EQ(doc["projects"][1]["in_cycle"], true);
    EXPECT_EQ(doc["unresolved"], Json::parse(R"([{"from":"B","target":")" + (dir.path() / "src/Gone/Gone.csproj").string() + "\"}]"));
    EXPECT_EQ(doc["projects"][1]["project_refs"], Json::parse(R"(["A"])"));
}

// A missing argument path fails with status 1 and no document. The error names the resolving step
// and the argument as typed.
TEST(AtlasCommand, MissingPathFails) {
    const auto r = test::run_ombrix_plain({"atlas", "no-such-folder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("resolving no-such-folder"), std::string::npos) << r.err;
}

// Discovery finds the project, but its path cannot be written into the document. The run then
// fails with exactly one error line and prints none of the document.
TEST(AtlasCommand, AProjectPathThatIsNotUtf8FailsTheDocument) {
    const testing::TempDir dir("atlas-bad-path");
    dir.write(stdfs::path("src") / std::string("Bad\xff") / "App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>");
    const auto r = test::run_ombrix_plain({"atlas", "."}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: path contains invalid UTF-8 characters\n");
}

// With standard output closed, writing the document fails. The command still exits 0 and says
// nothing on standard error.
TEST(AtlasCommand, ClosedStandardOutputEndsQuietly) {
    test::RunOptions options;
    options.stdout_closed = true;
    const auto r = test::run_ombrix({"atlas", shop().string()}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace ombrix::atlas

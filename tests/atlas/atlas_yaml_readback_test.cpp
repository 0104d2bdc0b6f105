// The YAML atlas reads back to the same value as the JSON atlas, also when project names and
// versions look like other YAML types or hold quotes, indicators, control characters or
// non-ASCII letters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/yaml_reader.hpp"
#include "support/temp_dir.hpp"
#include "support/run.hpp"

namespace ombrix::atlas {
namespace {

using Json = nlohmann::ordered_json;

// As written inside <AssemblyName> and a package Version, so XML escapes apply.
const std::vector<std::string> kAwkwardTexts = {
    "it's &quot;q&quot;", "a: b", "-lead", "007", "+12", "-0", "yes", "No", "on", "Y", "true", "False",
    "1:20", "2024-01-01", "0x1F", "0o17", ".inf", ".NaN", "~", "null", "1_000", "2.0", "13.0.3",
    "a #b", "trail:", "[x]", "{y}", "*star", "&amp;amp", "!bang", "%pct", "@at", "`tick", "|pipe",
    ">gt", "?q", "Caf\xc3\xa9.\xc3\x9cn\xc3\xaf", "ctl&#x1;x", "tab&#x9;x", "line&#xA;break", "cr&#xD;x",
    "del&#x7F;x", "two&#xA;&#xA;", " lead",
};

TEST(AtlasYaml, ReadsBackAsTheJsonDocument) {
    const testing::TempDir dir("atlas-awkward");
    for (size_t i = 0; i < kAwkwardTexts.size(); ++i) {
        dir.write(fmt::format("src/P{}/P{}.csproj", i, i),
                  fmt::format("<Project Sdk=\"Microsoft.NET.Sdk\"><PropertyGroup><AssemblyName>{0}</AssemblyName>"
                              "</PropertyGroup><ItemGroup><PackageReference Include=\"Pkg{1}\" Version=\"{0}\" />"
                              "</ItemGroup></Project>",
                              kAwkwardTexts[i], i));
    }
    test::RunOptions options;
    options.cwd = dir.path().string();
    const auto yaml = test::run_ombrix({"atlas", "."}, options);
    const auto json = test::run_ombrix({"atlas", ".", "--format", "json"}, options);
    ASSERT_EQ(yaml.status, 0) << yaml.err;
    ASSERT_EQ(json.status, 0) << json.err;

    auto tree = yaml::parse(yaml.out);
    ASSERT_TRUE(tree.ok()) << tree.error().joined();
    auto read_back = yaml::to_json(*tree);
    ASSERT_TRUE(read_back.ok()) << read_back.error().joined();
    const Json expected = Json::parse(json.out);
    ASSERT_EQ(expected["projects"].size(), kAwkwardTexts.size());
    EXPECT_EQ(*read_back, expected);
}

}  // namespace
}  // namespace ombrix::atlas

// `ombrix focus` as a user runs it: the built binary on the sample repository and on small
// repositories made for one case, comparing standard output, standard error and the exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::atlas {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// Resolves the sample repository once and keeps it in a function-local static for every later
// call. stdfs::canonical throws when the folder does not exist, so a missing sample fails the
// first test that calls this rather than each run.
const std::string& shop() {
    static const std::string root = stdfs::canonical(stdfs::path(OMBRIX_EXAMPLES) / "shop").string();
    return root;
}

// Returns the "nodes" array of a focus JSON answer in the order written, so tests can compare node
// order exactly. Json::parse throws on text that is not JSON, and get<std::string> throws on a
// non-string element.
Strings node_ids(const std::string& json_text) {
    Strings out;
    const Json doc = Json::parse(json_text);
    for (const auto& n : doc["nodes"]) out.push_back(n.get<std::string>());
    return out;
}

// The text format is the default when no --format is given. The counts agree with the lists below:
// fan_in=3 matches the three "depended on by" lines, fan_out=0 matches the empty "depends on"
// list, and nodes: 4 is the focus plus those three.
TEST(FocusCommand, TextViewOfTheShop) {
    // "Domain" selects Shop.Domain alone even though Shop.Domain.Tests also contains that text,
    // whereas "shop" in SelectionFailuresEndWithStatusTwo is ambiguous.
    const auto r = test::run_ombrix_plain({"focus", shop(), "Domain"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "focus: Shop.Domain\n"
              "  area=domain  layer=0  fan_in=3  fan_out=0\n"
              "\n"
              "nodes: 4  edges: 4  (up=1 down=1)\n"
              "\n"
              "depended on by (depth 1, 3 shown):\n"
              "  \u2190 Contoso.Shop.Api [web L2]\n"
              "  \u2190 Shop.Data [data L1]\n"
              "  \u2190 Shop.Domain.Tests [tests L1]\n"
              "\n"
              "depends on (depth 1, 0 shown):\n"
              "\n");
}

// The test looks for dot only at this fixed path and is skipped where it is absent. The DOT text
// is fed to dot on standard input through RunOptions::input, and the SVG must render without any
// error output.
TEST(FocusCommand, DotRendersWithGraphviz) {
    const stdfs::path dot = "/usr/bin/dot";
    if (!stdfs::exists(dot)) GTEST_SKIP() << "Graphviz is not installed";
    const auto r = test::run_ombrix_plain({"focus", shop(), "Data", "--format", "dot"});
    // An assert, so a failed focus run stops here instead of feeding empty text to dot.
    ASSERT_EQ(r.status, 0) << r.err;
    test::RunOptions options;
    options.input = r.out;
    const auto svg = test::run(dot.string(), {"-Tsvg"}, options);
    EXPECT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.err, "");
    EXPECT_NE(svg.out.find("<svg"), std::string::npos);
    // The node keys are the display ids.
    EXPECT_NE(svg.out.find("<title>Shop.Data</title>"), std::string::npos);
}

TEST(FocusCommand, JsonAndTheHops) {
    const auto r = test::run_ombrix_plain({"focus", shop(), "Data", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Json::accept(r.out)) << r.out;
    // The answer ends with exactly one line break: "}\n" but never a blank line after it.
    EXPECT_TRUE(r.out.ends_with("}\n") && !r.out.ends_with("\n\n"));
    const Json doc = Json::parse(r.out);
    Strings keys;
    // ordered_json keeps keys in the order parsed, so this vector records the order in which the
    // command wrote them.
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    EXPECT_EQ(keys, (Strings{"edges", "focus", "nodes"}));
    EXPECT_EQ(doc["focus"], "Shop.Data");
    // At the default depths of one, the focus appears between its single dependency (Shop.Domain)
    // and its single dependent.
    EXPECT_EQ(node_ids(r.out), (Strings{"Shop.Domain", "Shop.Data", "Contoso.Shop.Api"}));

    // Nothing below, two levels above: what Shop.Data references drops out.
    const auto up = test::run_ombrix_plain({"focus", shop(), "Data", "--format", "json", "--up", "2", "--down", "0"});
    ASSERT_EQ(up.status, 0) << up.err;
    // With --down 0 the dependency drops out. The one edge left is a [from, to] pair, running from
    // the dependent to the focus.
    EXPECT_EQ(node_ids(up.out), (Strings{"Shop.Data", "Contoso.Shop.Api"}));
    EXPECT_EQ(Json::parse(up.out)["edges"], Json::parse(R"([["Contoso.Shop.Api", "Shop.Data"]])"));

    // The focus alone in DOT: the graph's own final line break, then the one added on printing.
    const auto alone = test::run_ombrix_plain({"focus", shop(), "Data", "--up", "0", "--down", "0", "--format", "dot"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out,
              "digraph focus {\n"
              "  rankdir=LR;\n"
              "  node [shape=box, style=rounded];\n"
              "  \"Shop.Data\" [label=\"Shop.Data\\nL1 \u00b7 data\", style=\"filled,rounded\", "
              "fillcolor=\"#ffd966\"];\n"
              "}\n\n");
}

// Every selection failure exits with 2 and leaves standard output empty, while discovery errors
// exit with 1 (see DiscoveryErrorIsAFailure). A folder with no projects gives the same message as
// an unknown name. "shop" matches regardless of case and lists all six projects in byte order, and
// --format json does not change the error text.
TEST(FocusCommand, SelectionFailuresEndWithStatusTwo) {
    const testing::TempDir empty("focus-empty");
    struct Case {
        Strings args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"focus", shop(), "Nothing.Like.This"}, "no project matched\n"},
        {{"focus", empty.path().string(), "App"}, "no project matched\n"},
        // The list ends with its own line break, so an empty line follows it.
        {{"focus", shop(), "shop", "--format", "json"},
         "ambiguous project query, candidates:\n"
         "  Contoso.Shop.Api\n"
         "  Shop.Contracts\n"
         "  Shop.Data\n"
         "  Shop.Domain\n"
         "  Shop.Domain.Tests\n"
         "  Shop.Legacy\n"
         "\n"},
    };
    // c.args[2] is the query, printed with each failure so the cases can be told apart.
    for (const auto& c : cases) {
        const auto r = test::run_ombrix_plain(c.args);
        EXPECT_EQ(r.status, 2) << c.args[2];
        EXPECT_EQ(r.out, "") << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[2];
    }
}

// Two projects share the name Core. The one under b/ is the second and gets the display id Core#2,
// which also selects it. Web's reference uses backslashes and resolves to b/Core, so the focus on
// Core#2 includes Web.
TEST(FocusCommand, TwoProjectsOfOneName) {
    const testing::TempDir dir("focus-core");
    const std::string sdk = "<Project Sdk=\"Microsoft.NET.Sdk\"><ItemGroup>";
    dir.write("a/Core/Core.csproj", sdk + "</ItemGroup></Project>");
    dir.write("b/Core/Core.csproj", sdk + "</ItemGroup></Project>");
    dir.write("b/Web/Web.csproj", sdk + "<ProjectReference Include=\"..\\Core\\Core.csproj\" /></ItemGroup></Project>");

    const auto second = test::run_ombrix_plain({"focus", dir.path().string(), "Core#2", "--format", "json"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Json::parse(second.out)["focus"], "Core#2");
    EXPECT_EQ(node_ids(second.out), (Strings{"Core#2", "Web"}));

    // A bare name, in either case, matches both projects. The candidate list shows "Core" twice,
    // not the #2 id.
    for (const std::string query : {"Core", "core"}) {
        const auto r = test::run_ombrix_plain({"focus", dir.path().string(), query});
        EXPECT_EQ(r.status, 2) << query;
        EXPECT_EQ(r.out, "") << query;
        EXPECT_EQ(r.err, "ambiguous project query, candidates:\n  Core\n  Core\n\n") << query;
    }
}

// A path to a file that does not exist fails during discovery, so the exit status is 1, not the 2
// of a selection failure.
TEST(FocusCommand, DiscoveryErrorIsAFailure) {
    const testing::TempDir dir("focus-missing");
    const auto r = test::run_ombrix_plain({"focus", (dir.path() / "nope.txt").string(), "App"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
}

}  // namespace
}  // namespace ombrix::atlas

// The `scan` and `graph` commands as a user runs them: the built binary on the sample repository
// and on fixture repositories, comparing standard output, standard error and the exit status.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fmt/format.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/paths.hpp"
#include "model/path_identity.hpp"
#include "support/lines.hpp"
#include "support/temp_dir.hpp"
#include "support/run.hpp"

namespace ombrix::graph {
namespace {

using testing::lines_of;
namespace stdfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

using Outcome = test::RunResult;

// Canonicalised once, so every path built from it is in the same absolute form as the paths the
// binary prints.
const stdfs::path& fixtures() {
    static const stdfs::path root = stdfs::canonical(stdfs::path(OMBRIX_FIXTURES) / "discovery");
    return root;
}
const stdfs::path& shop() {
    static const stdfs::path root = stdfs::canonical(stdfs::path(OMBRIX_EXAMPLES) / "shop");
    return root;
}

// The cycle fixture: Alpha -> Beta -> Gamma -> Alpha, Gamma -> Missing (no such file), Solo alone.
struct CycleRepo {
    stdfs::path root = fixtures() / "cycle";
    // For example, file("Alpha") gives root/Alpha/Alpha.csproj.
    stdfs::path file(const char* name) const { return root / name / (std::string(name) + ".csproj"); }
    // The same key the binary reports as a project's "id" (see the check in SampleShopRepository),
    // so tests can predict ids from paths.
    uint64_t id(const char* name) const { return model::path_key(file(name)); }
    // The node name the dot output uses for a project.
    std::string key(const char* name) const { return fmt::format("p{}", id(name)); }
};

TEST(ScanCommand, TableOnTheCycleFixture) {
    const CycleRepo repo;
    const Outcome run = test::run_ombrix_plain({"scan", repo.root.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string r = repo.root.string();
    // Gamma counts two project refs because the unresolved Missing is included. Solo's package has
    // no version and shows "<cpm>". After the table come the per-project cards, in the same name
    // order.
    const std::string expected =
        "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 4 project(s)\n"
        "\n"
        "┌─────────┬─────┬────────────────────┬──────┬──────────┐\n"
        "│ Project ┆ SDK ┆ TargetFramework(s) ┆ Pkgs ┆ ProjRefs │\n"
        "╞═════════╪═════╪════════════════════╪══════╪══════════╡\n"
        "│ Alpha   ┆ sdk ┆ net8.0             ┆ 1    ┆ 1        │\n"
        "├╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌┤\n"
        "│ Beta    ┆ sdk ┆ net8.0             ┆ 0    ┆ 1        │\n"
        "├╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌┤\n"
        "│ Gamma   ┆ sdk ┆ net8.0             ┆ 0    ┆ 2        │\n"
        "├╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌┤\n"
        "│ Solo    ┆ sdk ┆ net8.0, net48      ┆ 1    ┆ 0        │\n"
        "└─────────┴─────┴────────────────────┴──────┴──────────┘\n"
        "\n"
        "\x1b[36m■\x1b[39m \x1b[1mAlpha\x1b[0m\n"
        "  path: " + r + "/Alpha/Alpha.csproj\n"
        "  packages:\n"
        "    - Serilog \x1b[2m3.1.1\x1b[0m\n"
        "  project refs:\n"
        "    - " + r + "/Beta/Beta.csproj\n"
        "\n"
        "\x1b[36m■\x1b[39m \x1b[1mBeta\x1b[0m\n"
        "  path: " + r + "/Beta/Beta.csproj\n"
        "  project refs:\n"
        "    - " + r + "/Gamma/Gamma.csproj\n"
        "\n"
        "\x1b[36m■\x1b[39m \x1b[1mGamma\x1b[0m\n"
        "  path: " + r + "/Gamma/Gamma.csproj\n"
        "  project refs:\n"
        "    - " + r + "/Alpha/Alpha.csproj\n"
        "    - " + r + "/Missing/Missing.csproj\n"
        "\n"
        "\x1b[36m■\x1b[39m \x1b[1mSolo\x1b[0m\n"
        "  path: " + r + "/Solo/Solo.csproj\n"
        "  packages:\n"
        "    - Newtonsoft.Json \x1b[2m<cpm>\x1b[0m\n"
        "\n";
    // Compared byte for byte, so the colour escapes and the box-drawing characters are part of
    // what is tested.
    EXPECT_EQ(run.out, expected);
}

TEST(ScanCommand, JsonOfOneProjectFile) {
    const CycleRepo repo;
    // PATH names one project file: its reference-free record alone, the exact pretty layout.
    const Outcome run = test::run_ombrix_plain({"scan", "cycle/Solo/Solo.csproj", "--format", "json"}, fixtures());
    ASSERT_EQ(run.status, 0) << run.err;
    // The exact pretty layout: two-space indents, a null version, and empty collections printed as
    // [] and {} on one line.
    EXPECT_EQ(run.out, "[\n"
                       "  {\n"
                       "    \"id\": " + std::to_string(repo.id("Solo")) + ",\n"
                       "    \"path\": \"" + repo.file("Solo").string() + "\",\n"
                       "    \"name\": \"Solo\",\n"
                       "    \"sdk_style\": true,\n"
                       "    \"target_frameworks\": [\n"
                       "      \"net8.0\",\n"
                       "      \"net48\"\n"
                       "    ],\n"
                       "    \"package_refs\": [\n"
                       "      {\n"
                       "        \"name\": \"Newtonsoft.Json\",\n"
                       "        \"version\": null,\n"
                       "        \"private_assets\": \"all\"\n"
                       "      }\n"
                       "    ],\n"
                       "    \"project_refs\": [],\n"
                       "    \"assembly_refs\": [],\n"
                       "    \"usings\": [],\n"
                       "    \"declared_namespaces\": [],\n"
                       "    \"declared_types\": {},\n"
                       "    \"type_metrics\": {}\n"
                       "  }\n"
                       "]\n");
}

TEST(ScanCommand, SampleShopRepository) {
    const Outcome json_run = test::run_ombrix_plain({"scan", shop().string(), "--format", "json"});
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    EXPECT_EQ(json_run.err, "");  // every solution entry and reference resolves
    // ordered_json keeps the printed order of projects and keys, so the names check below also
    // tests the sort of the output.
    const auto doc = nlohmann::ordered_json::parse(json_run.out);
    std::map<std::string, nlohmann::ordered_json> by_name;
    Strings names;
    for (const auto& p : doc) {
        names.push_back(p["name"]);
        by_name[p["name"]] = p;
        // Each id must be reproducible from its path alone.
        EXPECT_EQ(p["id"].get<uint64_t>(), model::path_key(p["path"].get<std::string>()));
    }
    EXPECT_EQ(names, (Strings{"Contoso.Shop.Api", "Shop.Contracts", "Shop.Data", "Shop.Domain", "Shop.Domain.Tests",
                              "Shop.Legacy"}));
    // Central package management: the versions come from the Directory.Packages.props at the root.
    for (const auto& p : doc) {
        // Every package here has a version, unlike Solo's null version in the cycle fixture.
        for (const auto& pkg : p["package_refs"]) EXPECT_FALSE(pkg["version"].is_null()) << pkg["name"];
    }
    // The legacy project: no SDK; its assembly reference to Shop.Contracts became a project reference.
    const auto& legacy = by_name["Shop.Legacy"];
    EXPECT_FALSE(legacy["sdk_style"].get<bool>());
    const std::string contracts = (shop() / "src/Shop.Contracts/Shop.Contracts.csproj").string();
    EXPECT_THAT(legacy["project_refs"].get<Strings>(), ::testing::Contains(contracts));
    // No assembly reference to a Shop assembly remains, because the Shop.Contracts one moved to
    // project_refs.
    for (const auto& text : legacy["assembly_refs"]) EXPECT_THAT(text.get<std::string>(), Not(StartsWith("Shop.")));

    // The same repository, named relative to its parent folder, rendered as the text table this
    // time.
    const Outcome table = test::run_ombrix_plain({"scan", "shop"}, shop().parent_path());
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_THAT(table.out, StartsWith("\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 6 project(s)\n\n┌"));
    // A project without an SDK shows "legacy" in the SDK column, and the column is widened to fit
    // that word.
    EXPECT_THAT(table.out, HasSubstr("│ Shop.Legacy       ┆ legacy ┆"));
}

TEST(ScanCommand, EmptyFolder) {
    testing::TempDir dir("e2e-empty");
    const Outcome json = test::run_ombrix_plain({"scan", dir.path().string(), "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // No projects still gives a valid JSON document: an empty array and a newline.
    EXPECT_EQ(json.out, "[]\n");
    const Outcome text = test::run_ombrix_plain({"scan", dir.path().string()});
    ASSERT_EQ(text.status, 0) << text.err;
    // The table keeps its header and closes directly below the header separator.
    EXPECT_EQ(text.out,
              "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 0 project(s)\n\n"
              "┌─────────┬─────┬────────────────────┬──────┬──────────┐\n"
              "│ Project ┆ SDK ┆ TargetFramework(s) ┆ Pkgs ┆ ProjRefs │\n"
              "╞═════════╪═════╪════════════════════╪══════╪══════════╡\n"
              "└─────────┴─────┴────────────────────┴──────┴──────────┘\n\n");
}

// A csproj with mismatched tags and a solution entry for a file that does not exist.
TEST(ScanCommand, WarningsGoToStandardErrorAndTheCommandSucceeds) {
    testing::TempDir dir("e2e-warn");
    dir.write("repo/Ok/Ok.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n");
    dir.write("repo/Bad/Bad.csproj", "<Project><ItemGroup></PropertyGroup></Project>\n");
    dir.write("repo/All.sln",
              "Project(\"{9A19103F-16F7-4668-BE54-9A1E7A4F7556}\") = \"Gone\", \"Gone\\Gone.csproj\", \"{X}\"\n"
              "EndProject\n");
    const Outcome run = test::run_ombrix_plain({"scan", "repo", "--format", "json"}, dir.path());
    // Neither problem is fatal: the good project is still printed and the status is 0.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("\"name\": \"Ok\""));
    const Strings err = lines_of(run.err);
    ASSERT_EQ(err.size(), 2u) << run.err;
    // HasSubstr, because each log line has text before the level. The missing reference shows the
    // relative form it got from the solution folder.
    EXPECT_THAT(err[0], HasSubstr("  WARN ombrix::cli: referenced csproj not found: repo/Gone/Gone.csproj"));
    // The skipped project is named by its absolute path, followed by the XML parser's message.
    EXPECT_THAT(err[1], HasSubstr("  WARN ombrix::cli: skipping " + (dir.path() / "repo/Bad/Bad.csproj").string() +
                                  ": xml error: "));
}

TEST(ScanCommand, PathErrors) {
    struct Case {
        Strings args;
        std::string err;
    };
    // scan and graph share both messages: a folder that cannot be resolved gets a "Caused by"
    // section, while a file of an unsupported kind gets a single line.
    const Case cases[] = {
        {{"scan", "no-such-folder"}, "Error: resolving no-such-folder\n\nCaused by:\n    No such file or directory\n"},
        {{"graph", "no-such-folder", "--format", "text"},
         "Error: resolving no-such-folder\n\nCaused by:\n    No such file or directory\n"},
        {{"scan", "cycle/readme.txt"}, "Error: unsupported file: cycle/readme.txt\n"},
        {{"graph", "cycle/readme.txt"}, "Error: unsupported file: cycle/readme.txt\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = test::run_ombrix_plain(c.args, fixtures());
        // args[1] names which case failed.
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_EQ(run.out, "") << c.args[1];
        EXPECT_EQ(run.err, c.err) << c.args[1];
    }
}

TEST(GraphCommand, DotIsTheDefaultAndGraphvizRendersIt) {
    const CycleRepo repo;
    const Outcome run = test::run_ombrix_plain({"graph", repo.root.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Strings lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + 3),
              (Strings{"digraph projects {", "  rankdir=LR;", "  node [shape=box, style=rounded];"}));
    // Project nodes in name order, then the edges; the rendered text gets one newline more.
    EXPECT_EQ(Strings(lines.begin() + 3, lines.begin() + 7),
              (Strings{"  \"" + repo.key("Alpha") + "\" [label=\"Alpha\"];", "  \"" + repo.key("Beta") + "\" [label=\"Beta\"];",
                       "  \"" + repo.key("Gamma") + "\" [label=\"Gamma\"];", "  \"" + repo.key("Solo") + "\" [label=\"Solo\"];"}));
    // Everything between the four node lines and the final two lines is an edge. Gamma's reference
    // to Missing makes no edge, so there are three.
    Strings edges(lines.begin() + 7, lines.end() - 2);
    // Both sides are sorted, so only the set of edges is checked, not their order.
    std::sort(edges.begin(), edges.end());
    Strings expected_edges{"  \"" + repo.key("Alpha") + "\" -> \"" + repo.key("Beta") + "\";",
                           "  \"" + repo.key("Beta") + "\" -> \"" + repo.key("Gamma") + "\";",
                           "  \"" + repo.key("Gamma") + "\" -> \"" + repo.key("Alpha") + "\";"};
    std::sort(expected_edges.begin(), expected_edges.end());
    EXPECT_EQ(edges, expected_edges);
    EXPECT_EQ(Strings(lines.end() - 2, lines.end()), (Strings{"}", ""}));

    // Runs through the shell; `command -v` fails when no dot executable is on PATH.
    if (std::system("command -v dot >/dev/null 2>&1") != 0) GTEST_SKIP() << "graphviz is not installed";
    for (const stdfs::path& root : {repo.root, shop()}) {
        // Single quotes keep paths with spaces as one shell word. dot's exit status tells whether
        // it accepted the graph, including package nodes.
        const std::string command =
            fmt::format("'{}' graph '{}' --format dot --packages | dot -Tsvg >/dev/null", OMBRIX_BIN, root.string());
        EXPECT_EQ(std::system(command.c_str()), 0) << root;
    }
}

TEST(GraphCommand, PackagesSwitchAddsPackageNodes) {
    const CycleRepo repo;
    const Outcome without = test::run_ombrix_plain({"graph", repo.root.string(), "--format", "mermaid"});
    const Outcome with = test::run_ombrix_plain({"graph", repo.root.string(), "--format", "mermaid", "--packages"});
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.status, 0) << with.err;
    // Project nodes are numbered n0 to n3 in name order, whatever their ids.
    EXPECT_THAT(without.out, StartsWith("flowchart LR\n  n0[\"Alpha\"]\n  n1[\"Beta\"]\n  n2[\"Gamma\"]\n  n3[\"Solo\"]\n"));
    EXPECT_THAT(without.out, Not(HasSubstr("Serilog")));
    // Package nodes follow the project nodes (in the order the projects, by id, first use them),
    // with dashed edges from their projects.
    const Strings lines = lines_of(with.out);
    Strings packages(lines.begin() + 5, lines.begin() + 7);
    // Their numbers depend on the ids (hashes of the checkout's absolute path): order by label.
    std::sort(packages.begin(), packages.end(), [](const std::string& x, const std::string& y) {
        // Compares from '[' onwards, so the label alone decides the order.
        return x.substr(x.find('[')) < y.substr(y.find('['));
    });
    ASSERT_THAT(packages, ::testing::ElementsAre(HasSubstr("[\"📦 Newtonsoft.Json\"]"), HasSubstr("[\"📦 Serilog\"]")));
    // Takes the two characters after the two-space indent, the node id such as "n4".
    const std::string json_node = packages[0].substr(2, 2), serilog_node = packages[1].substr(2, 2);
    // Alpha (n0) uses Serilog and Solo (n3) uses Newtonsoft.Json. Package edges are dashed, while
    // project edges such as Alpha to Beta (n0 --> n1) are solid.
    EXPECT_THAT(with.out, HasSubstr("  n0 -.-> " + serilog_node + "\n"));
    EXPECT_THAT(with.out, HasSubstr("  n3 -.-> " + json_node + "\n"));
    EXPECT_THAT(with.out, HasSubstr("  n0 --> n1\n"));
    EXPECT_EQ(with.out.substr(with.out.size() - 2), "\n\n");
}

TEST(GraphCommand, JsonHoldsCyclesOrphansAndUnresolvedReferences) {
    const CycleRepo repo;
    const Outcome run = test::run_ombrix_plain({"graph", repo.root.string(), "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.back(), '\n');
    const auto doc = nlohmann::ordered_json::parse(run.out);
    Strings keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    // Only an ordered parse shows the key order the binary wrote.
    EXPECT_EQ(keys, (Strings{"nodes", "edges", "cycles", "orphans", "unresolved"}));
    EXPECT_EQ(doc["nodes"].size(), 4u);
    EXPECT_EQ(doc["edges"].size(), 3u);
    ASSERT_EQ(doc["cycles"].size(), 1u);
    Strings cycle = doc["cycles"][0].get<Strings>();
    // Sorted because the order of members within the cycle depends on the ids.
    std::sort(cycle.begin(), cycle.end());
    EXPECT_EQ(cycle, (Strings{"Alpha", "Beta", "Gamma"}));
    // Solo has no project edge in either direction.
    EXPECT_EQ(doc["orphans"], nlohmann::ordered_json::array({"Solo"}));
    ASSERT_EQ(doc["unresolved"].size(), 1u);
    EXPECT_EQ(doc["unresolved"][0]["from"].get<uint64_t>(), repo.id("Gamma"));
    // The missing target is named by its absolute path, and the source project by its id.
    EXPECT_EQ(doc["unresolved"][0]["target"], (repo.root / "Missing/Missing.csproj").string());
}

TEST(GraphCommand, TextShowsTheCycle) {
    const CycleRepo repo;
    const Outcome run = test::run_ombrix_plain({"graph", repo.root.string(), "--format", "text"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The cycle search starts at the smallest id and follows Alpha -> Beta -> Gamma; members come
    // in the order they finish, so the reverse of the walk, the starting project last.
    const Strings ring{"Alpha", "Beta", "Gamma"};
    size_t start = 0;
    // Finds the ring member with the smallest id, where the cycle search starts.
    for (size_t i = 1; i < ring.size(); ++i) {
        if (repo.id(ring[i].c_str()) < repo.id(ring[start].c_str())) start = i;
    }
    Strings order;
    // Walks the ring backwards from the start. With start 0 (Alpha smallest), k = 2, 1, 0 gives
    // Gamma, Beta, Alpha; with start 1 (Beta) it gives Alpha, Gamma, Beta.
    for (size_t k = ring.size(); k-- > 0;) order.push_back(ring[(start + k) % ring.size()]);
    const std::string tail = "\n\x1b[1m\x1b[31mCycles:\x1b[39m\x1b[0m\n"
                             "  - " + order[0] + " → " + order[1] + " → " + order[2] + "\n"
                             "\n\x1b[1m\x1b[33mOrphans:\x1b[39m\x1b[0m\n"
                             "  - Solo\n"
                             "\n\x1b[1m\x1b[33mUnresolved project refs:\x1b[39m\x1b[0m\n"
                             "  - Gamma → " + (repo.root / "Missing/Missing.csproj").string() + "\n\n";
    // Three edges, because the unresolved reference is not counted as one.
    EXPECT_THAT(run.out, StartsWith("\x1b[1m\x1b[32mGraph:\x1b[39m\x1b[0m 4 project(s), 3 edge(s)\n\n"));
    // Stops the test before the subtraction below could wrap around on output that is too short.
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

}  // namespace
}  // namespace ombrix::graph

/*
 * Checks the DOT, Mermaid and JSON renderers of a project graph, and the scan JSON writer, against
 * exact text. Nodes print in node order: projects are keyed "p" plus their id in DOT and JSON and
 * "n" plus their node index in Mermaid, while packages get "k:" keys and dashed edges. The JSON
 * writers return a result that fails when any path is not valid UTF-8, while the DOT and Mermaid
 * writers return text directly. Escaping differs by format: DOT and JSON escape with backslashes,
 * and Mermaid replaces quotes with #quot;.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/project_fixture.hpp"
#include "graph/render.hpp"

namespace ombrix::graph {
namespace {

using testing::make_project;

// App (id 20) references Lib (id 10) and a missing project, and the package Logging; Zed (id 5)
// stands alone. Discovery order: by name.
ProjectGraph small_graph(bool packages) {
    std::vector<sln::Project> projects;
    projects.push_back(make_project(20, "App", {"Lib", "Missing"}, {"Logging"}));
    projects.push_back(make_project(10, "Lib"));
    projects.push_back(make_project(5, "Zed"));
    // The packages flag decides whether Logging becomes a node and an edge.
    return build_project_graph(std::move(projects), packages);
}

TEST(WriteDot, SmallGraphWithPackages) {
    // The unresolved Missing reference gets no node or edge, while isolated Zed still gets a node
    // line. Node lines come before edge lines.
    EXPECT_EQ(write_dot(small_graph(true)),
              "digraph projects {\n"
              "  rankdir=LR;\n"
              "  node [shape=box, style=rounded];\n"
              "  \"p20\" [label=\"App\"];\n"
              "  \"p10\" [label=\"Lib\"];\n"
              "  \"p5\" [label=\"Zed\"];\n"
              "  \"k:Logging\" [label=\"📦 Logging\", shape=ellipse, style=\"filled,rounded\", fillcolor=\"#eeeeee\"];\n"
              "  \"p20\" -> \"p10\";\n"
              "  \"p20\" -> \"k:Logging\" [style=dashed, color=gray];\n"
              "}\n");
}

TEST(WriteMermaid, SmallGraphWithPackages) {
    // Mermaid numbers nodes by index, so the package is n3; project edges draw as -->, and package
    // edges draw as -.->.
    EXPECT_EQ(write_mermaid(small_graph(true)),
              "flowchart LR\n"
              "  n0[\"App\"]\n"
              "  n1[\"Lib\"]\n"
              "  n2[\"Zed\"]\n"
              "  n3[\"📦 Logging\"]\n"
              "  n0 --> n1\n"
              "  n0 -.-> n3\n");
}

TEST(WriteGraphJson, SmallGraphWithPackages) {
    auto json = write_graph_json(small_graph(true));
    ASSERT_TRUE(json.ok()) << json.error().joined();
    // Orphans are listed by name: only Zed has no project edge, since App and Lib share one. The
    // unresolved entry gives the source id as a number and the looked-up target as a string.
    // Cycles is present but empty.
    EXPECT_EQ(*json,
              "{\n"
              "  \"nodes\": [\n"
              "    {\n"
              "      \"key\": \"p20\",\n"
              "      \"label\": \"App\",\n"
              "      \"kind\": \"project\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"p10\",\n"
              "      \"label\": \"Lib\",\n"
              "      \"kind\": \"project\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"p5\",\n"
              "      \"label\": \"Zed\",\n"
              "      \"kind\": \"project\"\n"
              "    },\n"
              "    {\n"
              "      \"key\": \"k:Logging\",\n"
              "      \"label\": \"📦 Logging\",\n"
              "      \"kind\": \"package\"\n"
              "    }\n"
              "  ],\n"
              "  \"edges\": [\n"
              "    {\n"
              "      \"from\": \"p20\",\n"
              "      \"to\": \"p10\",\n"
              "      \"kind\": \"ProjectRef\"\n"
              "    },\n"
              "    {\n"
              "      \"from\": \"p20\",\n"
              "      \"to\": \"k:Logging\",\n"
              "      \"kind\": \"PackageRef\"\n"
              "    }\n"
              "  ],\n"
              "  \"cycles\": [],\n"
              "  \"orphans\": [\n"
              "    \"Zed\"\n"
              "  ],\n"
              "  \"unresolved\": [\n"
              "    {\n"
              "      \"from\": 20,\n"
              "      \"target\": \"/nonexistent-ombrix/Missing/Missing.csproj\"\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(WriteGraphJson, CyclesAsNamesInCycleOrder) {
    std::vector<sln::Project> projects;
    projects.push_back(make_project(1, "A", {"B"}));
    projects.push_back(make_project(2, "B", {"C"}));
    projects.push_back(make_project(3, "C", {"A"}));
    auto json = write_graph_json(build_project_graph(std::move(projects), false));
    ASSERT_TRUE(json.ok());
    // Searching for the substring pins only the cycles section, in the same C, B, A order that
    // find_cycles gives.
    EXPECT_NE(json->find("  \"cycles\": [\n    [\n      \"C\",\n      \"B\",\n      \"A\"\n    ]\n  ],\n"),
              std::string::npos)
        << *json;
}

TEST(Renderers, EmptyGraph) {
    ProjectGraph g = build_project_graph({}, true);
    // An empty graph still prints the header lines, and the JSON keeps all five keys with empty
    // arrays.
    EXPECT_EQ(write_dot(g), "digraph projects {\n  rankdir=LR;\n  node [shape=box, style=rounded];\n}\n");
    EXPECT_EQ(write_mermaid(g), "flowchart LR\n");
    auto json = write_graph_json(g);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json,
              "{\n  \"nodes\": [],\n  \"edges\": [],\n  \"cycles\": [],\n  \"orphans\": [],\n  \"unresolved\": []\n}");
}

TEST(Renderers, EscapeQuotesAndBackslashesInLabelsAndKeys) {
    std::vector<sln::Project> projects;
    // The project name is Say "Hi"\x, and the package name is Pkg"Q\, with a trailing backslash.
    projects.push_back(make_project(1, "Say \"Hi\"\\x", {}, {"Pkg\"Q\\"}));
    ProjectGraph g = build_project_graph(std::move(projects), true);
    EXPECT_EQ(write_dot(g),
              "digraph projects {\n"
              "  rankdir=LR;\n"
              "  node [shape=box, style=rounded];\n"
              "  \"p1\" [label=\"Say \\\"Hi\\\"\\\\x\"];\n"
              "  \"k:Pkg\\\"Q\\\\\" [label=\"📦 Pkg\\\"Q\\\\\", shape=ellipse, style=\"filled,rounded\", "
              "fillcolor=\"#eeeeee\"];\n"
              "  \"p1\" -> \"k:Pkg\\\"Q\\\\\" [style=dashed, color=gray];\n"
              "}\n");
    // Mermaid turns a quote into #quot; but leaves backslashes as they are, so the package label
    // ends in a bare backslash just before the closing quote.
    EXPECT_EQ(write_mermaid(g),
              "flowchart LR\n"
              "  n0[\"Say #quot;Hi#quot;\\x\"]\n"
              "  n1[\"📦 Pkg#quot;Q\\\"]\n"
              "  n0 -.-> n1\n");
    auto json = write_graph_json(g);
    ASSERT_TRUE(json.ok());
    // JSON escapes the label the same way DOT does.
    EXPECT_NE(json->find("\"label\": \"Say \\\"Hi\\\"\\\\x\""), std::string::npos) << *json;
}

TEST(Renderers, ParallelEdgesAndSharedIds) {
    std::vector<sln::Project> projects;
    projects.push_back(make_project(7, "Old"));
    projects.push_back(make_project(7, "New"));
    projects.push_back(make_project(8, "User", {"New", "New"}));
    ProjectGraph g = build_project_graph(std::move(projects), false);
    // Both records get node lines; edges use the later node's identifier.
    EXPECT_EQ(write_mermaid(g),
              "flowchart LR\n"
              "  n0[\"New\"]\n"
              "  n1[\"New\"]\n"
              "  n2[\"User\"]\n"
              "  n2 --> n1\n"
              "  n2 --> n1\n");
    std::string dot = write_dot(g);
    // In DOT, both nodes with id 7 share the key "p7", so the two edges cannot be told apart by
    // their target.
    EXPECT_NE(dot.find("  \"p8\" -> \"p7\";\n  \"p8\" -> \"p7\";\n"), std::string::npos) << dot;
}

TEST(WriteGraphJson, FailsOnATargetThatIsNotUtf8) {
    std::vector<sln::Project> projects;
    projects.push_back(make_project(1, "A"));
    projects[0].project_refs.emplace_back("/nonexistent-ombrix/\xff/x.csproj");
    auto json = write_graph_json(build_project_graph(std::move(projects), false));
    // One bad byte in an unresolved target is enough to fail the whole document.
    ASSERT_FALSE(json.ok());
    EXPECT_EQ(json.error().joined(), "path contains invalid UTF-8 characters");
}

TEST(RenderScanJson, EmptyListIsTwoBrackets) {
    auto json = render_scan_json({});
    ASSERT_TRUE(json.ok());
    // An empty list gives just the brackets, with no newline.
    EXPECT_EQ(*json, "[]");
}

TEST(RenderScanJson, ProjectWithoutSourceScan) {
    sln::Project p;
    // The id must appear with all its digits; passing through a double would round it.
    p.id = 18446744073709551557ull;  // above 2^53: exact digits
    p.path = "/r/App/App.csproj";
    p.name = "App";
    p.sdk_style = true;
    p.target_frameworks = {"net8.0"};
    p.package_refs = {{"Serilog", std::nullopt, std::nullopt}, {"Json", "13.0.1", "all"}};
    p.project_refs = {"/r/Lib/Lib.csproj"};
    auto json = render_scan_json({p});
    ASSERT_TRUE(json.ok());
    // An absent version or private_assets prints as null. Empty lists and maps print as [] and {},
    // while referenced_types and source_files are left out entirely when empty.
    EXPECT_EQ(*json,
              "[\n"
              "  {\n"
              "    \"id\": 18446744073709551557,\n"
              "    \"path\": \"/r/App/App.csproj\",\n"
              "    \"name\": \"App\",\n"
              "    \"sdk_style\": true,\n"
              "    \"target_frameworks\": [\n"
              "      \"net8.0\"\n"
              "    ],\n"
              "    \"package_refs\": [\n"
              "      {\n"
              "        \"name\": \"Serilog\",\n"
              "        \"version\": null,\n"
              "        \"private_assets\": null\n"
              "      },\n"
              "      {\n"
              "        \"name\": \"Json\",\n"
              "        \"version\": \"13.0.1\",\n"
              "        \"private_assets\": \"all\"\n"
              "      }\n"
              "    ],\n"
              "    \"project_refs\": [\n"
              "      \"/r/Lib/Lib.csproj\"\n"
              "    ],\n"
              "    \"assembly_refs\": [],\n"
              "    \"usings\": [],\n"
              "    \"declared_namespaces\": [],\n"
              "    \"declared_types\": {},\n"
              "    \"type_metrics\": {}\n"
              "  }\n"
              "]");
}

TEST(RenderScanJson, ScanFieldsInKindOrderAndOptionalListsWhenPresent) {
    sln::Project p;
    p.id = 1;
    p.path = "C:\\r\\A.csproj";  // backslashes doubled by escaping
    p.name = "A";
    p.assembly_refs = {"System.Web"};
    p.usings = {"System"};
    p.declared_namespaces = {"A.Core"};
    p.declared_types[source_scan::TypeKind::enum_] = {"A.Core.E"};
    p.declared_types[source_scan::TypeKind::class_] = {"A.Core.C"};
    p.type_metrics["A.Core.C"] = source_scan::TypeMetrics{};
    p.type_metrics["A.Core.C"].loc = 3;
    p.referenced_types = {"List"};
    p.source_files = {"/r/A.cs"};
    auto json = render_scan_json({p});
    ASSERT_TRUE(json.ok());
    // declared_types lists class before enum even though enum was filled first, and type metrics
    // that were never set print as 0.
    EXPECT_EQ(*json,
              "[\n"
              "  {\n"
              "    \"id\": 1,\n"
              "    \"path\": \"C:\\\\r\\\\A.csproj\",\n"
              "    \"name\": \"A\",\n"
              "    \"sdk_style\": false,\n"
              "    \"target_frameworks\": [],\n"
              "    \"package_refs\": [],\n"
              "    \"project_refs\": [],\n"
              "    \"assembly_refs\": [\n"
              "      \"System.Web\"\n"
              "    ],\n"
              "    \"usings\": [\n"
              "      \"System\"\n"
              "    ],\n"
              "    \"declared_namespaces\": [\n"
              "      \"A.Core\"\n"
              "    ],\n"
              "    \"declared_types\": {\n"
              "      \"class\": [\n"
              "        \"A.Core.C\"\n"
              "      ],\n"
              "      \"enum\": [\n"
              "        \"A.Core.E\"\n"
              "      ]\n"
              "    },\n"
              "    \"type_metrics\": {\n"
              "      \"A.Core.C\": {\n"
              "        \"loc\": 3,\n"
              "        \"members\": 0,\n"
              "        \"complexity\": 0\n"
              "      }\n"
              "    },\n"
              "    \"referenced_types\": [\n"
              "      \"List\"\n"
              "    ],\n"
              "    \"source_files\": [\n"
              "      \"/r/A.cs\"\n"
              "    ]\n"
              "  }\n"
              "]");
}

TEST(RenderScanJson, FailsOnAnyPathThatIsNotUtf8) {
    // Each round spoils one different path field, so every field is checked for UTF-8 on its own.
    for (int which = 0; which < 3; ++which) {
        sln::Project p;
        p.path = "/r/A.csproj";
        p.name = "A";
        if (which == 0) p.path = "/r/\xc3(.csproj";
        if (which == 1) p.project_refs = {"/r/\xff.csproj"};
        // The three bytes encode a UTF-16 surrogate, which UTF-8 does not allow, so they must be
        // rejected even though they are well formed in shape.
        if (which == 2) p.source_files = {"/r/\xed\xa0\x80.cs"};  // an encoded surrogate
        auto json = render_scan_json({p});
        ASSERT_FALSE(json.ok()) << which;
        EXPECT_EQ(json.error().joined(), "path contains invalid UTF-8 characters");
    }
}

}  // namespace
}  // namespace ombrix::graph

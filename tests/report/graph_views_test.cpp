/*
 * Pins the Graphviz DOT and Mermaid text written for a project graph, where packages appear as
 * grey ellipse nodes reached by dashed edges. Covers the empty graph, the quoting of quotes and
 * backslashes in each format, control characters in labels and keys, and projects that share one
 * identifier.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/graph_fixture.hpp"
#include "support/project_fixture.hpp"
#include "report/graph_views.hpp"

namespace ombrix::report {
namespace {

using namespace ombrix::graph;

using testing::make_project;
using testing::small_graph;


// DOT keys project nodes by "p" and the project number and package nodes by "k:" and the package
// name; Mermaid instead numbers nodes n0, n1 and so on in the same order.
TEST(WriteDot, SmallGraphWithPackages) {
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
    EXPECT_EQ(write_mermaid(small_graph(true)),
              "flowchart LR\n"
              "  n0[\"App\"]\n"
              "  n1[\"Lib\"]\n"
              "  n2[\"Zed\"]\n"
              "  n3[\"📦 Logging\"]\n"
              "  n0 --> n1\n"
              "  n0 -.-> n3\n");
}

TEST(Renderers, EmptyGraph) {
    ProjectGraph g = build_project_graph({}, true);
    EXPECT_EQ(write_dot(g), "digraph projects {\n  rankdir=LR;\n  node [shape=box, style=rounded];\n}\n");
    EXPECT_EQ(write_mermaid(g), "flowchart LR\n");
}

// DOT escapes both quote and backslash with a backslash; Mermaid writes a quote as #quot; and
// leaves backslashes as they are.
TEST(Renderers, EscapeQuotesAndBackslashesInLabelsAndKeys) {
    std::vector<model::Project> projects;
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
    EXPECT_EQ(write_mermaid(g),
              "flowchart LR\n"
              "  n0[\"Say #quot;Hi#quot;\\x\"]\n"
              "  n1[\"📦 Pkg#quot;Q\\\"]\n"
              "  n0 -.-> n1\n");
}

// Both writers drop raw ESC and BEL, putting U+FFFD in their place and keeping the rest of the
// label.
TEST(Renderers, ControlCharactersInLabelsAndKeysAreReplaced) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(1, "X\x1b]0;PWN\x07", {}, {"P\x1b[31m"}));
    graph::ProjectGraph g = build_project_graph(std::move(projects), true);
    for (const std::string& text : {write_dot(g), write_mermaid(g)}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        EXPECT_NE(text.find("X\uFFFD]0;PWN\uFFFD"), std::string::npos) << text;
    }
    // The same replacement applies inside a package node's DOT key, not only in its label.
    EXPECT_NE(write_dot(g).find("\"k:P\uFFFD[31m\""), std::string::npos);
}

// Two projects share id 7 and User lists New twice: Mermaid gives each record its own node but
// sends both edges to n1, and DOT, keyed by id, repeats the p8 -> p7 line.
TEST(Renderers, ParallelEdgesAndSharedIds) {
    std::vector<model::Project> projects;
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
    EXPECT_NE(dot.find("  \"p8\" -> \"p7\";\n  \"p8\" -> \"p7\";\n"), std::string::npos) << dot;
}

}  // namespace
}  // namespace ombrix::report

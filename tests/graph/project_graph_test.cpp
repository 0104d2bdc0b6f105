/*
 * Tests the directed graph container and the project graph built on it. DiGraph numbers nodes and
 * edges in insertion order, lists the edges at a node newest first, and returns strongly connected
 * components sink first, each with its members in finish order. A recursive reference confirms the
 * iterative component search on random graphs. build_project_graph turns project records into
 * nodes in input order, resolves references into edges, records the targets it cannot resolve, and
 * can add package nodes. find_cycles and find_orphans then read that graph.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "graph/digraph.hpp"
#include "support/project_fixture.hpp"
#include "graph/project_graph.hpp"

namespace ombrix::graph {
namespace {

using testing::fake_path;
using testing::make_project;

TEST(DiGraph, NumbersNodesAndEdgesInOrderAndListsOutgoingNewestFirst) {
    DiGraph<char, int> g;
    EXPECT_EQ(g.add_node('a'), 0u);
    EXPECT_EQ(g.add_node('b'), 1u);
    EXPECT_EQ(g.add_node('c'), 2u);
    EXPECT_EQ(g.add_edge(0, 1, 10), 0u);
    EXPECT_EQ(g.add_edge(0, 2, 11), 1u);
    // A second edge between the same pair gets its own number and is listed like any other.
    EXPECT_EQ(g.add_edge(0, 1, 12), 2u);  // parallel edge kept
    EXPECT_EQ(g.add_edge(2, 1, 13), 3u);
    EXPECT_EQ(g.add_edge(0, 7, 14), kNoIndex);  // no such node

    std::vector<uint32_t> out;
    g.for_each_out_edge(0, [&](uint32_t e) { out.push_back(e); });
    // Node 0's edges were added as 0, 1, 2, so the newest-first walk yields 2, 1, 0. In the same
    // way, node 1's incoming edges 0, 2 and 3 come back as 3, 2, 0.
    EXPECT_EQ(out, (std::vector<uint32_t>{2, 1, 0}));
    std::vector<uint32_t> in;
    g.for_each_in_edge(1, [&](uint32_t e) { in.push_back(e); });
    EXPECT_EQ(in, (std::vector<uint32_t>{3, 2, 0}));
    EXPECT_EQ(g.edge(3).source, 2u);
    EXPECT_EQ(g.edge(3).target, 1u);
    EXPECT_EQ(g.edge(3).value, 13);
}

TEST(DiGraph, ComponentsOfALongRingNeedNoDeepCallStack) {
    // A recursive search would need one frame per node here.
    constexpr uint32_t n = 200000;
    DiGraph<int, int> g;
    // The node value plays no part in the search; only the ring of edges matters.
    for (uint32_t i = 0; i < n; ++i) g.add_node(0);
    for (uint32_t i = 0; i < n; ++i) g.add_edge(i, (i + 1) % n, 0);
    auto components = g.strongly_connected_components();
    ASSERT_EQ(components.size(), 1u);
    ASSERT_EQ(components[0].size(), n);
    // Members in the order they finished: the deepest first, the root last.
    EXPECT_EQ(components[0].front(), n - 1);
    EXPECT_EQ(components[0][1], n - 2);
    EXPECT_EQ(components[0].back(), 0u);
}

TEST(DiGraph, ComponentsComeAfterEveryComponentTheyReach) {
    // 0 -> 1 -> 2, no cycles: each node is its own component, the sink first.
    DiGraph<int, int> g;
    for (int i = 0; i < 3; ++i) g.add_node(i);
    g.add_edge(0, 1, 0);
    g.add_edge(1, 2, 0);
    auto components = g.strongly_connected_components();
    // Node 2 finishes first and forms the first component, so a component is listed only after
    // every component it reaches.
    EXPECT_EQ(components, (std::vector<std::vector<uint32_t>>{{2}, {1}, {0}}));
}

// The component search written the plain recursive way, as a reference for the iterative one.
struct RecursiveComponents {
    // A mark of zero means unvisited, so every node starts unvisited.
    explicit RecursiveComponents(const DiGraph<int, int>& graph) : g(graph), mark(graph.node_count(), 0) {}
    const DiGraph<int, int>& g;
    std::vector<uint64_t> mark;
    // Visit numbers start at 1 so that zero stays free to mean unvisited.
    uint64_t visits = 1;
    // Component numbers count down from the top of the range, so they are always above any visit
    // number. An edge into a finished component therefore never lowers mark[v] at the comparison
    // below.
    uint64_t component = std::numeric_limits<uint64_t>::max();
    std::vector<uint32_t> stack;
    std::vector<std::vector<uint32_t>> out;

    void visit(uint32_t v) {
        bool root = true;
        mark[v] = visits++;
        g.for_each_out_edge(v, [&](uint32_t e) {
            const uint32_t w = g.edge(e).target;
            if (mark[w] == 0) visit(w);
            // A lower mark means w, or something w reaches, was visited before v and is still
            // unassigned, so v cannot be the root of its component.
            if (mark[w] < mark[v]) {
                mark[v] = mark[w];
                root = false;
            }
        });
        // A non-root waits on the stack until the root of its component finishes.
        if (!root) {
            stack.push_back(v);
            return;
        }
        // This scans down from the top of the stack while marks are at least mark[v]; those nodes
        // were visited after v and reach nothing lower, so they belong to v's component.
        size_t bottom = stack.size();
        while (bottom > 0 && mark[stack[bottom - 1]] >= mark[v]) mark[stack[--bottom]] = component;
        mark[v] = component;
        // The members keep their push order, which is their finish order, and the root goes last.
        // This is the order the iterative version must match.
        std::vector<uint32_t> members(stack.begin() + static_cast<std::ptrdiff_t>(bottom), stack.end());
        members.push_back(v);
        stack.resize(bottom);
        // The component gives back the visit numbers its members used, so later nodes reuse them.
        visits -= members.size();
        --component;
        out.push_back(std::move(members));
    }
    std::vector<std::vector<uint32_t>> run() {
        for (uint32_t v = 0; v < g.node_count(); ++v)
            if (mark[v] == 0) visit(v);
        return out;
    }
};

TEST(DiGraph, IterativeComponentsMatchTheRecursiveFormOnRandomGraphs) {
    std::mt19937 rng(12345);
    // The fixed seed makes any failing round repeat. Graphs have 1 to 9 nodes and may contain self
    // edges and parallel edges; for example, nodes = 1 allows 0 to 2 edges.
    for (int round = 0; round < 2000; ++round) {
        DiGraph<int, int> g;
        const uint32_t nodes = 1 + rng() % 9;
        for (uint32_t i = 0; i < nodes; ++i) g.add_node(0);
        const uint32_t edges = rng() % (nodes * 3);
        for (uint32_t i = 0; i < edges; ++i) g.add_edge(rng() % nodes, rng() % nodes, 0);
        RecursiveComponents reference(g);
        // The comparison needs the same components in the same order with the same member order,
        // not just the same sets.
        ASSERT_EQ(g.strongly_connected_components(), reference.run()) << "round " << round;
    }
}

struct CycleCase {
    const char* title;
    // Each entry gives a project's name and the names it references; the test gives ids counting
    // up from 100 in list order.
    std::vector<std::pair<std::string, std::vector<std::string>>> projects;  // name (ids ascend in list order), refs
    std::vector<std::vector<std::string>> cycles;
};

class FindCycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FindCycles, GivesComponentsInTarjanPearceOrder) {
    const CycleCase& c = GetParam();
    std::vector<model::Project> projects;
    uint64_t id = 100;
    for (const auto& [name, refs] : c.projects) projects.push_back(make_project(id++, name, refs));
    // false builds only project nodes, with no packages.
    ProjectGraph g = build_project_graph(std::move(projects), false);
    std::vector<std::vector<std::string>> names;
    for (const auto& cycle : find_cycles(g)) {
        names.emplace_back();
        // Cycles hold project ids, which are mapped back to names so the expectations can be
        // written with names.
        for (uint64_t member : cycle) names.back().push_back(project_name(g.projects, member));
    }
    EXPECT_EQ(names, c.cycles);
    // Asking again gives the same answer.
    EXPECT_EQ(find_cycles(g).size(), c.cycles.size());
}

// In newest_edge_first, A visits C before B because C is A's newer edge, so the cycle reads C, B,
// A. In two_joined_cycles, B's newest edge leads to C, so {D, C} closes before {B, A}. In
// self_reference and no_cycle, a lone node forms a cycle only when it has a self edge.
INSTANTIATE_TEST_SUITE_P(
    Examples, FindCycles,
    ::testing::Values(
        CycleCase{"ring", {{"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}}, {{"C", "B", "A"}}},
        CycleCase{"newest_edge_first", {{"A", {"B", "C"}}, {"B", {"A"}}, {"C", {"A"}}}, {{"C", "B", "A"}}},
        CycleCase{"two_joined_cycles", {{"A", {"B"}}, {"B", {"A", "C"}}, {"C", {"D"}}, {"D", {"C"}}},
                  {{"D", "C"}, {"B", "A"}}},
        CycleCase{"self_reference", {{"A", {"A"}}, {"B", {}}}, {{"A"}}},
        CycleCase{"parallel_edges", {{"A", {"B", "B"}}, {"B", {"A"}}}, {{"B", "A"}}},
        CycleCase{"no_cycle", {{"A", {"B"}}, {"B", {"C"}}, {"C", {}}}, {}},
        CycleCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(BuildProjectGraph, ResolvesReferencesAndRecordsTheRest) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(20, "App", {"Lib", "Missing"}));
    projects.push_back(make_project(10, "Lib"));
    // A reference written with backslashes and a "." component names the same file.
    projects[0].project_refs.push_back("\\nonexistent-ombrix\\.\\Lib\\Lib.csproj");
    ProjectGraph g = build_project_graph(std::move(projects), false);

    // Only the two real projects become nodes; the missing target adds none.
    ASSERT_EQ(g.graph.node_count(), 2u);
    EXPECT_EQ(g.graph.node(0).project_id, 20u);  // input order
    EXPECT_EQ(g.graph.node(1).project_id, 10u);
    // The plain "Lib" reference and the backslash path resolve to the same node, giving two
    // parallel edges from App to Lib.
    ASSERT_EQ(g.graph.edge_count(), 2u);
    for (uint32_t e = 0; e < 2; ++e) {
        EXPECT_EQ(g.graph.edge(e).source, 0u);
        EXPECT_EQ(g.graph.edge(e).target, 1u);
        EXPECT_EQ(g.graph.edge(e).value, EdgeKind::ProjectRef);
    }
    ASSERT_EQ(g.unresolved.size(), 1u);
    EXPECT_EQ(g.unresolved[0].from, 20u);
    // The missing reference is kept with its source project's id and the path that was looked up.
    EXPECT_EQ(g.unresolved[0].target, fake_path("Missing"));
    // The projects map is ordered by id, not by input order.
    EXPECT_EQ(g.projects.begin()->first, 10u);  // ascending id
}

TEST(BuildProjectGraph, PackageNodesFollowProjectsInFirstUseOrder) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(1, "A", {}, {"X", "Y"}));
    projects.push_back(make_project(2, "B", {}, {"Y", "Z", "y"}));
    ProjectGraph with = build_project_graph(projects, true);
    ASSERT_EQ(with.graph.node_count(), 6u);
    std::vector<std::string> packages;
    for (uint32_t n = 2; n < 6; ++n) packages.push_back(with.graph.node(n).package_name);
    // Package names are matched case-sensitively, so "y" is a separate node from "Y". Package
    // nodes are numbered after all project nodes, in the order they are first referenced.
    EXPECT_EQ(packages, (std::vector<std::string>{"X", "Y", "Z", "y"}));  // case counts
    // B's edge to Y ends at the node A's reference created.
    ASSERT_EQ(with.graph.edge_count(), 5u);
    EXPECT_EQ(with.graph.edge(2).source, 1u);
    // The edges are A→X (0), A→Y (1), B→Y (2), B→Z (3) and B→y (4). Edge 2 therefore runs from B
    // (node 1) to the Y node (node 3).
    EXPECT_EQ(with.graph.edge(2).target, 3u);
    EXPECT_EQ(with.graph.edge(2).value, EdgeKind::PackageRef);

    ProjectGraph without = build_project_graph(projects, false);
    EXPECT_EQ(without.graph.node_count(), 2u);
    EXPECT_EQ(without.graph.edge_count(), 0u);
    // Without packages, package references add neither nodes nor edges.
    EXPECT_TRUE(without.package_nodes.empty());
}

TEST(BuildProjectGraph, LaterRecordWithTheSameIdWins) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(5, "First"));
    projects.push_back(make_project(5, "Second"));
    projects.push_back(make_project(9, "User", {"Second"}));
    ProjectGraph g = build_project_graph(std::move(projects), false);
    // Both records with id 5 get a node, but project_nodes and projects keep only the later one.
    EXPECT_EQ(g.graph.node_count(), 3u);
    EXPECT_EQ(g.project_nodes.at(5), 1u);
    EXPECT_EQ(g.projects.at(5).name, "Second");
    ASSERT_EQ(g.graph.edge_count(), 1u);
    // The reference to "Second" resolves to node 1, the later record's node.
    EXPECT_EQ(g.graph.edge(0).target, 1u);
    // The earlier node keeps no edge, and the id is an orphan only if its live node is.
    EXPECT_TRUE(find_orphans(g).empty());
}

TEST(FindOrphans, SortsByNameThenIdAndCountsOnlyProjectEdges) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(30, "Same"));
    projects.push_back(make_project(10, "Same"));
    projects.push_back(make_project(20, "Same"));
    projects.push_back(make_project(40, "Abc"));
    projects.push_back(make_project(41, "Ab"));
    projects.push_back(make_project(50, "Pkg", {}, {"Logging"}));  // package edges don't count
    projects.push_back(make_project(60, "Self", {"Self"}));       // a self edge counts
    projects.push_back(make_project(70, "User", {"Used"}));
    projects.push_back(make_project(71, "Used"));
    ProjectGraph g = build_project_graph(std::move(projects), true);
    // An orphan has no project edge in either direction: User (outgoing only), Used (incoming
    // only) and Self (a self edge) are excluded. Names compare bytewise, so "Ab" comes before
    // "Abc", and the three "Same" projects fall back to ascending id.
    EXPECT_EQ(find_orphans(g), (std::vector<uint64_t>{41, 40, 50, 10, 20, 30}));
}

}  // namespace
}  // namespace ombrix::graph

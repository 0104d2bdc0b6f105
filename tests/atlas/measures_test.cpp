// Fan counts, layers, cycle membership, composition roots and display ids read off small graphs.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "atlas/measures.hpp"
#include "support/project_fixture.hpp"
#include "graph/project_graph.hpp"

namespace ombrix::atlas {
namespace {

using testing::make_project;
using Strings = std::vector<std::string>;

// Projects get ids 1, 2, 3, ... in the order given; refs name other projects by name.
struct Spec {
    std::string name;
    Strings refs;
};

// Refs are matched to projects by name when the graph is built; a name that matches no project,
// like Missing below, yields no edge and is counted nowhere.
graph::ProjectGraph graph_of(const std::vector<Spec>& specs) {
    std::vector<model::Project> projects;
    uint64_t id = 1;
    for (const auto& s : specs) projects.push_back(make_project(id++, s.name, s.refs));
    return graph::build_project_graph(std::move(projects), false);
}

struct Measures {
    FanCounts fan;
    uint32_t layer;
    bool in_cycle;
};

// By project name (names are unique in these cases).
std::map<std::string, Measures> measures_of(const std::vector<Spec>& specs) {
    // Each measure is computed on its own over the same graph; cycle_set turns the cycles from
    // find_cycles into something that can be looked up by project id.
    const auto g = graph_of(specs);
    const auto fans = fan_counts(g);
    const auto layers = project_layers(g);
    const auto cycles = cycle_set(graph::find_cycles(g));
    std::map<std::string, Measures> out;
    // Keyed by name, so a repeated name would overwrite an earlier project; at() throws if
    // fan_counts or project_layers left a project out.
    for (const auto& [id, p] : g.projects) out[p.name] = {fans.at(id), layers.at(id), cycles.count(id) != 0};
    return out;
}

struct Expected {
    std::string name;
    uint64_t fan_in, fan_out;
    uint32_t layer;
    bool in_cycle;
};

struct MeasureCase {
    const char* title;
    std::vector<Spec> specs;
    std::vector<Expected> expected;
};

// In the two-project cycle, Web and Core each get one fan_in from the other and both sit at layer
// 1, above Data. A self reference alone counts as a cycle and as one edge in and one out, yet
// leaves the layer at 0.
TEST(Measures, FanCountsLayersAndCycleMembership) {
    // Layer is the longest chain of references down to a project that references nothing, and
    // every member of a cycle shares one layer. In the cycle-on-a-chain case, D is 0 and C is 1; A
    // and B both take 2 because B reaches C, and E, above A, takes 3.
    const std::vector<MeasureCase> cases = {
        {"chain", {{"Web", {"Core"}}, {"Core", {"Data"}}, {"Data", {}}},
         {{"Web", 0, 1, 2, false}, {"Core", 1, 1, 1, false}, {"Data", 1, 0, 0, false}}},
        {"two-project cycle above a sink", {{"Web", {"Core", "Data"}}, {"Core", {"Web", "Data"}}, {"Data", {}}},
         {{"Web", 1, 2, 1, true}, {"Core", 1, 2, 1, true}, {"Data", 2, 0, 0, false}}},
        {"self reference only", {{"Loop", {"Loop"}}}, {{"Loop", 1, 1, 0, true}}},
        {"parallel edges count twice", {{"Web", {"Core", "Core"}}, {"Core", {}}},
         {{"Web", 0, 2, 1, false}, {"Core", 2, 0, 0, false}}},
        {"isolated", {{"Solo", {}}}, {{"Solo", 0, 0, 0, false}}},
        {"cycle on top of a chain: all members share the highest layer",
         {{"A", {"B"}}, {"B", {"C", "A"}}, {"C", {"D"}}, {"D", {}}, {"E", {"A"}}},
         {{"A", 2, 1, 2, true}, {"B", 1, 2, 2, true}, {"C", 1, 1, 1, false}, {"D", 1, 0, 0, false},
          {"E", 0, 1, 3, false}}},
        {"longest path decides, not the first", {{"Top", {"Low", "Mid"}}, {"Mid", {"Low"}}, {"Low", {}}},
         {{"Top", 0, 2, 2, false}, {"Mid", 1, 1, 1, false}, {"Low", 2, 0, 0, false}}},
        {"unresolved references count nowhere", {{"App", {"Missing"}}},
         {{"App", 0, 0, 0, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto got = measures_of(c.specs);
        for (const auto& e : c.expected) {
            SCOPED_TRACE(e.name);
            // at() throws, failing the test, if an expected name is absent from the graph.
            const Measures& m = got.at(e.name);
            EXPECT_EQ(m.fan.in, e.fan_in);
            EXPECT_EQ(m.fan.out, e.fan_out);
            EXPECT_EQ(m.layer, e.layer);
            EXPECT_EQ(m.in_cycle, e.in_cycle);
        }
    }
}

TEST(Measures, ResolvedReferencesKeepReferenceOrderAndRepeats) {
    const auto g = graph_of({{"App", {"Lib", "Missing", "Core", "Lib"}}, {"Lib", {}}, {"Core", {}}});
    const auto refs = resolved_refs(g);
    // Lib, Missing, Core, Lib resolves to ids 2, 3, 2: the order and the repeat are kept and the
    // unresolved name is dropped.
    EXPECT_EQ(refs.at(1), (std::vector<uint64_t>{2, 3, 2}));
    EXPECT_TRUE(refs.at(2).empty());
}

// The cases expect fan_in 0 and a fan_out of at least 3 (2 fails). They also apply a case-blind
// test to each dot-separated segment: a segment ending in test or tests, or equal to Testing,
// rejects, as does Shop.Setup.Installer, while Testament passes.
TEST(Measures, CompositionRootRule) {
    struct Case {
        const char* name;
        uint64_t fan_in, fan_out;
        bool root;
    };
    const std::vector<Case> cases = {
        {"Shop.Web", 0, 3, true},
        {"Shop.Web.Tests", 0, 3, false},
        {"Shop.UnitTest", 0, 3, false},
        {"Shop.Testing", 0, 3, false},
        {"Shop.Setup.Installer", 0, 3, false},
        {"Shop.Latest", 0, 3, false},  // "latest" ends with "test"
        {"Shop.WEBTESTS", 0, 3, false},
        {"Shop.Testament", 0, 3, true},
        {"Tests..Shop", 0, 3, false},
        {"Shop..Web.", 0, 5, true},  // empty segments play no part
        {"Shop.Web", 0, 2, false},
        {"Shop.Web", 1, 9, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_composition_root(c.name, c.fan_in, c.fan_out), c.root) << c.name << " " << c.fan_in << "/" << c.fan_out;
    }
}

// fan_in is never set on these records. Demo.Web.Tests is dropped for its name despite fan_out 4,
// and the result lists display ids, not names, in record order.
TEST(Measures, CompositionRootIdsFollowTheRecordsAndUseDisplayIds) {
    std::vector<AtlasProject> records(3);
    records[0].id = "Web";
    records[0].name = "Demo.Web";
    records[0].fan_out = 3;
    records[1].id = "Web.Tests";
    records[1].name = "Demo.Web.Tests";
    records[1].fan_out = 4;
    records[2].id = "Api";
    records[2].name = "Demo.Api";
    records[2].fan_out = 7;
    EXPECT_EQ(composition_root_ids(records), (Strings{"Web", "Api"}));
}

TEST(DisplayIds, CommonNamePrefix) {
    struct Case {
        const char* title;
        Strings names;
        std::optional<std::string> prefix;
    };
    // In these cases a prefix needs six or more names, at least half of which share it. Depth 3
    // (three segments and a dot) is tried before depth 2, and a depth collides when shortening
    // some name by it would produce another existing name.
    const std::vector<Case> cases = {
        {"fewer than six names", {"Demo.Shop.Core", "Demo.Shop.Web", "Demo.Shop.Data", "Demo.Shop.Api", "Demo.Shop.Cli"},
         std::nullopt},
        {"depth 2 when no name has four segments",
         {"Demo.Shop.Core", "Demo.Shop.Web", "Demo.Shop.Data", "Demo.Shop.Api", "Demo.Tools.Cli", "Other"},
         "Demo.Shop."},
        {"less than half share it",
         {"Demo.Shop.Core", "Demo.Shop.Web", "Demo.Shop.Data", "Alpha", "Beta", "Gamma", "Delta"}, std::nullopt},
        {"exactly half is enough",
         {"Demo.Shop.Core", "Demo.Shop.Web", "Demo.Shop.Data", "Alpha", "Beta", "Gamma"}, "Demo.Shop."},
        {"depth 3 collides, depth 2 does not",
         {"Demo.Shop.Core.Data", "Demo.Shop.Core.Web", "Demo.Shop.Core.Api", "Demo.Shop.Core.Jobs", "Demo.Shop.Ui",
          "Data"},
         "Demo.Shop."},
        {"depth 3 wins when it passes",
         {"A.B.C.One", "A.B.C.Two", "A.B.C.Three", "A.B.D.Four", "A.B.C.Five", "Six"}, "A.B.C."},
        {"empty segments count", {"a..b.x", "a..b.y", "a..b.z", "q", "r", "s"}, "a..b."},
        {"duplicate names each count", {"X.Y.A", "X.Y.A", "X.Y.A", "P", "Q", "R"}, "X.Y."},
        {"tie at the highest count: the smaller candidate is examined",
         {"B.B.One", "B.B.Two", "B.B.Three", "A.A.One", "A.A.Two", "A.A.Three"}, "A.A."},
        {"a tied candidate that collides is the only one examined at its depth",
         {"A.A.A.A.A.B.x", "A.A.A.y", "A.A.A.z", "A.A.B.x", "A.A.B.y", "A.A.B.z"}, "A.A."},
    };
    // In the last case the depth-3 candidates A.A.A. and A.A.B. tie at three names each. The
    // smaller, A.A.A., is examined and collides, because A.A.A.A.A.B.x would shorten to the
    // existing A.A.B.x. A.A.B. is then skipped, and depth 2 gives A.A., which all six names share.
    for (const auto& c : cases) {
        EXPECT_EQ(common_name_prefix(c.names), c.prefix) << c.title;
    }
}

// Builds a graph of projects named `names` at `paths` (ids 1, 2, ... in order).
graph::ProjectGraph named_graph(const Strings& names, const Strings& paths = {}) {
    std::vector<model::Project> projects;
    for (size_t i = 0; i < names.size(); ++i) {
        model::Project p = make_project(i + 1, names[i]);
        // Paths are indexed alongside names, so when any are given there must be at least as many
        // paths as names.
        if (!paths.empty()) p.path = paths[i];
        projects.push_back(std::move(p));
    }
    return graph::build_project_graph(std::move(projects), false);
}

Strings ids_in_id_order(const graph::ProjectGraph& g) {
    const auto table = display_ids(g);
    Strings out;
    // Display ids are read in the graph's iteration order, which these tests take to be id order
    // 1, 2, ....
    for (const auto& entry : g.projects) out.push_back(table.at(entry.first));
    return out;
}

TEST(DisplayIds, ShortNamesDropThePrefix) {
    const auto g = named_graph({"Demo.Shop.Core.Data", "Demo.Shop.Core.Web", "Demo.Shop.Core.Api",
                                "Demo.Shop.Core.Jobs", "Demo.Shop.Ui", "Data"});
    // Depth 3 would shorten Demo.Shop.Core.Data to Data, which is already a name, so the depth-2
    // prefix Demo.Shop. is dropped instead.
    EXPECT_EQ(ids_in_id_order(g), (Strings{"Core.Data", "Core.Web", "Core.Api", "Core.Jobs", "Ui", "Data"}));
}

TEST(DisplayIds, ANameThatIsExactlyThePrefixKeepsItsFullName) {
    const auto g = named_graph({"Demo.Shop.Core.", "Demo.Shop.Core.A", "Demo.Shop.Core.B", "Demo.Shop.Core.C",
                                "Demo.Shop.Core.D", "Other"});
    // Stripping Demo.Shop.Core. from itself would leave nothing, so that project keeps its whole
    // name while its siblings shorten to one segment.
    EXPECT_EQ(ids_in_id_order(g), (Strings{"Demo.Shop.Core.", "A", "B", "C", "D", "Other"}));
}

TEST(DisplayIds, EqualShortNamesAreNumberedInPathOrder) {
    // Ids run against path order: the path decides, not the id.
    const auto g = named_graph({"Demo.Shop.Core", "Demo.Shop.Core", "Demo.Shop.Web", "Demo.Shop.Api",
                                "Demo.Shop.Data", "Demo.Shop.Jobs"},
                               {"/r/src/b/Core.csproj", "/r/src/a/Core.csproj", "/r/Web.csproj", "/r/Api.csproj",
                                "/r/Data.csproj", "/r/Jobs.csproj"});
    // /r/src/a sorts before /r/src/b, so the second project takes the plain Core and the first
    // becomes Core#2.
    EXPECT_EQ(ids_in_id_order(g), (Strings{"Core#2", "Core", "Web", "Api", "Data", "Jobs"}));
}

TEST(DisplayIds, PathOrderGoesComponentByComponent) {
    // Text order would put "a.b/..." before "a/..."; component order puts "a" first.
    const auto g = named_graph({"Core", "Core", "Core"},
                               {"/r/a.b/Core.csproj", "/r/a/z/Core.csproj", "/r/a/Core.csproj"});
    // Compared component by component, /r/a/Core.csproj comes first ('C' before 'z'), then
    // /r/a/z/Core.csproj, and /r/a.b/Core.csproj comes last because a precedes a.b.
    EXPECT_EQ(ids_in_id_order(g), (Strings{"Core#3", "Core#2", "Core"}));
}

TEST(DisplayIds, NumberingSkipsIdsThatRealNamesHold) {
    const auto g = named_graph({"Core", "Core", "Core#2", "Core", "Core#3#2", "Core#3"},
                               {"/r/a/Core.csproj", "/r/b/Core.csproj", "/r/c/Core.csproj", "/r/d/Core.csproj",
                                "/r/e/Core.csproj", "/r/f/Core.csproj"});
    const Strings ids = ids_in_id_order(g);
    // The plain Cores at a, b and d are numbered in path order. Core#2 and Core#3 are held by real
    // names, so b gets Core#4 and d gets Core#5, while Core#3#2 keeps its own name.
    EXPECT_EQ(ids, (Strings{"Core", "Core#4", "Core#2", "Core#5", "Core#3#2", "Core#3"}));
}

TEST(DisplayIds, EveryIdIsUnique) {
    Strings names;
    Strings paths;
    for (int i = 0; i < 40; ++i) {
        // Names cycle through X, X#2 and X#3, so numbering the 14 plain X's keeps running into ids
        // that other names already hold.
        names.push_back(i % 3 == 0 ? "X" : i % 3 == 1 ? "X#2" : "X#3");
        paths.push_back("/r/p" + std::to_string(i) + "/X.csproj");
    }
    const Strings ids = ids_in_id_order(named_graph(names, paths));
    std::set<std::string> distinct(ids.begin(), ids.end());
    // Equal sizes mean no display id was handed out twice.
    EXPECT_EQ(distinct.size(), ids.size());
}

}  // namespace
}  // namespace ombrix::atlas

// The area rule check: which references a rule forbids and why, and the order of the findings.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/area_rules.hpp"
#include "analysis/check_step.hpp"
#include "support/project_fixture.hpp"

namespace ombrix::analysis {
namespace {

using Strings = std::vector<std::string>;
using testing::make_project;
using List = std::optional<Strings>;

// Each finding is taken as a ForbiddenAreaEdge, and std::get throws std::bad_variant_access on any
// other kind, so a stray kind from check_area_rules fails the test rather than being skipped.
std::vector<model::ForbiddenAreaEdge> edges_of(const std::vector<model::Finding>& findings) {
    std::vector<model::ForbiddenAreaEdge> out;
    for (const auto& f : findings) out.push_back(std::get<model::ForbiddenAreaEdge>(f));
    return out;
}

// Every case builds the same graph, From in area A referencing To in the case's area, so only the
// rules and the target area vary. The cases pin that allow is tested before deny, that only the
// first rule naming an area is used, that names match case-sensitively, and that a reference
// within one area is not rejected even by an empty allow list.
TEST(CheckAreaRules, ReasonOfEachRule) {
    struct Case {
        const char* name;
        std::vector<AreaRule> rules;
        const char* to_area;
        const char* reason;  // empty: allowed
    };
    // An allow list's reason joins its entries with ", " in list order, as in "B, D". An empty
    // allow list gives the isolated wording instead, and an empty deny list forbids nothing.
    const std::vector<Case> cases = {
        {"no rules", {}, "C", ""},
        {"allow lacks the target", {{"A", List{{"B"}}, std::nullopt}}, "C", "area `A` may only depend on: B"},
        {"allow lists several", {{"A", List{{"B", "D"}}, std::nullopt}}, "C", "area `A` may only depend on: B, D"},
        {"allow holds the target", {{"A", List{{"B"}}, std::nullopt}}, "B", ""},
        {"empty allow isolates", {{"A", List{Strings{}}, std::nullopt}}, "B", "area `A` is isolated (allow: [])"},
        {"deny holds the target", {{"A", std::nullopt, List{{"C"}}}}, "C", "area `A` denies `C`"},
        {"deny lacks the target", {{"A", std::nullopt, List{{"C"}}}}, "B", ""},
        {"empty deny", {{"A", std::nullopt, List{Strings{}}}}, "B", ""},
        {"allowed, then denied", {{"A", List{{"C"}}, List{{"C"}}}}, "C", "area `A` denies `C`"},
        {"allow rejects before deny", {{"A", List{{"B"}}, List{{"C"}}}}, "C", "area `A` may only depend on: B"},
        {"only the first rule for an area counts",
         {{"A", std::nullopt, std::nullopt}, {"A", List{Strings{}}, std::nullopt}},
         "B",
         ""},
        {"a rule binds the referencing side only", {{"B", List{Strings{}}, std::nullopt}}, "B", ""},
        {"names compare exactly", {{"a", List{Strings{}}, std::nullopt}}, "B", ""},
        {"a rule for an unknown area changes nothing", {{"Nowhere", List{Strings{}}, std::nullopt}}, "B", ""},
        {"a reference inside the area is never tested", {{"A", List{Strings{}}, std::nullopt}}, "A", ""},
    };
    for (const auto& c : cases) {
        // The graph is rebuilt for each case from fresh fixture projects, and their ids 1 and 2
        // are the keys that area_of uses.
        const auto g = graph::build_project_graph({make_project(1, "From", {"To"}), make_project(2, "To")}, false);
        const std::unordered_map<uint64_t, std::string> area_of = {{1, "A"}, {2, c.to_area}};
        const auto edges = edges_of(check_area_rules(g, area_of, c.rules));
        // An empty reason means no finding at all. Otherwise exactly one edge is expected,
        // carrying both project names, both areas and the reason.
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(edges.empty()) << c.name;
        } else {
            // ASSERT_EQ returns from the whole test, so a wrong count here also skips every later
            // case.
            ASSERT_EQ(edges.size(), 1u) << c.name;
            EXPECT_EQ(edges[0], (model::ForbiddenAreaEdge{"From", "A", "To", c.to_area, c.reason})) << c.name;
        }
    }
}

// Findings come sorted by the name of the referencing project, so Api (id 2) precedes Web (id 1),
// and each of Web's two references to Data yields its own edge. Core has no entry in area_of and
// gives no finding.
TEST(CheckAreaRules, SortedByProjectsWithParallelEdgesKept) {
    // Web (id 1) references Data twice and Core; Api (id 2) references Data; Core has no area.
    const auto g = graph::build_project_graph({make_project(1, "Web", {"Data", "Core", "Data"}), make_project(2, "Api", {"Data"}),
                                               make_project(3, "Data"), make_project(4, "Core")},
                                              false);
    const std::unordered_map<uint64_t, std::string> area_of = {{1, "front"}, {2, "front"}, {3, "back"}};
    const std::vector<AreaRule> rules = {{"front", std::nullopt, List{{"back"}}}};
    const auto edges = edges_of(check_area_rules(g, area_of, rules));
    Strings got;
    for (const auto& e : edges) got.push_back(e.from_project + "->" + e.to_project);
    EXPECT_EQ(got, (Strings{"Api->Data", "Web->Data", "Web->Data"}));
}

// check_findings merges the graph's cycles, the area-rule edges and the redirects passed in into
// one Findings. x is isolated, so A->B is forbidden, while y has no rule, so B->A is not.
TEST(CheckFindings, JoinsEveryProducerIntoTheBuckets) {
    // A cycle from the graph, a forbidden edge from the rules, and a redirect handed in.
    const auto g = graph::build_project_graph({make_project(1, "A", {"B"}), make_project(2, "B", {"A"})}, false);
    const std::unordered_map<uint64_t, std::string> area_of = {{1, "x"}, {2, "y"}};
    const std::vector<AreaRule> rules = {{"x", List{Strings{}}, std::nullopt}};
    const model::DuplicateRedirect redirect{"app.config", "Lib", {"1.0.0.0", "2.0.0.0"}};
    const Findings findings = check_findings(g, area_of, rules, {redirect});
    EXPECT_EQ(findings.cycles.size(), 1u);
    EXPECT_EQ(findings.forbidden_area_edges,
              (std::vector<model::ForbiddenAreaEdge>{{"A", "x", "B", "y", "area `x` is isolated (allow: [])"}}));
    EXPECT_EQ(findings.duplicate_binding_redirects, std::vector<model::DuplicateRedirect>{redirect});
    // A graph with no projects, and no areas, rules or redirects, gives empty buckets.
    EXPECT_TRUE(check_findings(graph::build_project_graph({}, false), {}, {}, {}).is_empty());
}

}  // namespace
}  // namespace ombrix::analysis

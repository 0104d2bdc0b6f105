// The tips builder on hand-made atlases: the name rule, merge and cluster candidates, their
// confidence and order.

#include "atlas/tips.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::atlas {
namespace {

using Strings = std::vector<std::string>;
using documents::Confidence;

struct Spec {
    Spec(std::string id, Strings refs, std::optional<uint32_t> loc = std::nullopt, bool in_cycle = false,
         std::string name = "")
        : id(std::move(id)), refs(std::move(refs)), loc(loc), in_cycle(in_cycle), name(std::move(name)) {}
    std::string id;
    Strings refs;
    std::optional<uint32_t> loc;
    bool in_cycle;
    std::string name;  // the display id when empty
};

// An atlas in the given (atlas) order; each fan-in counts the listings of the project.
Atlas atlas_of(const std::vector<Spec>& specs) {
    Atlas atlas;
    for (const auto& s : specs) {
        AtlasProject p;
        p.id = s.id;
        p.name = s.name.empty() ? s.id : s.name;
        p.project_refs = s.refs;
        p.in_cycle = s.in_cycle;
        if (s.loc) p.weight = model::Totals{1, *s.loc, 1, 1};
        atlas.projects.push_back(std::move(p));
    }
    for (auto& p : atlas.projects) {
        for (const auto& other : atlas.projects) {
            for (const auto& r : other.project_refs) p.fan_in += r == p.id ? 1 : 0;
        }
    }
    return atlas;
}

Strings merged(const documents::Tips& tips) {
    Strings out;
    for (const auto& m : tips.merge_candidates) out.push_back(m.project + ">" + m.into);
    return out;
}

TEST(TestOrInstallerName, PiecesEndingWithAListedWord) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Shop.Tests", true},          {"Shop.IntegrationTests", true}, {"Shop.Latest", true},
        {"Contest.Api", true},         {"Testing.Tools", true},         {"Setup.Installer", true},
        {"SHOP.TEST", true},           {"Shop..Tests", true},           {"Shop.Tests.", true},
        {"Shop.TestData", false},      {"Shop.Tester", false},          {"Shop.Tests#2", false},
        {"Shop.Core", false},          {"", false},                     {"...", false},
        {"Shop.T\xC3\x89ST", false},  // only ASCII capitals are lowered
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_test_or_installer_name(name), expected) << name;
}

TEST(Tips, MergeCandidateIsASingleConsumerProject) {
    const auto tips = compute_tips(atlas_of({
        {"Web", {"Data", "Core"}},
        {"Worker", {"Core"}},
        {"Data", {}, 68},
        {"Core", {}, 10},  // two consumers
        {"Zeta", {}},      // none
    }));
    ASSERT_EQ(tips.merge_candidates.size(), 1u);
    const auto& m = tips.merge_candidates[0];
    EXPECT_EQ(m, (documents::MergeCandidate{"Data", "Web", "single consumer", Confidence::high, 68u}));
}

TEST(Tips, MergeRulesLeaveOutCyclesTestsAndTestConsumers) {
    const auto tips = compute_tips(atlas_of({
        {"A", {"B"}, std::nullopt, true},
        {"B", {"A"}, std::nullopt, true},                 // in a cycle
        {"Shop.Core.Tests", {"Model"}},                   // Model's only consumer is a test
        {"Model", {}},
        {"App", {"Shop.Tests#2", "Shop.Tests"}},
        {"Shop.Tests", {}, 5, false, "Shop.Tests"},       // a test project is never merged
        {"Shop.Tests#2", {"Lib"}, 7, false, "Shop.Tests"},  // its display id is no test name
        {"Lib", {}},
    }));
    // Shop.Tests#2 is named as a test by its full name, so it is not merged itself, but Lib may be
    // merged into it: the consumer is tested by its display id. Without a weight there is no loc.
    EXPECT_EQ(merged(tips), (Strings{"Lib>Shop.Tests#2"}));
    EXPECT_FALSE(tips.merge_candidates[0].loc.has_value());
}

TEST(Tips, MergeCandidatesSortedByProjectIntoTheEarliestConsumer) {
    const auto tips = compute_tips(atlas_of({
        {"Api", {"b", "Zeta"}},
        {"Host", {"a"}},
        {"a", {}},
        {"b", {}},
        {"Zeta", {}},
    }));
    EXPECT_EQ(merged(tips), (Strings{"Zeta>Api", "a>Host", "b>Api"}));
}

TEST(Tips, ClustersShareExactlyTheSameConsumers) {
    const auto tips = compute_tips(atlas_of({
        {"Web", {"Pay", "Ship", "Tax", "Pay"}},
        {"Worker", {"Pay", "Ship", "Tax", "Mail"}},
        {"Web.Tests", {"Log", "Trace"}},
        {"Mail", {}, 1},
        {"Pay", {}, 100},
        {"Ship", {}, 20},
        {"Tax", {}},
        {"Log", {}, 3},
        {"Trace", {}, 4},
        {"Shop.Tests", {}, 5},
    }));
    ASSERT_EQ(tips.cluster_candidates.size(), 2u);
    // Web lists Pay twice but is named once; Tax without a weight adds nothing.
    EXPECT_EQ(tips.cluster_candidates[0],
              (documents::ClusterCandidate{{"Pay", "Ship", "Tax"}, {"Web", "Worker"}, 120, Confidence::high}));
    // Consumers that are test projects still count, and fan-in is not consulted.
    EXPECT_EQ(tips.cluster_candidates[1],
              (documents::ClusterCandidate{{"Log", "Trace"}, {"Web.Tests"}, 7, Confidence::medium}));
    // Mail's set differs by one consumer: no cluster of one. Log and Trace are not merged into
    // their only consumer, a test project.
    EXPECT_EQ(merged(tips), (Strings{"Mail>Worker"}));
}

TEST(Tips, ClustersLeaveOutCyclesAndTestProjects) {
    const auto tips = compute_tips(atlas_of({
        {"Web", {"A", "B", "C.Tests", "D"}},
        {"A", {}, std::nullopt, true},
        {"B", {}},
        {"C.Tests", {}},
        {"D", {}},
    }));
    ASSERT_EQ(tips.cluster_candidates.size(), 1u);
    EXPECT_EQ(tips.cluster_candidates[0].projects, (Strings{"B", "D"}));
}

TEST(Tips, ClusterOrderAndSaturatedLines) {
    const auto tips = compute_tips(atlas_of({
        {"One", {"p", "q"}},
        {"Two", {"r", "s"}},
        {"Three", {"t", "u", "v"}},
        {"Four", {"w", "x"}},
        {"p", {}, 4294967295u},
        {"q", {}, 1},
        {"r", {}, 2},
        {"s", {}, 2},
        {"t", {}, 900},
        {"u", {}, 900},
        {"v", {}, 900},
        {"w", {}, 1},
        {"x", {}, 3},
    }));
    Strings firsts;
    for (const auto& c : tips.cluster_candidates) firsts.push_back(c.projects.front());
    // Three projects first; then smaller total_loc; equal totals by first project.
    EXPECT_EQ(firsts, (Strings{"t", "r", "w", "p"}));
    EXPECT_EQ(tips.cluster_candidates.back().total_loc, 4294967295u);
}

TEST(Tips, NoReferencesNoSuggestions) {
    EXPECT_EQ(compute_tips(Atlas{}), documents::Tips{});
    EXPECT_EQ(compute_tips(atlas_of({{"A", {}}, {"B", {}}})), documents::Tips{});
}

}  // namespace
}  // namespace ombrix::atlas

// Choosing one project by free text, and gathering its neighbourhood, on hand-made atlases.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "atlas/focus.hpp"

namespace ombrix::atlas {
namespace {

using Strings = std::vector<std::string>;
using Edges = std::vector<std::pair<std::string, std::string>>;

// An atlas of projects given as (display id, name), already in atlas order.
Atlas atlas_of(const std::vector<std::pair<std::string, std::string>>& projects) {
    Atlas atlas;
    for (const auto& [id, name] : projects) {
        AtlasProject p;
        p.id = id;
        p.name = name;
        atlas.projects.push_back(std::move(p));
    }
    return atlas;
}

// Projects whose display id is their name.
Atlas atlas_named(const Strings& names) {
    std::vector<std::pair<std::string, std::string>> projects;
    for (const auto& n : names) projects.emplace_back(n, n);
    return atlas_of(projects);
}

// The chosen id, or the error's text behind "error: ".
std::string outcome(const Atlas& atlas, const std::string& query) {
    auto r = resolve_project_query(atlas, query);
    if (r) return *r;
    EXPECT_EQ(r.error().kind(), Error::Kind::selection) << query;
    return "error: " + r.error().message();
}

std::string candidates(const Strings& names) {
    std::string text = "error: ambiguous project query, candidates:\n";
    for (const auto& n : names) text += "  " + n + "\n";
    return text;
}

Strings numbered(const std::string& pattern, int count) {
    Strings out;
    for (int i = 0; i < count; ++i) out.push_back(fmt::format(fmt::runtime(pattern), fmt::format("{:02}", i)));
    return out;
}

TEST(ResolveProjectQuery, Stages) {
    struct Case {
        Strings names;
        std::string query;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The exact stage wins before the suffix stage sees Shop.Web.
        {{"Shop.Web", "Web"}, "web", "Web"},
        {{"Shop.Web", "Web"}, "SHOP.WEB", "Shop.Web"},
        // Only Shop.Api ends with the query, though both contain it.
        {{"Shop.Api", "Shop.Api.Tests"}, "api", "Shop.Api"},
        // Two suffix matches are ambiguous; the name that only contains the query is not listed.
        {{"A.Data", "B.Data", "DataTools"}, "data", candidates({"A.Data", "B.Data"})},
        // No suffix match: the substring stage decides.
        {{"Billing.Core", "Shop.Web"}, "ling", "Billing.Core"},
        {{"Billing.Core", "Shop.Core"}, "o", candidates({"Billing.Core", "Shop.Core"})},
        {{"Billing.Core", "Shop.Web"}, "nothing", "error: no project matched"},
        {{}, "anything", "error: no project matched"},
        // Full Unicode lower case: final sigma, and capitals beyond ASCII.
        {{"Shop.ΟΔΟΣ", "Other"}, "οδος", "Shop.ΟΔΟΣ"},
        {{"Ärger.Core", "Other"}, "ÄRGER", "Ärger.Core"},
        // The empty query ends every name.
        {{"Only"}, "", "Only"},
        {{"B", "A"}, "", candidates({"B", "A"})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(atlas_named(c.names), c.query), c.expected) << c.query;
    }
}

TEST(ResolveProjectQuery, CandidateLimits) {
    // 20 names containing the query are listed; 21 are counted.
    const Strings twenty = numbered("Lib{}.Xmod", 20);
    EXPECT_EQ(outcome(atlas_named(twenty), "xmo"), candidates(twenty));
    EXPECT_EQ(outcome(atlas_named(numbered("Lib{}.Xmod", 21)), "xmo"),
              "error: 21 projects matched; refine the query");
    // The same limit in the suffix stage.
    EXPECT_EQ(outcome(atlas_named(twenty), "xmod"), candidates(twenty));

    // 25 names end with the query: the substring stage counts those and 3 more that contain it.
    Strings names = numbered("P{}.Tests", 25);
    for (const auto& n : {"TestsRunner", "My.Tests.Helpers", "UnitTestsKit"}) names.push_back(n);
    EXPECT_EQ(outcome(atlas_named(names), "tests"), "error: 28 projects matched; refine the query");

    // The exact stage lists its matches however many.
    const Strings cores(22, "Core");
    EXPECT_EQ(outcome(atlas_named(cores), "core"), candidates(cores));

    // An empty query over more than 20 projects counts them all.
    EXPECT_EQ(outcome(atlas_named(numbered("N{}", 21)), ""), "error: 21 projects matched; refine the query");
}

TEST(ResolveProjectQuery, DisplayIdWithHash) {
    const Atlas atlas = atlas_of({{"Core", "Core"}, {"Core#2", "Core"}, {"C#Tools", "C#Tools"}, {"Web", "Web"}});
    struct Case {
        std::string query;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Core#2", "Core#2"},
        // Names are still matched by name: Core is also a display id, yet stays ambiguous.
        {"Core", candidates({"Core", "Core"})},
        {"core", candidates({"Core", "Core"})},
        // The id comparison is case-sensitive; the name stages find nothing either.
        {"core#2", "error: no project matched"},
        {"Core#3", "error: no project matched"},
        // A "#" that belongs to a name.
        {"c#tools", "C#Tools"},
        {"C#Tools", "C#Tools"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(atlas, c.query), c.expected) << c.query;
}

// Projects (id = name) with their references and layers, in atlas order.
struct P {
    std::string name;
    Strings refs;
    uint32_t layer = 0;
};
Atlas graph_atlas(const std::vector<P>& projects) {
    Atlas atlas;
    for (const auto& p : projects) {
        AtlasProject a;
        a.id = p.name;
        a.name = p.name;
        a.project_refs = p.refs;
        a.layer = p.layer;
        atlas.projects.push_back(std::move(a));
    }
    return atlas;
}

Strings node_ids(const FocusView& view) {
    Strings out;
    for (const AtlasProject* p : view.nodes) out.push_back(p->id);
    return out;
}

TEST(FocusNeighbourhood, Walks) {
    // P -> Q -> R -> S
    const Atlas chain = graph_atlas({{"P", {"Q"}, 3}, {"Q", {"R"}, 2}, {"R", {"S"}, 1}, {"S", {}, 0}});
    // P <-> Q, R -> Q
    const Atlas cycle = graph_atlas({{"P", {"Q"}, 0}, {"Q", {"P"}, 0}, {"R", {"Q"}, 1}});
    // X and Y depend on F, X also on Y; F references itself.
    const Atlas fan = graph_atlas({{"F", {"F"}, 0}, {"X", {"F", "Y"}, 2}, {"Y", {"F"}, 1}, {"Z", {}, 0}});
    // A reference listed twice.
    const Atlas twice = graph_atlas({{"A", {"B", "B"}, 1}, {"B", {}, 0}});
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

    struct Case {
        const char* what;
        const Atlas& atlas;
        std::string focus;
        uint32_t up, down;
        Strings nodes;
        Edges edges;
    };
    const std::vector<Case> cases = {
        {"chain down 2", chain, "P", 0, 2, {"R", "Q", "P"}, {{"P", "Q"}, {"Q", "R"}}},
        {"chain middle", chain, "Q", 1, 1, {"R", "Q", "P"}, {{"P", "Q"}, {"Q", "R"}}},
        {"chain unbounded", chain, "S", kMax, kMax, {"S", "R", "Q", "P"}, {{"P", "Q"}, {"Q", "R"}, {"R", "S"}}},
        {"alone", chain, "Q", 0, 0, {"Q"}, {}},
        // Going down reaches Q first, so going up finds nothing new and R is not gathered.
        {"cycle shares visited", cycle, "P", 2, 1, {"P", "Q"}, {{"P", "Q"}, {"Q", "P"}}},
        {"cycle up only", cycle, "P", 2, 0, {"P", "Q", "R"}, {{"P", "Q"}, {"Q", "P"}, {"R", "Q"}}},
        // Every reference among the gathered projects, the self-reference included.
        {"dependents", fan, "F", 1, 1, {"F", "Y", "X"}, {{"F", "F"}, {"X", "F"}, {"X", "Y"}, {"Y", "F"}}},
        {"self only", fan, "F", 0, 0, {"F"}, {{"F", "F"}}},
        {"duplicate reference", twice, "A", 0, 1, {"B", "A"}, {{"A", "B"}, {"A", "B"}}},
        {"duplicate reference up", twice, "B", 1, 0, {"B", "A"}, {{"A", "B"}, {"A", "B"}}},
    };
    for (const auto& c : cases) {
        const FocusView view = focus_neighbourhood(c.atlas, c.focus, c.up, c.down);
        EXPECT_EQ(node_ids(view), c.nodes) << c.what;
        EXPECT_EQ(view.edges, c.edges) << c.what;
        EXPECT_EQ(view.focus, c.focus) << c.what;
        EXPECT_EQ(view.up, c.up) << c.what;
        EXPECT_EQ(view.down, c.down) << c.what;
    }
}

TEST(FocusNeighbourhood, NodeOrder) {
    // By layer, then name in byte order (capitals first, a prefix first), then display id.
    Atlas atlas;
    auto add = [&](std::string id, std::string name, uint32_t layer) {
        AtlasProject p;
        p.id = std::move(id);
        p.name = std::move(name);
        p.layer = layer;
        atlas.projects.push_back(std::move(p));
    };
    add("Core#3", "Core", 0);
    add("Core", "Core", 0);
    add("Core#2", "Core", 0);
    add("Core.Tests", "Core.Tests", 0);
    add("Zeta", "Zeta", 0);
    add("alpha", "alpha", 0);
    add("Aa", "Aa", 1);
    atlas.projects[6].project_refs = {"alpha", "Zeta", "Core.Tests", "Core#2", "Core#3", "Core"};
    const FocusView view = focus_neighbourhood(atlas, "Aa", 0, 1);
    EXPECT_EQ(node_ids(view), (Strings{"Core", "Core#2", "Core#3", "Core.Tests", "Zeta", "alpha", "Aa"}));
}

}  // namespace
}  // namespace ombrix::atlas

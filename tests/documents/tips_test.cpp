/*
 * Tests for render_tips and for the two sort functions. render_tips writes merge and cluster
 * candidates as YAML or as pretty or compact JSON. sort_merge_candidates and
 * sort_cluster_candidates order their lists, keeping ties in input order. An empty list leaves its
 * key out, and a merge candidate's loc is written only when present.
 */
#include "documents/tips.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ombrix::documents {
namespace {

Tips small_tips() {
    Tips t;
    // Merge fields are project, into, reason, confidence and an optional loc. A loc of 0 is
    // present, so it is still written.
    t.merge_candidates.push_back({"Shop.Data", "Shop.Api", "single consumer", Confidence::high, 0u});
    // An absent loc leaves the loc key out.
    t.merge_candidates.push_back({"Empty", "Shop.Api", "single consumer", Confidence::high, std::nullopt});
    // Cluster fields are projects, consumed_by, total_loc and confidence; the 32-bit maximum is
    // written in full.
    t.cluster_candidates.push_back({{"A", "B", "C"}, {"Web", "Worker"}, 4294967295u, Confidence::high});
    // The Confidence value 2 is written as low.
    t.cluster_candidates.push_back({{"D", "E"}, {"Web"}, 12, static_cast<Confidence>(2)});
    return t;
}

TEST(TipsWriter, Yaml) {
    for (bool compact : {false, true}) {
        // The same YAML is expected whether or not compact is set.
        EXPECT_EQ(render_tips(small_tips(), true, compact), R"(merge_candidates:
- project: Shop.Data
  into: Shop.Api
  reason: single consumer
  confidence: high
  loc: 0
- project: Empty
  into: Shop.Api
  reason: single consumer
  confidence: high
cluster_candidates:
- projects:
  - A
  - B
  - C
  consumed_by:
  - Web
  - Worker
  total_loc: 4294967295
  confidence: high
- projects:
  - D
  - E
  consumed_by:
  - Web
  total_loc: 12
  confidence: low
)");
    }
}

TEST(TipsWriter, PrettyAndCompactJson) {
    Tips t;
    t.merge_candidates.push_back({"Shop.Data", "Shop.Api", "single consumer", Confidence::high, 68u});
    t.cluster_candidates.push_back({{"D", "E"}, {"Web"}, 12, Confidence::medium});
    // Pretty JSON uses the same key order as YAML, with confidence written as its word.
    EXPECT_EQ(render_tips(t, false, false), R"({
  "merge_candidates": [
    {
      "project": "Shop.Data",
      "into": "Shop.Api",
      "reason": "single consumer",
      "confidence": "high",
      "loc": 68
    }
  ],
  "cluster_candidates": [
    {
      "projects": [
        "D",
        "E"
      ],
      "consumed_by": [
        "Web"
      ],
      "total_loc": 12,
      "confidence": "medium"
    }
  ]
})");
    EXPECT_EQ(render_tips(t, false, true),
              R"({"merge_candidates":[{"project":"Shop.Data","into":"Shop.Api","reason":"single consumer",)"
              R"("confidence":"high","loc":68}],"cluster_candidates":[{"projects":["D","E"],"consumed_by":["Web"],)"
              R"("total_loc":12,"confidence":"medium"}]})");
}

TEST(TipsWriter, EmptyListsLeaveTheirKeysOut) {
    // With both lists empty, no key is written, leaving an empty object in every style.
    EXPECT_EQ(render_tips(Tips{}, true, false), "{}\n");
    EXPECT_EQ(render_tips(Tips{}, false, false), "{}");
    EXPECT_EQ(render_tips(Tips{}, false, true), "{}");

    Tips clusters_only;
    clusters_only.cluster_candidates.push_back({{"D", "E"}, {"Web"}, 0, Confidence::medium});
    // rfind at position 0 checks that the text starts with the cluster key, so the empty merge
    // list wrote nothing before it.
    EXPECT_EQ(render_tips(clusters_only, false, true).rfind(R"({"cluster_candidates":)", 0), 0u);
}

TEST(TipsOrder, MergeCandidatesByProjectKeepingTies) {
    std::vector<MergeCandidate> list = {{"b", "first", "", Confidence::high, {}},
                                        {"Zeta", "", "", Confidence::high, {}},
                                        {"a", "", "", Confidence::high, {}},
                                        {"b", "second", "", Confidence::high, {}}};
    // Projects compare byte by byte, so "Zeta" sorts before "a", and the two "b" entries keep
    // their input order.
    sort_merge_candidates(list);
    std::vector<std::string> order;
    for (const auto& m : list) order.push_back(m.project + m.into);
    EXPECT_EQ(order, (std::vector<std::string>{"Zeta", "a", "bfirst", "bsecond"}));
}

TEST(TipsOrder, ClustersBySizeThenLinesThenFirstProject) {
    // The tag goes into consumed_by so the sorted order can be read back by tag.
    auto cluster = [](std::vector<std::string> projects, uint32_t loc, std::string tag) {
        return ClusterCandidate{std::move(projects), {std::move(tag)}, loc, Confidence::medium};
    };
    std::vector<ClusterCandidate> list = {
        cluster({"App.Web", "X"}, 5, "web"),
        cluster({"alpha", "b"}, 5, "alpha"),
        cluster({"P", "Q"}, 900, "big"),
        cluster({"Zeta", "z"}, 5, "zeta"),
        cluster({"K", "L", "M"}, 1000, "three"),
        cluster({"App.Core", "Y"}, 5, "core"),
        cluster({}, 5, "empty"),
        cluster({"App.Core", "Y"}, 5, "core-again"),
    };
    // Larger clusters come first, so the cluster with no projects ends last, after big. Among the
    // two-project clusters, 5 lines come before 900. App.Core precedes App.Web because 'C' is
    // below 'W'.
    sort_cluster_candidates(list);
    std::vector<std::string> order;
    for (const auto& c : list) order.push_back(c.consumed_by.front());
    // Three projects first whatever their lines; then by lines; then by first project, bytes
    // (upper case before lower case), equal keys in their earlier order.
    EXPECT_EQ(order, (std::vector<std::string>{"three", "core", "core-again", "web", "zeta", "alpha", "big", "empty"}));
}

}  // namespace
}  // namespace ombrix::documents

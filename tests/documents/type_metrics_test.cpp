/*
 * Tests for serialize_type_metrics_map, which fills a JSON object with one member per type name,
 * in map key order. Each member holds loc, members and complexity, plus the spans, methods, bases,
 * attributes and referenced_types lists when they are non-empty.
 */
#include "documents/type_metrics.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace ombrix::documents {
namespace {

using model::MethodMetrics;
using model::TypeMetrics;

std::string write(const std::map<std::string, model::TypeMetrics>& map) {
    // Starting with a stale member lets the expected output show that the function replaces what
    // the object held.
    nlohmann::ordered_json out = {{"stale", 1}};
    serialize_type_metrics_map(map, out);
    // dump(2) indents by two spaces, matching the expected text.
    return out.dump(2);
}

TEST(TypeMetricsJson, EmptyMapIsAnEmptyObject) { EXPECT_EQ(write({}), "{}"); }

TEST(TypeMetricsJson, WritesEveryTypeInNameOrderWithEmptyListsLeftOut) {
    model::TypeMetrics merged;  // a partial type from two files: spans and methods carry file indexes
    merged.loc = 40;
    merged.members = 5;
    merged.complexity = 4294967295u;
    merged.spans = {{0, 3, 20}, {2, 1, 23}};
    // Method text holds the name, line range, loc, complexity, the file id as f= when present, and
    // the attributes in brackets joined by ", ". The last two lists (Task, and repo/Save) are not
    // written.
    merged.methods = {
        {"Run", 5, 9, 5, 2, 0u, {"[HttpGet]", "[Authorize(\"x\")]"}, {"Task"}, {{"repo", "Save"}}},
        {"<anonymous>", 4, 4, 1, 0, 2u, {}, {}, {}},
    };
    merged.bases = {"Base", "IThing"};
    merged.attributes = {"[Serializable]"};
    merged.referenced_types = {"Task", "Widget"};
    merged.member_types = {{"_repo", "Repo"}};

    model::TypeMetrics single;  // one declaration: methods without a file index
    single.loc = 12;
    single.members = 1;
    single.complexity = 0;
    single.spans = {{1, 1, 12}};
    single.methods = {{"Go", 2, 11, 10, 3, std::nullopt, {"[Obsolete]"}, {}, {}}, {"Stop", 12, 12, 1, 0, std::nullopt, {}, {}, {}}};

    model::TypeMetrics bare;  // only the counts and no lists at all (member_types is never written)
    bare.loc = 1;
    bare.member_types = {{"x", "Int32"}};

    // Inserted out of order, the entries come back by key: Enum, Solo, Widget.
    const std::map<std::string, model::TypeMetrics> map = {{"Acme.Widget", merged}, {"Acme.Enum", bare}, {"Acme.Solo", single}};
    EXPECT_EQ(write(map), R"({
  "Acme.Enum": {
    "loc": 1,
    "members": 0,
    "complexity": 0
  },
  "Acme.Solo": {
    "loc": 12,
    "members": 1,
    "complexity": 0,
    "spans": [
      "f1:1-12"
    ],
    "methods": [
      "Go L2-11 loc=10 cx=3 [[Obsolete]]",
      "Stop L12-12 loc=1 cx=0"
    ]
  },
  "Acme.Widget": {
    "loc": 40,
    "members": 5,
    "complexity": 4294967295,
    "spans": [
      "f0:3-20",
      "f2:1-23"
    ],
    "methods": [
      "Run L5-9 loc=5 cx=2 f=0 [[HttpGet], [Authorize(\"x\")]]",
      "<anonymous> L4-4 loc=1 cx=0 f=2"
    ],
    "bases": [
      "Base",
      "IThing"
    ],
    "attributes": [
      "[Serializable]"
    ],
    "referenced_types": [
      "Task",
      "Widget"
    ]
  }
})");
}

TEST(TypeMetricsJson, KeysStayInByteOrderAmongManyTypes) {
    std::map<std::string, model::TypeMetrics> map;
    // Multiplying by 7 modulo 300 visits every index from 0 to 299 exactly once, since 7 and 300
    // share no factor. So the 300 keys N.T000 to N.T299 are inserted out of order, with loc set to
    // the step i.
    for (int i = 0; i < 300; ++i) map[fmt::format("N.T{:03}", (i * 7) % 300)].loc = static_cast<uint32_t>(i);
    nlohmann::ordered_json out;
    serialize_type_metrics_map(map, out);
    ASSERT_EQ(out.size(), 300u);
    auto it = map.begin();
    // Output members must follow the std::map's byte order, and each loc must match.
    for (const auto& [key, value] : out.items()) {
        EXPECT_EQ(key, it->first);
        EXPECT_EQ(value["loc"], it->second.loc);
        ++it;
    }
    // Members appended directly must still be found by lookup.
    EXPECT_EQ(out.at("N.T007")["loc"], map.at("N.T007").loc);
}

}  // namespace
}  // namespace ombrix::documents

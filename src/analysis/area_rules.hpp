#pragma once
// Hand-written rules on which areas may depend on which, and the check of the project references
// against them.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/project_graph.hpp"
#include "model/finding.hpp"

namespace ombrix::analysis {

// One rule of the rules spec file. An absent list sets no limit; an empty `allow` allows no other area.
struct AreaRule {
    std::string area;
    std::optional<std::vector<std::string>> allow;
    std::optional<std::vector<std::string>> deny;
    bool operator==(const AreaRule&) const = default;
};

// One `forbidden_area_edge` per project reference (edge order; parallel edges each count) between
// projects of two different areas that the first rule for the referencing project's area forbids:
//   `allow` present and empty       "area `{from}` is isolated (allow: [])"
//   `allow` lacks the target's area  "area `{from}` may only depend on: {allow joined by ", "}"
//   `deny` holds the target's area   "area `{from}` denies `{to}`"
// `allow` is tested before `deny`; later rules for the same area are never consulted; names compare
// exactly. Projects without an entry in `area_of` are passed over. Sorted by from_project, then
// to_project, stable.
std::vector<model::Finding> check_area_rules(const graph::ProjectGraph& graph,
                                             const std::unordered_map<uint64_t, std::string>& area_of,
                                             const std::vector<AreaRule>& rules);

}  // namespace ombrix::analysis

#pragma once
// What the atlas reads off the project graph for every project (fan-in, fan-out, cycle membership,
// layer), the composition roots, and the display ids that name projects inside the atlas.
// Only project-reference edges between two project nodes count.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "atlas/atlas.hpp"
#include "graph/project_graph.hpp"

namespace ombrix::atlas {

struct FanCounts {
    uint64_t in = 0;   // edges into the project (parallel edges each count)
    uint64_t out = 0;  // edges out of it
};

// Every project of the graph, by id.
std::unordered_map<uint64_t, FanCounts> fan_counts(const graph::ProjectGraph& graph);

// For every project of the graph, by id, the ids its references resolved to, in reference order
// (a reference listed twice gives the id twice).
std::unordered_map<uint64_t, std::vector<uint64_t>> resolved_refs(const graph::ProjectGraph& graph);

// The ids of every project of every cycle.
std::unordered_set<uint64_t> cycle_set(const std::vector<std::vector<uint64_t>>& cycles);

// Every project of the graph, by id: 0 when it references nothing outside its own strongly
// connected component, else one more than the highest layer it references; a cycle shares one layer.
std::unordered_map<uint64_t, uint32_t> project_layers(const graph::ProjectGraph& graph);

// fan_in 0, fan_out at least 3, and no dot-separated segment of the name ending (ASCII case
// ignored) with "test", "tests", "testing" or "installer".
bool is_composition_root(const std::string& name, uint64_t fan_in, uint64_t fan_out);

// The display ids of the records that are composition roots, in the records' order.
std::vector<std::string> composition_root_ids(const std::vector<AtlasProject>& projects);

// The dotted prefix ("Demo.Shop.") of two or three segments that at least half of `names` share,
// when at least six names are given and no name left whole equals another's shortened form.
// Among candidates of one depth with the highest count the smallest (byte order) is examined.
std::optional<std::string> common_name_prefix(const std::vector<std::string>& names);

// Every project of the graph, by id: its name without the common name prefix; projects whose
// short names are equal are ordered by project path and all but the first get "#2", "#3", ...,
// a number being skipped when another project's short name already is that text.
std::unordered_map<uint64_t, std::string> display_ids(const graph::ProjectGraph& graph);

// The display id of each of `ids`, in order.
std::vector<std::string> display_ids_of(const std::vector<uint64_t>& ids,
                                        const std::unordered_map<uint64_t, std::string>& table);

}  // namespace ombrix::atlas

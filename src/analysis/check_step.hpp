#pragma once
// The architecture findings of `atlas --check`, joined from their producers and filed by kind.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/area_rules.hpp"
#include "analysis/findings.hpp"
#include "graph/project_graph.hpp"
#include "model/finding.hpp"

namespace ombrix::analysis {

// Joins, in this order, compute_findings of the graph, check_area_rules with the project areas and
// `rules` (all of them, also those naming areas no project is in), and `binding_redirect_findings`,
// and files the list with bucket_findings. Never fails.
Findings check_findings(const graph::ProjectGraph& graph, const std::unordered_map<uint64_t, std::string>& area_of,
                        const std::vector<AreaRule>& rules, std::vector<model::Finding> binding_redirect_findings);

}  // namespace ombrix::analysis

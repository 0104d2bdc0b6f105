/*
 * Builds the findings for `--check` by concatenating the graph's dependency findings, the
 * area-rule findings and the given binding-redirect findings in that order, then filing them by
 * kind with bucket_findings.
 */
#include "analysis/check_step.hpp"

#include <iterator>
#include <utility>

#include "analysis/dependency_checks.hpp"

namespace ombrix::analysis {

Findings check_findings(const graph::ProjectGraph& graph, const std::unordered_map<uint64_t, std::string>& area_of,
                        const std::vector<AreaRule>& rules, std::vector<model::Finding> binding_redirect_findings) {
    std::vector<model::Finding> findings = compute_findings(graph);
    std::vector<model::Finding> forbidden = check_area_rules(graph, area_of, rules);
    // Moves let the area and redirect findings join the list without copies, since both source
    // vectors are owned here.
    findings.insert(findings.end(), std::make_move_iterator(forbidden.begin()), std::make_move_iterator(forbidden.end()));
    findings.insert(findings.end(), std::make_move_iterator(binding_redirect_findings.begin()),
                    std::make_move_iterator(binding_redirect_findings.end()));
    return bucket_findings(findings);
}

}  // namespace ombrix::analysis

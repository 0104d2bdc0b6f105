/*
 * Finds project references that cross into an area the referencing area's rule forbids, and
 * reports them as findings. check_area_rules walks every graph edge and keeps ProjectRef edges
 * between two project nodes whose areas are both known and differ. For each such edge it takes the
 * first rule naming the source area and asks forbids for a reason. Each reason becomes a
 * ForbiddenAreaEdge, and the list is stably sorted by project names before being turned into
 * Findings.
 */
#include "analysis/area_rules.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ombrix::analysis {

namespace {

// Linear, exact, case-sensitive membership test.
bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The reason the rule forbids an edge into `to`, or nothing when it allows it.
std::optional<std::string> forbids(const AreaRule& rule, const std::string& to) {
    // allow is tested before deny, and passing allow does not stop the deny test: with allow [X]
    // and deny [X], an edge into X is reported as "denies".
    if (rule.allow) {
        if (rule.allow->empty()) return fmt::format("area `{}` is isolated (allow: [])", rule.area);
        if (!holds(*rule.allow, to)) {
            return fmt::format("area `{}` may only depend on: {}", rule.area, fmt::join(*rule.allow, ", "));
        }
    }
    if (rule.deny && holds(*rule.deny, to)) return fmt::format("area `{}` denies `{}`", rule.area, to);
    return std::nullopt;
}

}  // namespace

std::vector<model::Finding> check_area_rules(const graph::ProjectGraph& g,
                                             const std::unordered_map<uint64_t, std::string>& area_of,
                                             const std::vector<AreaRule>& rules) {
    std::vector<model::ForbiddenAreaEdge> edges;
    // With no rules, no edge is scanned and the result is empty.
    if (!rules.empty()) {
        for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
            const auto& edge = g.graph.edge(e);
            if (edge.value != graph::EdgeKind::ProjectRef) continue;
            const auto& source = g.graph.node(edge.source);
            const auto& target = g.graph.node(edge.target);
            if (!source.is_project() || !target.is_project()) continue;
            const auto from_area = area_of.find(source.project_id);
            const auto to_area = area_of.find(target.project_id);
            if (from_area == area_of.end() || to_area == area_of.end()) continue;
            // References within one area are never checked.
            if (from_area->second == to_area->second) continue;
            // Only the first rule for the source area is used; later rules for the same area are
            // ignored.
            const auto rule = std::find_if(rules.begin(), rules.end(),
                                           [&](const AreaRule& r) { return r.area == from_area->second; });
            if (rule == rules.end()) continue;
            auto reason = forbids(*rule, to_area->second);
            if (!reason) continue;
            edges.push_back(model::ForbiddenAreaEdge{graph::project_name(g.projects, source.project_id),
                                                     from_area->second,
                                                     graph::project_name(g.projects, target.project_id),
                                                     to_area->second, std::move(*reason)});
        }
    }
    // The sort is stable, so parallel edges between the same two projects stay in edge order.
    std::stable_sort(edges.begin(), edges.end(), [](const model::ForbiddenAreaEdge& a, const model::ForbiddenAreaEdge& b) {
        if (a.from_project != b.from_project) return a.from_project < b.from_project;
        return a.to_project < b.to_project;
    });
    std::vector<model::Finding> out;
    out.reserve(edges.size());
    // Each ForbiddenAreaEdge is moved into one Finding.
    for (auto& edge : edges) out.push_back(std::move(edge));
    return out;
}

}  // namespace ombrix::analysis

/*
 * Files a flat list of findings into per-kind buckets and gives each finding a severity.
 * bucket_findings visits each variant with an overload set and appends it to its kind's bucket in
 * list order. Unused packages and undeclared usings are grouped by project name. Orphans and those
 * per-project lists then go through sort_unique, while the other buckets keep input order.
 * finding_severity maps each kind to Error, Warning or Info.
 */
#include "analysis/findings.hpp"

#include <algorithm>
#include <set>

#include "core/sort.hpp"

namespace ombrix::analysis {

namespace {

// Merges the lambdas given to it into one visitor with all their call operators.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Deduction guide so Overloaded{...} can be built from lambdas without naming their types.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// True only when all ten buckets tested here are empty.
bool Findings::is_empty() const {
    return cycles.empty() && orphan_projects.empty() && unresolved_project_refs.empty() &&
           version_conflicts.empty() && unused_package_refs.empty() && undeclared_usages.empty() &&
           forbidden_area_edges.empty() && binding_redirect_inverted.empty() &&
           binding_redirect_inconsistent.empty() && duplicate_binding_redirects.empty();
}

Findings bucket_findings(const std::vector<model::Finding>& findings) {
    Findings out;
    for (const auto& finding : findings) {
        // std::visit needs a matching lambda for each Finding alternative, so adding a kind
        // without one fails to compile.
        std::visit(Overloaded{
                       [&](const model::Cycle& f) { out.cycles.push_back(f.projects); },
                       [&](const model::OrphanProject& f) { out.orphan_projects.push_back(f.project); },
                       [&](const model::UnresolvedProjectRef& f) { out.unresolved_project_refs.push_back(f); },
                       [&](const model::VersionConflict& f) { out.version_conflicts.push_back(f); },
                       [&](const model::UnusedPackageRef& f) { out.unused_package_refs[f.project].push_back(f.package); },
                       [&](const model::UndeclaredUsage& f) {
                           out.undeclared_usages[f.project].push_back(f.namespace_name);
                       },
                       [&](const model::ForbiddenAreaEdge& f) { out.forbidden_area_edges.push_back(f); },
                       [&](const model::InvertedRedirect& f) { out.binding_redirect_inverted.push_back(f); },
                       [&](const model::InconsistentRedirect& f) { out.binding_redirect_inconsistent.push_back(f); },
                       [&](const model::DuplicateRedirect& f) { out.duplicate_binding_redirects.push_back(f); },
                   },
                   finding);
    }
    // Only these lists go through sort_unique; the other buckets keep the order of the input
    // findings.
    sort_unique(out.orphan_projects);
    for (auto& [project, packages] : out.unused_package_refs) sort_unique(packages);
    for (auto& [project, namespaces] : out.undeclared_usages) sort_unique(namespaces);
    return out;
}

model::Severity finding_severity(const model::Finding& finding) {
    using model::FindingKind;
    using model::Severity;
    switch (model::finding_kind(finding)) {
        case FindingKind::cycle:
        case FindingKind::version_conflict:
        case FindingKind::forbidden_area_edge:
        case FindingKind::binding_redirect_inverted:
            return Severity::Error;
        case FindingKind::orphan_project:
            return Severity::Info;
        case FindingKind::unresolved_project_ref:
        case FindingKind::unused_package_ref:
        case FindingKind::undeclared_usage:
        case FindingKind::binding_redirect_inconsistent:
            return Severity::Warning;
        case FindingKind::duplicate_binding_redirect: {
            // Error when the redirect's versions hold at least two distinct texts, Warning when
            // all are the same: {"1.0","1.0"} gives Warning, {"1.0","2.0"} gives Error.
            const auto& versions = std::get<model::DuplicateRedirect>(finding).versions;
            const std::set<std::string> distinct(versions.begin(), versions.end());
            return distinct.size() >= 2 ? Severity::Error : Severity::Warning;
        }
    }
    // Reached only for a kind value none of the cases names.
    return Severity::Warning;
}

}  // namespace ombrix::analysis

#pragma once
// The findings of one check run filed by kind into ten buckets, and the grade of each finding.

#include <map>
#include <string>
#include <vector>

#include "model/finding.hpp"

namespace ombrix::analysis {

// Ten buckets in written order. Texts ascend byte by byte (a proper prefix first, so Zeta before alpha).
struct Findings {
    std::vector<std::vector<std::string>> cycles;                       // input order
    std::vector<std::string> orphan_projects;                           // ascending, each once
    std::vector<model::UnresolvedProjectRef> unresolved_project_refs;   // input order
    std::vector<model::VersionConflict> version_conflicts;              // input order
    std::map<std::string, std::vector<std::string>> unused_package_refs;  // lists ascending, each once
    std::map<std::string, std::vector<std::string>> undeclared_usages;    // lists ascending, each once
    std::vector<model::ForbiddenAreaEdge> forbidden_area_edges;          // input order
    std::vector<model::InvertedRedirect> binding_redirect_inverted;      // input order
    std::vector<model::InconsistentRedirect> binding_redirect_inconsistent;  // input order
    std::vector<model::DuplicateRedirect> duplicate_binding_redirects;   // input order

    // True when every bucket is empty (no key at all in the two maps).
    bool is_empty() const;
    bool operator==(const Findings&) const = default;
};

// Files a copy of every finding into its bucket, in input order; then sorts the orphan names and
// each list of the two maps and drops repeats. Nothing else is sorted or merged: two equal cycles
// stay two entries.
Findings bucket_findings(const std::vector<model::Finding>& findings);

// Cycles, version conflicts, forbidden edges and inverted redirects are errors; orphans are infos;
// the rest are warnings, except a duplicate redirect whose versions hold two or more distinct texts
// (compared byte for byte), which is an error.
model::Severity finding_severity(const model::Finding& finding);

}  // namespace ombrix::analysis

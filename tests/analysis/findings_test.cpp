// Filing findings into buckets, and the grade of each kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/findings.hpp"

namespace ombrix::analysis {
namespace {

using namespace model;
using Strings = std::vector<std::string>;

// An empty input and a default-built Findings both report is_empty.
TEST(BucketFindings, NothingGivesEmptyBuckets) {
    EXPECT_TRUE(bucket_findings({}).is_empty());
    EXPECT_TRUE(Findings{}.is_empty());
}

// Cycles and forbidden edges keep input order, repeats included. Orphan names are sorted and
// deduplicated by exact text, so zeta, Zeta, zeta becomes Zeta then zeta. Unused packages and
// undeclared usings are grouped per project in a map whose name lists are sorted and deduplicated,
// so b's Serilog appears once, after Newtonsoft.Json.
TEST(BucketFindings, EachKindInItsBucketWithItsOrder) {
    const std::vector<Finding> input = {
        Cycle{{"B", "A"}},
        OrphanProject{"zeta"},
        UnusedPackageRef{"b", "Serilog"},
        Cycle{{"B", "A"}},
        OrphanProject{"Zeta"},
        UnresolvedProjectRef{"App", "../Gone/Gone.csproj"},
        UnusedPackageRef{"a", "Polly"},
        UnusedPackageRef{"b", "Newtonsoft.Json"},
        UnusedPackageRef{"b", "Serilog"},
        OrphanProject{"zeta"},
        UndeclaredUsage{"c", "System.Linq"},
        VersionConflict{"Serilog", {{"Api", "2.12.0"}, {"Worker", "3.1"}}},
        ForbiddenAreaEdge{"Web", "web", "Db", "data", "web may not use data"},
        ForbiddenAreaEdge{"Api", "api", "Db", "data", "api may not use data"},
        InvertedRedirect{"App/app.config", "Foo", "2.0.0.0", "1.0.0.0"},
        InconsistentRedirect{"Foo", {{"a/app.config", "1.0"}, {"b/web.config", "2.0"}}},
        DuplicateRedirect{"a/app.config", "Foo", {"1.0", "1.0"}},
    };
    const Findings f = bucket_findings(input);
    EXPECT_EQ(f.cycles, (std::vector<Strings>{{"B", "A"}, {"B", "A"}}));  // repeats stay
    EXPECT_EQ(f.orphan_projects, (Strings{"Zeta", "zeta"}));
    ASSERT_EQ(f.unresolved_project_refs.size(), 1u);
    EXPECT_EQ(f.unresolved_project_refs[0].target, "../Gone/Gone.csproj");
    ASSERT_EQ(f.version_conflicts.size(), 1u);
    EXPECT_EQ(f.unused_package_refs,
              (std::map<std::string, Strings>{{"a", {"Polly"}}, {"b", {"Newtonsoft.Json", "Serilog"}}}));
    EXPECT_EQ(f.undeclared_usages, (std::map<std::string, Strings>{{"c", {"System.Linq"}}}));
    ASSERT_EQ(f.forbidden_area_edges.size(), 2u);
    EXPECT_EQ(f.forbidden_area_edges[0].from_project, "Web");  // input order, not sorted
    EXPECT_EQ(f.binding_redirect_inverted.size(), 1u);
    EXPECT_EQ(f.binding_redirect_inconsistent.size(), 1u);
    EXPECT_EQ(f.duplicate_binding_redirects.size(), 1u);
    EXPECT_FALSE(f.is_empty());
}

// One item in any bucket is enough, even a duplicate redirect with an empty version list.
TEST(BucketFindings, OneBucketAloneMakesItNonEmpty) {
    EXPECT_FALSE(bucket_findings({UndeclaredUsage{"p", "N"}}).is_empty());
    EXPECT_FALSE(bucket_findings({DuplicateRedirect{"c", "A", {}}}).is_empty());
}

TEST(FindingSeverity, ByKind) {
    struct Case {
        Finding finding;
        Severity severity;
    };
    const std::vector<Case> cases = {
        {Cycle{{"A", "B"}}, Severity::Error},
        {OrphanProject{"A"}, Severity::Info},
        {UnresolvedProjectRef{"A", "x"}, Severity::Warning},
        {VersionConflict{"P", {}}, Severity::Error},
        {UnusedPackageRef{"A", "P"}, Severity::Warning},
        {UndeclaredUsage{"A", "N"}, Severity::Warning},
        {ForbiddenAreaEdge{"a", "b", "c", "d", "e"}, Severity::Error},
        {InvertedRedirect{"c", "A", "2.0", "1.0"}, Severity::Error},
        {InconsistentRedirect{"A", {}}, Severity::Warning},
        {DuplicateRedirect{"c", "A", {"2.0.0.0", "2.0.0.0"}}, Severity::Warning},
        {DuplicateRedirect{"c", "A", {"2.0.0.0", "3.0.0.0"}}, Severity::Error},
        {DuplicateRedirect{"c", "A", {"1.0.0.0", "1.0"}}, Severity::Error},  // texts, not versions
        {DuplicateRedirect{"c", "A", {}}, Severity::Warning},
    };
    for (const auto& c : cases) {
        // The kind name labels which case failed.
        EXPECT_EQ(finding_severity(c.finding), c.severity) << kind_text(finding_kind(c.finding));
    }
}

}  // namespace
}  // namespace ombrix::analysis

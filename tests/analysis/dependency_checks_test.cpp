// The dependency and package checks: each kind of finding, the package rules and what counts as a
// declared using.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/dependency_checks.hpp"
#include "support/project_fixture.hpp"

namespace ombrix::analysis {
namespace {

using Strings = std::vector<std::string>;
using testing::make_project;

// Version and private assets default to empty optionals, so package("X") is a reference with
// neither set.
model::PackageReference package(std::string name, std::optional<std::string> version = std::nullopt,
                                std::optional<std::string> private_assets = std::nullopt) {
    return model::PackageReference{std::move(name), std::move(version), std::move(private_assets)};
}

// Wraps build_project_graph with its second argument false, the setting every test in this file
// uses.
graph::ProjectGraph graph_of(std::vector<model::Project> projects) {
    return graph::build_project_graph(std::move(projects), false);
}

// The unused packages and undeclared usings of one project, in finding order, as "unused X" /
// "undeclared Y".
Strings package_findings(const model::Project& p) {
    // Only the two package-related kinds are kept, in compute_findings' own order; cycles,
    // orphans, unresolved references and version conflicts are dropped.
    Strings out;
    for (const auto& f : compute_findings(graph_of({p}))) {
        if (const auto* u = std::get_if<model::UnusedPackageRef>(&f)) out.push_back("unused " + u->package);
        if (const auto* u = std::get_if<model::UndeclaredUsage>(&f)) out.push_back("undeclared " + u->namespace_name);
    }
    return out;
}

// The table matches whole ids case-sensitively, so XUnit finds nothing though xunit does. A longer
// id such as xunit.assert or Serilog.Sinks.Console does not fall back to a shorter entry, and
// several ids, like xunit and xunit.core, can give the same namespace.
TEST(PackageNamespace, ExactIdsOfTheTableOnly) {
    EXPECT_EQ(package_namespace("xunit"), Strings{"Xunit"});
    EXPECT_EQ(package_namespace("xunit.core"), Strings{"Xunit"});
    EXPECT_EQ(package_namespace("NUnit3TestAdapter"), Strings{"NUnit.Framework"});
    EXPECT_EQ(package_namespace("MSTest.TestFramework"), Strings{"Microsoft.VisualStudio.TestTools.UnitTesting"});
    EXPECT_EQ(package_namespace("Serilog.AspNetCore"), Strings{"Serilog"});
    EXPECT_EQ(package_namespace("XUnit"), Strings{});
    EXPECT_EQ(package_namespace("xunit.assert"), Strings{});
    EXPECT_EQ(package_namespace("Serilog.Sinks.Console"), Strings{});
}

// A package provides its table namespace, or its own id when the table has none. A using is
// covered when it equals a provided namespace or lies below it past a dot, so Serilog.Events is
// covered but SerilogX.Events is not. Unused packages come before undeclared usings, and the
// usings keep their list order.
TEST(ComputeFindings, UnusedPackagesAndUndeclaredUsings) {
    struct Case {
        const char* name;
        std::vector<model::PackageReference> packages;
        Strings usings;
        Strings expected;
    };
    // A package is not reported unused when the project has no usings, when its private assets
    // equal all in any letter case, or when it is one of the listed test, analyser and polyfill
    // ids. StyleCop and Microsoft.CodeAnalysis names are exempt only when a dot follows, and a
    // mixed value like all;runtime exempts nothing. Framework roots such as System and Windows
    // cover a using only up to a dot boundary, so SystemX stays undeclared.
    const std::vector<Case> cases = {
        {"a namespace below the table's", {package("Serilog.AspNetCore")}, {"Serilog.Events"}, {}},
        {"a name that only begins like it",
         {package("Serilog.AspNetCore")},
         {"SerilogX.Events"},
         {"unused Serilog.AspNetCore", "undeclared SerilogX.Events"}},
        {"no usings: nothing is unused", {package("Serilog"), package("Polly")}, {}, {}},
        {"the id itself when the table has none", {package("Polly")}, {"Polly.Retry"}, {}},
        {"xunit gives Xunit", {package("xunit")}, {"Xunit.Abstractions"}, {}},
        {"XUnit is not a table id", {package("XUnit")}, {"Xunit"}, {"unused XUnit", "undeclared Xunit"}},
        {"private assets all, any case, still provides",
         {package("Serilog", std::nullopt, "All"), package("Polly", std::nullopt, "ALL")},
         {"Serilog"},
         {}},
        {"private assets that are not just all",
         {package("Polly", std::nullopt, "all;runtime")},
         {"System"},
         {"unused Polly"}},
        {"test tooling, analysers and polyfills are never unused",
         {package("coverlet.collector"), package("Microsoft.NET.Test.Sdk"), package("StyleCop.Analyzers"),
          package("Microsoft.CodeAnalysis.NetAnalyzers"), package("System.Memory"),
          package("System.Runtime.CompilerServices.Unsafe")},
         {"System"},
         {}},
        {"an exempt package still provides its id", {package("coverlet.collector")}, {"coverlet.collector"}, {}},
        {"the prefixes need their dot", {package("StyleCopX"), package("Microsoft.CodeAnalysis")}, {"System"},
         {"unused StyleCopX", "unused Microsoft.CodeAnalysis"}},
        {"framework roots",
         {},
         {"Internal.Runtime", "Microsoft.CSharp", "Microsoft.VisualBasic.FileIO", "Microsoft.Win32", "System",
          "System.Linq", "SystemX", "Windows.UI", "WindowsX"},
         {"undeclared SystemX", "undeclared WindowsX"}},
        {"usings in their list order",
         {package("Unused")},
         {"Zeta", "Alpha"},
         {"unused Unused", "undeclared Zeta", "undeclared Alpha"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh project with no references, so only its packages, the framework
        // roots and its own name can cover a using.
        model::Project p = make_project(1, "Shop.Core");
        p.package_refs = c.packages;
        p.usings = c.usings;
        EXPECT_EQ(package_findings(p), c.expected) << c.name;
    }
}

// A using is declared by the stem of any project reference, resolved or not, by the simple name of
// an assembly reference, by the project's own name, by the namespaces it declares, and by
// namespaces declared by the projects it references directly, but not through them. Each of these
// covers its own name and anything below it past a dot, but never a name above it, so Acme and
// Shop stay undeclared.
TEST(ComputeFindings, DeclaredSourcesOfAProject) {
    // Shop.Core references Shop.Data (a discovered project declaring Contoso.Data) and a missing
    // Shop.Gone; Shop.Data references Shop.Deep, which declares Contoso.Deep.
    model::Project core = make_project(1, "Shop.Core", {"Shop.Data", "Shop.Gone"});
    // The simple name is the text before the first comma with surrounding spaces dropped.
    // "Shop.Legacy , Version=1.0" gives Shop.Legacy, and " Acme.Tools " gives Acme.Tools.
    core.assembly_refs = {"Shop.Legacy , Version=1.0", "System.Web, Version=4.0.0.0, Culture=neutral", " Acme.Tools "};
    core.declared_namespaces = {"Acme.Models", "Shop.Core.Models"};
    model::Project data = make_project(2, "Shop.Data", {"Shop.Deep"});
    data.declared_namespaces = {"Contoso.Data", "Contoso.Data.Sql"};
    model::Project deep = make_project(3, "Shop.Deep");
    deep.declared_namespaces = {"Contoso.Deep"};

    struct Case {
        const char* using_ns;
        bool declared;
    };
    const std::vector<Case> cases = {
        {"Shop.Data", true},            // the stem of a project reference
        {"Shop.Data.Repositories", true},
        {"Shop.DataX", false},
        {"Shop.Gone.Models", true},     // a reference that names no project still has a stem
        {"Shop.Legacy", true},          // the simple name of an assembly reference
        {"Acme.Tools.Cli", true},
        {"Shop.Core", true},            // the project's own name, and below it
        {"Shop.Core.Models", true},
        {"Acme.Models.Dto", true},      // a namespace the project declares, and below it
        {"Acme", false},                // above a declared namespace is not declared
        {"Contoso.Data.Sql", true},     // declared by a directly referenced project
        {"Contoso.Deep", false},        // only by a project referenced through another
        {"Shop", false},
    };
    // All the cases go into one using list, so the expected undeclared names follow case order,
    // the same list-order rule the findings keep.
    Strings usings;
    for (const auto& c : cases) usings.push_back(c.using_ns);
    core.usings = usings;

    Strings expected;
    for (const auto& c : cases) {
        if (!c.declared) expected.push_back(std::string("undeclared ") + c.using_ns);
    }
    Strings got;
    for (const auto& f : compute_findings(graph_of({core, data, deep}))) {
        // Only Shop.Core's undeclared usings are compared, and any findings for the referenced
        // projects are ignored.
        if (const auto* u = std::get_if<model::UndeclaredUsage>(&f); u && u->project == "Shop.Core") {
            got.push_back("undeclared " + u->namespace_name);
        }
    }
    EXPECT_EQ(got, expected);
}

// Listing Microsoft.AspNetCore.App among the framework references covers usings under
// Microsoft.AspNetCore, Microsoft.Extensions, Microsoft.JSInterop and Microsoft.Net.Http.Headers.
// The dot rule still leaves Microsoft.AspNetCoreX undeclared, EntityFrameworkCore is not covered,
// and another framework name covers none of them.
TEST(ComputeFindings, TheAspNetCoreSharedFrameworkDeclaresItsNamespaces) {
    const Strings usings = {"Microsoft.AspNetCore.Mvc", "Microsoft.Extensions.Hosting", "Microsoft.JSInterop",
                            "Microsoft.Net.Http.Headers", "Microsoft.AspNetCoreX", "Microsoft.EntityFrameworkCore"};
    struct Case {
        const char* what;
        Strings framework_refs;
        Strings undeclared;
    };
    const std::vector<Case> cases = {
        {"no shared framework", {}, {"Microsoft.AspNetCore.Mvc", "Microsoft.Extensions.Hosting", "Microsoft.JSInterop",
                                     "Microsoft.Net.Http.Headers", "Microsoft.AspNetCoreX", "Microsoft.EntityFrameworkCore"}},
        {"Microsoft.AspNetCore.App", {"Microsoft.AspNetCore.App"}, {"Microsoft.AspNetCoreX", "Microsoft.EntityFrameworkCore"}},
        {"another framework", {"Microsoft.WindowsDesktop.App"},
         {"Microsoft.AspNetCore.Mvc", "Microsoft.Extensions.Hosting", "Microsoft.JSInterop", "Microsoft.Net.Http.Headers",
          "Microsoft.AspNetCoreX", "Microsoft.EntityFrameworkCore"}},
    };
    for (const auto& c : cases) {
        model::Project web = make_project(1, "Web");
        web.usings = usings;
        web.framework_refs = c.framework_refs;
        Strings got;
        for (const auto& f : compute_findings(graph_of({web}))) {
            if (const auto* u = std::get_if<model::UndeclaredUsage>(&f)) got.push_back(u->namespace_name);
        }
        EXPECT_EQ(got, c.undeclared) << c.what;
    }
}

// Both slash kinds separate folders, as the Windows-style path shows. A name with no dot, or whose
// only dot comes first as in .hidden, is kept whole. No finding means the using matched the stem.
TEST(ComputeFindings, ReferenceStems) {
    struct Case {
        const char* file;
        const char* using_ns;
    };
    // The stem is the file name less the part from its last dot.
    const std::vector<Case> cases = {
        {"/r/Shop.Data/Shop.Data.csproj", "Shop.Data"},
        {"/r/Tools/Tools", "Tools"},
        {"/r/Hidden/.hidden", ".hidden"},
        {"C:\\repo\\Win\\Win.Lib.csproj", "Win.Lib"},
    };
    for (const auto& c : cases) {
        model::Project p = make_project(1, "App");
        p.project_refs = {c.file};
        p.usings = {c.using_ns};
        EXPECT_EQ(package_findings(p), Strings{}) << c.file;
    }
}

// Conflicts group versioned references by package id across all projects, and a package conflicts
// only when its version texts are not all the same. Every versioned reference of a conflicting
// package, repeats included, appears in its pair list.
TEST(ComputeFindings, VersionConflicts) {
    model::Project a = make_project(1, "Web");
    a.package_refs = {package("Newtonsoft.Json", "13.0.1"), package("Serilog", "3.1"), package("Polly")};
    model::Project b = make_project(2, "Api");
    b.package_refs = {package("Newtonsoft.Json", "13.0.1.0"), package("Serilog", "3.1"), package("Polly", "8.0.0")};
    model::Project c = make_project(3, "Core");
    // Listed twice with the same version: the pair comes twice.
    c.package_refs = {package("Newtonsoft.Json", "12.0.3"), package("Newtonsoft.Json", "12.0.3")};

    std::vector<model::VersionConflict> conflicts;
    for (const auto& f : compute_findings(graph_of({a, b, c}))) {
        if (const auto* v = std::get_if<model::VersionConflict>(&f)) conflicts.push_back(*v);
    }
    // 13.0.1 and 13.0.1.0 are different texts; Serilog has one text; Polly without a version takes
    // no part. Pairs by project name, then version.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The ASSERT keeps conflicts[0] from being read when no conflict was found.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].package, "Newtonsoft.Json");
    EXPECT_EQ(conflicts[0].versions,
              (Pairs{{"Api", "13.0.1.0"}, {"Core", "12.0.3"}, {"Core", "12.0.3"}, {"Web", "13.0.1"}}));
}

// The project ids are given out of name order, so that the order of kinds is seen apart from the
// order of projects. Findings come grouped by kind: cycles, orphans, unresolved references, unused
// packages, undeclared usings and then version conflicts.
TEST(ComputeFindings, EveryKindInStepOrder) {
    // Alpha <-> Beta is a cycle, Beta references a missing project, Solo is an orphan, Beta has an
    // unused package and an undeclared using, and two projects disagree on a version.
    model::Project alpha = make_project(30, "Alpha", {"Beta"});
    alpha.package_refs = {package("Serilog", "3.0")};
    model::Project beta = make_project(20, "Beta", {"Alpha", "Missing"});
    beta.package_refs = {package("Serilog", "3.1"), package("Polly")};
    beta.usings = {"Serilog", "Unknown.Thing"};
    model::Project solo = make_project(10, "Solo");

    const auto findings = compute_findings(graph_of({alpha, beta, solo}));
    // There are exactly six findings. Alpha and Beta reference each other, so neither is an
    // orphan, and Alpha has no usings, so its Serilog is not reported unused.
    ASSERT_EQ(findings.size(), 6u);
    const auto& cycle = std::get<model::Cycle>(findings[0]);
    EXPECT_EQ(cycle.projects.size(), 2u);
    EXPECT_EQ(std::get<model::OrphanProject>(findings[1]), model::OrphanProject{"Solo"});
    // The unresolved target is the path the fixture built for the name Missing, not the bare name.
    EXPECT_EQ(std::get<model::UnresolvedProjectRef>(findings[2]),
              (model::UnresolvedProjectRef{"Beta", testing::fake_path("Missing")}));
    EXPECT_EQ(std::get<model::UnusedPackageRef>(findings[3]), (model::UnusedPackageRef{"Beta", "Polly"}));
    EXPECT_EQ(std::get<model::UndeclaredUsage>(findings[4]), (model::UndeclaredUsage{"Beta", "Unknown.Thing"}));
    // Serilog 3.0 against 3.1 is the only conflict, since Polly has no version on Beta.
    EXPECT_EQ(std::get<model::VersionConflict>(findings[5]).package, "Serilog");
}

// Per-project findings follow project id, so Z (id 3) comes before A (id 9), even though A is
// listed first and sorts first by name.
TEST(ComputeFindings, ProjectsInIdOrder) {
    model::Project late = make_project(9, "A");
    late.usings = {"Late"};
    model::Project early = make_project(3, "Z");
    early.usings = {"Early"};
    const auto findings = compute_findings(graph_of({late, early}));
    Strings order;
    for (const auto& f : findings) {
        if (const auto* u = std::get_if<model::UndeclaredUsage>(&f)) order.push_back(u->project);
    }
    EXPECT_EQ(order, (Strings{"Z", "A"}));
}

}  // namespace
}  // namespace ombrix::analysis

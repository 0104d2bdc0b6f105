/*
 * Computes the dependency findings of a project graph. compute_findings takes cycles, orphans and
 * unresolved references from the graph. It then runs package_findings per project: each package
 * reference is mapped to the namespaces it provides, packages no using touches are flagged, and
 * usings that no declared source covers are flagged. Version conflicts come last, from a map
 * filled over all package references beforehand. The name tables at the top feed never_unused,
 * provided_namespaces and declared_sources.
 */
#include "analysis/dependency_checks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "core/text.hpp"
#include "core/unicode.hpp"
#include "model/path_compare.hpp"

namespace ombrix::analysis {

namespace {

// Test and coverage tooling packages, matched exactly and case-sensitively, that are never
// reported as unused.
constexpr std::array<std::string_view, 10> kExemptPackages = {
    "JUnitTestLogger",    "ReportGenerator",     "coverlet.msbuild",     "NUnit3TestAdapter",
    "MSTest.TestAdapter", "coverlet.collector",  "NunitXml.TestLogger",  "xunit.runner.console",
    "Microsoft.NET.Test.Sdk", "xunit.runner.visualstudio",
};
// Any package id starting with one of these prefixes is exempt; "StyleCop.Analyzers" is exempt,
// while "StyleCop" alone is not, since it lacks the dot.
constexpr std::array<std::string_view, 2> kExemptPrefixes = {"StyleCop.", "Microsoft.CodeAnalysis."};
constexpr std::array<std::string_view, 8> kPolyfills = {
    "System.Memory",
    "System.Buffers",
    "System.ValueTuple",
    "System.Numerics.Vectors",
    "System.Reflection.Metadata",
    "System.Collections.Immutable",
    "System.Threading.Tasks.Extensions",
    "System.Runtime.CompilerServices.Unsafe",
};
// Namespace roots every project may use without a reference; "System.Linq" is covered by "System".
constexpr std::array<std::string_view, 6> kFrameworkRoots = {
    "System", "Microsoft.CSharp", "Microsoft.VisualBasic", "Microsoft.Win32", "Windows", "Internal",
};
// Package id to provided namespace, looked up by exact id; several ids may share a namespace, as
// "xunit" and "xunit.core" both give "Xunit".
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kPackageNamespaces = {{
    {"Moq", "Moq"},
    {"NUnit", "NUnit.Framework"},
    {"xunit", "Xunit"},
    {"Dapper", "Dapper"},
    {"Serilog", "Serilog"},
    {"MediatR", "MediatR"},
    {"AutoMapper", "AutoMapper"},
    {"xunit.core", "Xunit"},
    {"Newtonsoft.Json", "Newtonsoft.Json"},
    {"FluentValidation", "FluentValidation"},
    {"NUnit3TestAdapter", "NUnit.Framework"},
    {"Serilog.AspNetCore", "Serilog"},
    {"MSTest.TestFramework", "Microsoft.VisualStudio.TestTools.UnitTesting"},
    {"Microsoft.Extensions.Logging", "Microsoft.Extensions.Logging"},
    {"Microsoft.Extensions.Hosting", "Microsoft.Extensions.Hosting"},
    {"Microsoft.EntityFrameworkCore", "Microsoft.EntityFrameworkCore"},
    {"Microsoft.Extensions.Configuration", "Microsoft.Extensions.Configuration"},
    {"Microsoft.Extensions.DependencyInjection", "Microsoft.Extensions.DependencyInjection"},
}};

template <size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view id) {
    return std::find(table.begin(), table.end(), id) != table.end();
}

// PrivateAssets "all" is compared ignoring ASCII case, so "All" also exempts the package.
bool never_unused(const model::PackageReference& ref) {
    if (ref.private_assets && text::iequals_ascii(*ref.private_assets, "all")) return true;
    if (listed(kExemptPackages, ref.name) || listed(kPolyfills, ref.name)) return true;
    return std::any_of(kExemptPrefixes.begin(), kExemptPrefixes.end(),
                       [&](std::string_view prefix) { return ref.name.starts_with(prefix); });
}

// The namespaces a package reference provides: the table's, else its own id.
std::vector<std::string> provided_namespaces(const model::PackageReference& ref) {
    // Yields a single name: the table's namespace, or the package id itself when the table has
    // none.
    std::vector<std::string> namespaces = package_namespace(ref.name);
    if (namespaces.empty()) namespaces.push_back(ref.name);
    return namespaces;
}

// A using U is covered by N when U is N or begins with N followed by ".".
bool covers(std::string_view name, std::string_view using_ns) {
    // The character right after the prefix must be `.`, so "Foo" covers "Foo" and "Foo.Bar" but
    // not "FooBar".
    return using_ns.starts_with(name) && (using_ns.size() == name.size() || using_ns[name.size()] == '.');
}

// Names that cover a using when the using equals one of them or lies below it. Looked up by the
// using's dotted prefixes, so a project with many sources costs no more per using than a short one.
class Sources {
public:
    void add(std::string name) { names_.insert(std::move(name)); }
    // Probes each prefix ending just before a dot, then the whole using: "A.B.C" probes "A", "A.B"
    // and "A.B.C", so each probe is one set lookup however many names are held.
    bool cover(std::string_view using_ns) const {
        for (size_t dot = using_ns.find('.'); dot != std::string_view::npos; dot = using_ns.find('.', dot + 1)) {
            if (names_.count(using_ns.substr(0, dot)) != 0) return true;
        }
        return names_.count(using_ns) != 0;
    }

private:
    // The transparent comparator lets count take a string_view without building a std::string.
    std::set<std::string, std::less<>> names_;
};

// The file stem of a referenced project file: its last path component less the part from its last
// "." on; a name without ".", one whose only "." leads, and ".." stay whole.
std::optional<std::string> reference_stem(const std::filesystem::path& ref) {
    // Without any path component there is no stem and nothing is added; otherwise
    // "Shop.Core.csproj" gives "Shop.Core", while ".gitignore" and "Makefile" stay whole.
    const auto components = model::path_components(ref.native());
    if (components.empty()) return std::nullopt;
    std::string_view name = components.back();
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && name != "..") name = name.substr(0, dot);
    // A stem that is not valid UTF-8 is dropped instead of being added as a source.
    if (!unicode::is_valid_utf8(name)) return std::nullopt;
    return std::string(name);
}

// "Shop.Legacy , Version=1.0" names the assembly Shop.Legacy.
std::string assembly_simple_name(std::string_view reference) {
    // Takes the text before the first comma, trimmed; without a comma the whole trimmed reference
    // is the name.
    return std::string(unicode::trim(reference.substr(0, reference.find(','))));
}

// The ids of the projects that `id` references directly.
std::vector<uint64_t> referenced_projects(const graph::ProjectGraph& g, uint64_t id) {
    std::vector<uint64_t> out;
    // An id with no project node yields no references.
    const auto node = g.project_nodes.find(id);
    if (node == g.project_nodes.end()) return out;
    g.graph.for_each_out_edge(node->second, [&](uint32_t e) {
        const auto& edge = g.graph.edge(e);
        const auto& target = g.graph.node(edge.target);
        // Only ProjectRef edges that end at a project node count.
        if (edge.value == graph::EdgeKind::ProjectRef && target.is_project()) out.push_back(target.project_id);
    });
    return out;
}

// The namespace roots a shared framework brings without any package to declare: a web project
// uses Microsoft.AspNetCore.* and Microsoft.Extensions.* through the framework alone.
constexpr std::array<std::string_view, 4> kAspNetCoreRoots = {
    "Microsoft.AspNetCore", "Microsoft.Extensions", "Microsoft.Net.Http.Headers", "Microsoft.JSInterop",
};

Sources declared_sources(const graph::ProjectGraph& g, const model::Project& p,
                         const std::vector<std::vector<std::string>>& package_namespaces) {
    Sources sources;
    for (auto root : kFrameworkRoots) sources.add(std::string(root));
    for (const auto& framework : p.framework_refs) {
        // Only a "Microsoft.AspNetCore.App" framework reference adds the ASP.NET Core roots;
        // repeated additions are harmless, since the set ignores duplicates.
        if (framework != "Microsoft.AspNetCore.App") continue;
        for (auto root : kAspNetCoreRoots) sources.add(std::string(root));
    }
    for (const auto& ref : p.project_refs) {
        if (auto stem = reference_stem(ref)) sources.add(std::move(*stem));
    }
    for (const auto& ref : p.assembly_refs) sources.add(assembly_simple_name(ref));
    // Namespaces of every package reference count, including the exempt packages.
    for (const auto& namespaces : package_namespaces) {
        for (const auto& ns : namespaces) sources.add(ns);
    }
    // The project's own code: what it declares and what its name stands for.
    sources.add(p.name);
    for (const auto& ns : p.declared_namespaces) sources.add(ns);
    // What a directly referenced project declares is declared by that reference.
    for (uint64_t target : referenced_projects(g, p.id)) {
        const auto it = g.projects.find(target);
        if (it == g.projects.end()) continue;
        for (const auto& ns : it->second.declared_namespaces) sources.add(ns);
    }
    return sources;
}

void package_findings(const graph::ProjectGraph& g, const model::Project& p, std::vector<model::Finding>& out) {
    std::vector<std::vector<std::string>> package_namespaces;
    package_namespaces.reserve(p.package_refs.size());
    for (const auto& ref : p.package_refs) package_namespaces.push_back(provided_namespaces(ref));

    // A project with no usings gives no evidence of use, so none of its packages is reported
    // unused.
    if (!p.usings.empty()) {
        for (size_t i = 0; i < p.package_refs.size(); ++i) {
            const auto& ref = p.package_refs[i];
            if (never_unused(ref)) continue;
            // A package is used when any using is covered by any namespace it provides.
            const bool used = std::any_of(p.usings.begin(), p.usings.end(), [&](const std::string& u) {
                return std::any_of(package_namespaces[i].begin(), package_namespaces[i].end(),
                                   [&](const std::string& ns) { return covers(ns, u); });
            });
            if (!used) out.push_back(model::UnusedPackageRef{p.name, ref.name});
        }
    }

    // The namespace lists computed above are reused, so packages count as sources with the same
    // names used for the unused check.
    const Sources sources = declared_sources(g, p, package_namespaces);
    for (const auto& u : p.usings) {
        if (!sources.cover(u)) out.push_back(model::UndeclaredUsage{p.name, u});
    }
}

std::vector<std::string> names_of(const graph::ProjectGraph& g, const std::vector<uint64_t>& ids) {
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (uint64_t id : ids) names.push_back(graph::project_name(g.projects, id));
    return names;
}

}  // namespace

// Linear scan over the table; the first exact id match wins.
std::vector<std::string> package_namespace(std::string_view package_id) {
    for (const auto& [id, ns] : kPackageNamespaces) {
        if (id == package_id) return {std::string(ns)};
    }
    return {};
}

std::vector<model::Finding> compute_findings(const graph::ProjectGraph& g) {
    std::vector<model::Finding> out;
    for (const auto& cycle : graph::find_cycles(g)) out.push_back(model::Cycle{names_of(g, cycle)});
    for (uint64_t id : graph::find_orphans(g)) out.push_back(model::OrphanProject{graph::project_name(g.projects, id)});
    for (const auto& u : g.unresolved) {
        out.push_back(model::UnresolvedProjectRef{graph::project_name(g.projects, u.from), u.target});
    }

    // Package id -> version text -> referencing project ids, in the order met.
    std::map<std::string, std::map<std::string, std::vector<uint64_t>>> versions;
    for (const auto& [id, p] : g.projects) {
        for (const auto& ref : p.package_refs) {
            // References without a version are left out of conflict detection.
            if (ref.version) versions[ref.name][*ref.version].push_back(id);
        }
    }

    for (const auto& [id, p] : g.projects) package_findings(g, p, out);

    for (const auto& [package, by_version] : versions) {
        // A single version text is no conflict; texts compare as strings, so "1.0" and "1.0.0" do
        // conflict.
        if (by_version.size() < 2) continue;
        model::VersionConflict conflict{package, {}};
        for (const auto& [version, ids] : by_version) {
            for (uint64_t id : ids) conflict.versions.emplace_back(graph::project_name(g.projects, id), version);
        }
        // Pairs sort by project name, then version; equal pairs come from a project listing the
        // same package and version more than once.
        std::stable_sort(conflict.versions.begin(), conflict.versions.end());
        out.push_back(std::move(conflict));
    }
    return out;
}

}  // namespace ombrix::analysis

#pragma once
// The dependency and package checks of `atlas --check`: reference cycles, orphan projects,
// unresolved project references, unused package references, undeclared usings and package version
// conflicts, all read from the project graph and the scanned project records it holds.

#include <string>
#include <string_view>
#include <vector>

#include "graph/project_graph.hpp"
#include "model/finding.hpp"

namespace ombrix::analysis {

// The namespace a well-known package provides ("xunit" gives "Xunit", "NUnit" gives
// "NUnit.Framework", ...): one entry for the eighteen packages of the table, compared exactly (no
// case folding, no prefix); empty for every other id.
std::vector<std::string> package_namespace(std::string_view package_id);

// The findings of the graph, in this order: one `cycle` per cycle of find_cycles; one
// `orphan_project` per orphan; one `unresolved_project_ref` per unresolved reference; then per
// project in ascending id order its `unused_package_ref` findings (only for a project with at least
// one using) followed by its `undeclared_usage` findings; then one `version_conflict` per package
// id (ascending) referenced with two or more version texts, its pairs sorted by project, then version.
//
// A package reference is used when a using equals, or lies below ("N." + more), a namespace it
// provides (package_namespace, else its id). Never unused: PrivateAssets "all" (any ASCII case),
// the test and analyser tooling packages and the polyfill packages.
//
// A using is declared when it equals or lies below one of: the framework roots (System,
// Microsoft.CSharp, Microsoft.VisualBasic, Microsoft.Win32, Windows, Internal); the file stem of a
// project reference; the simple name of an assembly reference; a namespace of a package reference;
// the project's own name and the namespaces it declares; the namespaces declared by the projects it
// references directly. Projects are named by `name`, "<unknown>" for an id without a record.
std::vector<model::Finding> compute_findings(const graph::ProjectGraph& graph);

}  // namespace ombrix::analysis

#pragma once
// The three checks of binding redirects: inverted redirects, one assembly redirected to different
// versions across files, and one assembly redirected more than once in a file.
//
// An assembly is the pair (name, public key token) compared exactly: letter case counts, and an
// absent token equals only another absent token. Assemblies are taken by name, then token (absent
// first), byte by byte.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "binding_redirects/config.hpp"
#include "graph/project_graph.hpp"
#include "model/finding.hpp"

namespace ombrix::binding_redirects {

// Every redirect whose newVersion lies below the top of its oldVersion range, in list order.
// Passed over: a redirect whose top or newVersion is no version, and one whose top is
// 65535.65535.65535.65535 (the "every version" range). The low end is not read.
std::vector<model::Finding> find_inverted_redirects(const std::vector<BindingRedirect>& redirects);

// Per assembly with two or more distinct newVersion texts (compared as written, not as versions):
// one finding with a (config file, newVersion) pair per redirect, sorted by sort_redirect_pairs,
// equal neighbours once. In assembly order.
std::vector<model::Finding> find_inconsistent_redirects(const std::vector<BindingRedirect>& redirects);

// Per configuration file (path order) and assembly, when redirected two or more times in that file:
// one finding with every newVersion in document order, repeats kept.
std::vector<model::Finding> find_duplicate_redirects(const std::vector<BindingRedirect>& redirects);

// Stable sort by path (component by component, each by its bytes, a leading part first), then by
// the version text byte by byte.
void sort_redirect_pairs(std::vector<std::pair<std::filesystem::path, std::string>>& pairs);

// Collects the redirects beside the graph's projects once (collect_binding_redirects, with its
// warnings) and returns the inverted, then the inconsistent, then the duplicate findings.
// Never fails.
std::vector<model::Finding> binding_redirect_findings(const graph::ProjectGraph& graph,
                                                      const std::filesystem::path& root);

}  // namespace ombrix::binding_redirects

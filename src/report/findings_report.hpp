#pragma once
// The `check-bindings` text reports for people: the findings with their severities, and the causes
// and unused redirects found in built assemblies.

#include <string>
#include <vector>

#include "binding_redirects/causes.hpp"
#include "model/finding.hpp"

namespace ombrix::report {

// A header counting errors, warnings and infos, then one line per finding in list order led by its
// severity label; an inconsistent redirect adds its config files grouped by version (largest group
// first, equal sizes by version text), a group of four or more collapsed into one line unless
// `full`. An empty list gives the single "no findings" line. Every kind is known. Names, paths and
// versions are shown through text::terminal_safe, so the report never fails.
std::string render_findings_text(const std::vector<model::Finding>& findings, bool full);

// The "Binding redirect causes:" section (one line per cause, or a line saying there are none),
// then, when there are unused redirects, their section. Starts with an empty line.
std::string render_redirect_causes(const std::vector<binding_redirects::RedirectCause>& causes,
                                   const std::vector<binding_redirects::UnusedRedirect>& unused);

}  // namespace ombrix::report

#pragma once
// The metrics report for people: a table of each project's size and complexity, then the most
// complex methods.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/project.hpp"

namespace ombrix::report {

// The table: a header line, a rule, one line per project (types, loc, members, complexity; by
// complexity descending, then name by bytes), a second rule and the TOTAL line. Every count and
// sum stops at 4294967295. The name column is as wide as the longest name in characters (Unicode
// code points, names shown terminal-safe), at least 12 and at most 65535; a longer name is
// printed whole. Each rule is as wide as the table, and every line ends with a newline.
std::string render_metrics_table(const std::vector<model::Project>& projects);

// The `top` most complex methods (complexity descending, then loc descending, then project name;
// ties keep type-name order, then the type's method order) of the projects whose name contains
// `project` (every project when it is absent), after an empty line and a heading. Empty when
// `top` is 0 or no selected project has a method. The project prefix "Name::" is left out when
// all selected methods come from projects of one name.
std::string render_top_methods(const std::vector<model::Project>& projects, uint64_t top,
                               const std::optional<std::string>& project);

}  // namespace ombrix::report

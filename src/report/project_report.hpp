#pragma once
// Text reports of the project list and the project graph, for people.

#include <string>
#include <vector>

#include "graph/project_graph.hpp"
#include "model/project.hpp"

namespace ombrix::report {

// The "Found" line, the project table and one detail block per project. Paths are shown lossily.
std::string render_scan_table(const std::vector<model::Project>& projects);

// Counts, each project's outgoing edges, then cycles, orphans and unresolved references.
std::string render_graph_text(const graph::ProjectGraph& graph);

}  // namespace ombrix::report

#pragma once
// The JSON form of the project graph: nodes, edges, cycles, orphans, unresolved references.

#include <string>

#include "core/error.hpp"
#include "graph/project_graph.hpp"

namespace ombrix::documents {

// Pretty JSON. Fails on a target path that is not UTF-8.
Result<std::string> write_graph_json(const graph::ProjectGraph& graph);

}  // namespace ombrix::documents

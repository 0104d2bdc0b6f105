// `ombrix graph`: the project dependency graph in one of four forms.

#include <string>
#include <utility>

#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "documents/graph_json.hpp"
#include "graph/project_graph.hpp"
#include "report/graph_views.hpp"
#include "report/project_report.hpp"
#include "sln/discovery.hpp"

namespace ombrix::commands {

// The packages flag goes straight to the graph builder, and a discovery failure returns its error
// before anything is printed.
Status run_graph(GraphArgs args) {
    OMBRIX_TRY_BIND(auto projects, sln::discover_projects(args.path));
    const graph::ProjectGraph graph = graph::build_project_graph(std::move(projects), args.packages);
    std::string text;
    switch (args.format) {
        case GraphFormat::dot: text = report::write_dot(graph); break;
        case GraphFormat::mermaid: text = report::write_mermaid(graph); break;
        case GraphFormat::text: text = report::render_graph_text(graph); break;
        // Only this writer returns a result that can fail, and its error ends the run with nothing
        // written.
        case GraphFormat::json: {
            OMBRIX_TRY_BIND(auto json, documents::write_graph_json(graph));
            text = std::move(json);
            break;
        }
    }
    // One line break is added after every format alike, so each answer ends with one.
    text += '\n';
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands

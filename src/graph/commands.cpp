// The `scan` and `graph` commands: discover, render the whole text, then print it.

#include <string>
#include <utility>

#include "cli/discovery.hpp"
#include "cli/handlers.hpp"
#include "core/fs.hpp"
#include "graph/project_graph.hpp"
#include "graph/render.hpp"
#include "report/project_report.hpp"
#include "source_scan/project_scan.hpp"

namespace ombrix::graph {

// Discovers the projects under the path and, when asked, runs the source scan over them in place.
// It then renders JSON or the table and writes the text with a single write_stdout call, so an
// error from any earlier step returns before anything is printed.
Status run_scan(cli::ScanArgs args) {
    auto projects = cli::discover_projects(args.path);
    if (!projects) return std::move(projects).error();
    if (args.source_scan) {
        // The cache lies under PATH exactly as typed.
        OMBRIX_TRY(source_scan::scan_projects(*projects, args.path));
    }
    std::string text;
    if (args.format == cli::ScanFormat::json) {
        auto json = render_scan_json(*projects);
        if (!json) return std::move(json).error();
        text = std::move(*json);
    } else {
        text = report::render_scan_table(*projects);
    }
    // One newline is appended to whatever the renderer produced.
    text += '\n';
    return fs::write_stdout(text);
}

Status run_graph(cli::GraphArgs args) {
    auto projects = cli::discover_projects(args.path);
    if (!projects) return std::move(projects).error();
    // The project list is moved into the builder and not touched again; args.packages decides
    // whether package nodes and PackageRef edges are added.
    ProjectGraph graph = build_project_graph(std::move(*projects), args.packages);
    std::string text;
    switch (args.format) {
        case cli::GraphFormat::dot: text = write_dot(graph); break;
        case cli::GraphFormat::mermaid: text = write_mermaid(graph); break;
        case cli::GraphFormat::text: text = report::render_graph_text(graph); break;
        // JSON is the only format whose rendering returns a Result, so it is the only branch that
        // can return early.
        case cli::GraphFormat::json: {
            auto json = write_graph_json(graph);
            if (!json) return std::move(json).error();
            text = std::move(*json);
            break;
        }
    }
    text += '\n';
    return fs::write_stdout(text);
}

}  // namespace ombrix::graph

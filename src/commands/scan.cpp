// `ombrix scan`: discover the projects, optionally scan their sources, print the list.

#include <string>
#include <utility>

#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "documents/scan_json.hpp"
#include "report/project_report.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"

namespace ombrix::commands {

// Runs discovery, then the source scan only when asked, so without it the projects reach the
// renderers as discovery left them; a failure at either step returns its error before anything is
// written.
Status run_scan(ScanArgs args) {
    const paths::InputPath root = paths::classify_input_path(args.path);
    OMBRIX_TRY_BIND(auto projects, sln::discover_projects(root));
    if (args.source_scan) OMBRIX_TRY(source_scan::scan_projects(projects, root));
    std::string text;
    if (args.format == ScanFormat::json) {
        OMBRIX_TRY_BIND(auto json, documents::render_scan_json(projects));
        text = std::move(json);
    } else {
        text = report::render_scan_table(projects);
    }
    // Both the JSON and the table text get the same single line break at the end.
    text += '\n';
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands

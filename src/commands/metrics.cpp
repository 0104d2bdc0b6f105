// `ombrix metrics`: discover and scan the projects, print the size and complexity table and the
// most complex methods.

#include <string>
#include <utility>

#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "report/metrics_report.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"

namespace ombrix::commands {

Status run_metrics(MetricsArgs args) {
    // A .sln or .csproj PATH roots the cache at the file's folder.
    const paths::InputPath root = paths::classify_input_path(args.path);
    OMBRIX_TRY_BIND(auto projects, sln::discover_projects(root));
    OMBRIX_TRY(source_scan::scan_projects(projects, root));
    std::string text = report::render_metrics_table(projects);
    text += report::render_top_methods(projects, args.top, args.project);
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands

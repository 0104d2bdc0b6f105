// `ombrix focus`: one project, named by free text, with what it depends on and what depends on it.

#include <string>
#include <utility>

#include "atlas/atlas.hpp"
#include "atlas/focus.hpp"
#include "atlas/focus_views.hpp"
#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "sln/discovery.hpp"

namespace ombrix::commands {

Status run_focus(FocusArgs args) {
    const paths::InputPath root = paths::classify_input_path(args.path);
    OMBRIX_TRY_BIND(auto projects, sln::discover_projects(root));
    // No source scan and no checks: the neighbourhood needs only names, areas, layers and references.
    const atlas::Atlas atlas = atlas::build_atlas(projects, root);
    // A query that selects no single project is a selection error: its text alone on standard
    // error, status 2, nothing on standard output.
    OMBRIX_TRY_BIND(auto focus, atlas::resolve_project_query(atlas, args.project));
    const atlas::FocusView view = atlas::focus_neighbourhood(atlas, focus, args.up, args.down);
    std::string text;
    switch (args.format) {
        case GraphFormat::text: text = atlas::write_focus_text(view); break;
        case GraphFormat::dot: text = atlas::write_focus_dot(view); break;
        case GraphFormat::mermaid: text = atlas::write_focus_mermaid(view); break;
        case GraphFormat::json: text = atlas::write_focus_json(view); break;
    }
    text += '\n';
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands

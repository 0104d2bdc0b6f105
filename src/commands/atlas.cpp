// `ombrix atlas`: discover the projects, build the atlas (with its findings under --check) and print
// its document.

#include <string>
#include <utility>

#include "atlas/atlas.hpp"
#include "atlas/atlas_document.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"
#include "commands/handlers.hpp"
#include "core/fs.hpp"

namespace ombrix::commands {

namespace {

Error unavailable(const char* option) {
    return make_error("the `{}` option of `atlas` is not available yet in this version of ombrix", option);
}

}  // namespace

Status run_atlas(AtlasArgs args) {
    // Refused before any work, so a long discovery never ends in this error.
    if (args.output_dir) return unavailable("--output-dir");
    if (args.full) return unavailable("--full");
    if (args.references) return unavailable("--references");

    const paths::InputPath root = paths::classify_input_path(args.path);
    auto projects = sln::discover_projects(root);
    if (!projects) return std::move(projects).error();
    // Without checks or references the sources are not scanned, so no project carries a weight.
    // The checks need the usings; the cache lives under PATH as typed.
    if (args.check) OMBRIX_TRY(source_scan::scan_projects(*projects, root));
    const atlas::Atlas atlas = atlas::build_atlas(*projects, root, args.check);
    auto text = atlas::render_atlas(atlas, args.format == AtlasFormat::yaml, args.compact);
    if (!text) return std::move(text).error();
    return fs::write_stdout(*text);
}

}  // namespace ombrix::commands

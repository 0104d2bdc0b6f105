// The `atlas` command: discover the projects, build the atlas and print its document.

#include <string>
#include <utility>

#include "atlas/atlas.hpp"
#include "atlas/atlas_document.hpp"
#include "cli/discovery.hpp"
#include "cli/handlers.hpp"
#include "core/fs.hpp"

namespace ombrix::atlas {

namespace {

Error unavailable(const char* option) {
    return make_error("the `{}` option of `atlas` is not available yet in this version of ombrix", option);
}

}  // namespace

Status run_atlas(cli::AtlasArgs args) {
    // Refused before any work, so a long discovery never ends in this error.
    if (args.output_dir) return unavailable("--output-dir");
    if (args.full) return unavailable("--full");
    if (args.check) return unavailable("--check");
    if (args.references) return unavailable("--references");

    auto projects = cli::discover_projects(args.path);
    if (!projects) return std::move(projects).error();
    // Without checks or references the sources are not scanned, so no project carries a weight.
    const Atlas atlas = build_atlas(*projects, args.path);
    auto text = render_atlas(atlas, args.format == cli::AtlasFormat::yaml, args.compact);
    if (!text) return std::move(text).error();
    return fs::write_stdout(*text);
}

}  // namespace ombrix::atlas

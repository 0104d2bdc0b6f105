// `ombrix atlas`: the atlas path of the artifacts module, with `--full` meaning checks and
// references.

#include <utility>

#include "artifacts/atlas_run.hpp"
#include "commands/handlers.hpp"

namespace ombrix::commands {

Status run_atlas(AtlasArgs args) {
    artifacts::AtlasRequest request;
    request.path = std::move(args.path);
    request.yaml = args.format == AtlasFormat::yaml;
    request.compact = args.compact;
    request.output_dir = std::move(args.output_dir);
    request.check = args.check || args.full;
    request.references = args.references || args.full;
    return artifacts::run_atlas(request);
}

}  // namespace ombrix::commands

// `ombrix init`: prepare the repository and write the full artifact set under .ombrix/gen.

#include "artifacts/init.hpp"
#include "commands/handlers.hpp"

namespace ombrix::commands {

Status run_init(InitArgs args) { return artifacts::run_init(args.path); }

}  // namespace ombrix::commands

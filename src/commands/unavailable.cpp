// Handlers of commands that are not built yet: each fails with a clear message (status 1).
// A command that gets its own handler file removes its definition here.

#include "commands/handlers.hpp"

namespace ombrix::commands {
namespace {
Error unavailable(const char* command) {
    return make_error("the `{}` command is not available yet in this version of ombrix", command);
}
}  // namespace

Status run_init(InitArgs) { return unavailable("init"); }

}  // namespace ombrix::commands

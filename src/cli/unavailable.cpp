// Handlers of commands that are not built yet: each fails with a clear message (status 1).
// A module that implements its handler removes the matching definition here.

#include "cli/handlers.hpp"

namespace ombrix {
namespace {
Error unavailable(const char* command) {
    return make_error("the `{}` command is not available yet in this version of ombrix", command);
}
}  // namespace

Status atlas::run_focus(cli::FocusArgs) { return unavailable("focus"); }
Status artifacts::run_atlas(cli::AtlasArgs) { return unavailable("atlas"); }
Status artifacts::run_metrics(cli::MetricsArgs) { return unavailable("metrics"); }
Status artifacts::run_lookup(cli::LookupArgs) { return unavailable("lookup"); }
Status artifacts::run_init(cli::InitArgs) { return unavailable("init"); }
Status artifacts::run_install_skills(bool) { return unavailable("install-skills"); }
Status binding_redirects::run_check_bindings(cli::CheckBindingsArgs) { return unavailable("check-bindings"); }

}  // namespace ombrix

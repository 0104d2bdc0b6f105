#pragma once
// The eleven command handlers `main` dispatches to. Each returns success or an error chain.

#include "cli/args.hpp"
#include "core/error.hpp"

namespace ombrix {

namespace graph {
Status run_scan(cli::ScanArgs args);
Status run_graph(cli::GraphArgs args);
}  // namespace graph
namespace source_scan {
Status run_ts_dump(cli::TsDumpArgs args);
}
namespace atlas {
Status run_atlas(cli::AtlasArgs args);
Status run_focus(cli::FocusArgs args);
}  // namespace atlas
namespace artifacts {
Status run_metrics(cli::MetricsArgs args);
Status run_lookup(cli::LookupArgs args);
Status run_init(cli::InitArgs args);
Status run_install_skills(bool project);
}  // namespace artifacts
namespace binding_redirects {
Status run_check_bindings(cli::CheckBindingsArgs args);
}
namespace dotnet_dll {
Status run_dlls(cli::DllsArgs args);
}

}  // namespace ombrix

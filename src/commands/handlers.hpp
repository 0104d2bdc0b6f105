#pragma once
// The command handlers. Each receives its argument record, prints its own answer and returns
// success or an error chain; the command line turns that into the exit status.

#include "commands/args.hpp"
#include "core/error.hpp"

namespace ombrix::commands {

Status run_scan(ScanArgs args);
Status run_graph(GraphArgs args);
Status run_ts_dump(TsDumpArgs args);
Status run_atlas(AtlasArgs args);
Status run_metrics(MetricsArgs args);
Status run_focus(FocusArgs args);
Status run_lookup(LookupArgs args);
Status run_init(InitArgs args);
Status run_install_skills(bool project);
Status run_check_bindings(CheckBindingsArgs args);
Status run_dlls(DllsArgs args);

}  // namespace ombrix::commands

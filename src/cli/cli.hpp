#pragma once
// The command line of `ombrix`: the root, its eleven subcommands with their arguments, the five
// value sets, and the readers that turn a parse into the `Cli` record.

#include "cli/args.hpp"
#include "cli/parser.hpp"
#include "core/error.hpp"

namespace ombrix::cli {

template <>
const ValueNames& value_names<ScanFormat>();
template <>
const ValueNames& value_names<GraphFormat>();
template <>
const ValueNames& value_names<AtlasFormat>();
template <>
const ValueNames& value_names<BindingsFormat>();
template <>
const ValueNames& value_names<DllsFormat>();

// The root command with its eleven subcommands, in order.
Command build_cli();
Command declare_commands(Command root);

Command declare_scan_args(Command cmd);
Command declare_graph_args(Command cmd);
Command declare_ts_dump_args(Command cmd);
Command declare_atlas_args(Command cmd);
Command declare_metrics_args(Command cmd);
Command declare_focus_args(Command cmd);
Command declare_lookup_args(Command cmd);
Command declare_init_args(Command cmd);
Command declare_install_skills_args(Command cmd);
Command declare_check_bindings_args(Command cmd);
Command declare_dlls_args(Command cmd);

// Each reader removes its values from `m`; a missing value is
// "the following required argument was not provided: {id}".
Result<ScanArgs> read_scan_args(Matches& m);
Result<GraphArgs> read_graph_args(Matches& m);
Result<TsDumpArgs> read_ts_dump_args(Matches& m);
Result<AtlasArgs> read_atlas_args(Matches& m);
Result<MetricsArgs> read_metrics_args(Matches& m);
Result<FocusArgs> read_focus_args(Matches& m);
Result<LookupArgs> read_lookup_args(Matches& m);
Result<CheckBindingsArgs> read_check_bindings_args(Matches& m);
Result<DllsArgs> read_dlls_args(Matches& m);

// The chosen subcommand's record. An error is a command-line error: `main` formats it with
// format_error against a fresh build_cli() and ends with status 2.
Result<Cli> read_command(Matches m);

}  // namespace ombrix::cli

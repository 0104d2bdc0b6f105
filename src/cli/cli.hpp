#pragma once
// The command line of `ombrix`: the root, its eleven subcommands in a table (name, description,
// argument record with its fields, handler), the five value sets, and the reading of a parse into
// the `Cli` record that `main` dispatches.

#include <cstddef>
#include <variant>

#include "cli/parser.hpp"
#include "commands/args.hpp"
#include "core/error.hpp"

namespace ombrix::cli {

// One alternative per subcommand, in the order of the command table.
using CliCommand = std::variant<commands::ScanArgs, commands::GraphArgs, commands::TsDumpArgs,
                                commands::AtlasArgs, commands::MetricsArgs, commands::FocusArgs,
                                commands::LookupArgs, commands::InitArgs, commands::InstallSkillsArgs,
                                commands::CheckBindingsArgs, commands::DllsArgs>;

struct Cli {
    CliCommand command;
};

template <>
const ValueNames& value_names<commands::ScanFormat>();
template <>
const ValueNames& value_names<commands::GraphFormat>();
template <>
const ValueNames& value_names<commands::AtlasFormat>();
template <>
const ValueNames& value_names<commands::BindingsFormat>();
template <>
const ValueNames& value_names<commands::DllsFormat>();

// The root command with its eleven subcommands, in table order.
Command build_cli();
Command declare_commands(Command root);

// The chosen subcommand's record, its fields taken out in record order; the first missing one is
// "the following required argument was not provided: {id}". An error is a command-line error:
// `main` formats it with format_error against a fresh build_cli() and ends with status 2.
Result<Cli> read_command(Matches m);

// Calls the handler of the subcommand in `command`, handing it its record by value.
Status dispatch(CliCommand command);

// The number of subcommands, and the CliCommand alternative that the one at `position` fills.
size_t command_count();
size_t command_record_index(size_t position);

}  // namespace ombrix::cli

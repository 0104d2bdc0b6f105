/*
 * Plain value records that the command-line parser in cli.cpp fills and then hands to one handler
 * each; CliCommand holds whichever record was parsed, and Cli wraps it. cli.cpp finds a record's
 * alternative index in CliCommand by type, so each record type must appear in the variant for its
 * subcommand to compile. A member initializer only matters when the parse supplies no value;
 * options declared with a default overwrite it with the parsed default text.
 */
#pragma once
// The parsed command line: one plain argument record per subcommand, fields in declaration order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ombrix::cli {

// Enumerator order must match the order of the matching name list in cli.cpp: default_text turns
// an enumerator into its name by indexing that list with the enumerator's integer value, so
// GraphFormat::text (3) becomes "text".
enum class ScanFormat { text, json };
enum class GraphFormat { dot, mermaid, json, text };
enum class AtlasFormat { json, yaml };
enum class BindingsFormat { text, json, yaml };
enum class DllsFormat { yaml, json, text };

struct ScanArgs {
    std::filesystem::path path;
    ScanFormat format = ScanFormat::text;
    bool source_scan = false;
};

struct GraphArgs {
    std::filesystem::path path;
    GraphFormat format = GraphFormat::dot;
    bool packages = false;
};

struct TsDumpArgs {
    std::filesystem::path file;
    bool sexp = false;
};

struct AtlasArgs {
    std::filesystem::path path;
    AtlasFormat format = AtlasFormat::yaml;
    bool compact = false;
    std::optional<std::filesystem::path> output_dir;
    bool check = false;
    bool references = false;
    bool full = false;
};

struct MetricsArgs {
    std::filesystem::path path;
    // The metrics help text says 0 turns the top-methods section off.
    uint64_t top = 20;
    std::optional<std::string> project;
};

struct FocusArgs {
    std::filesystem::path path;
    std::string project;
    // Both counts are hops in the dependency graph: up follows projects that depend on this one,
    // down follows the ones it depends on.
    uint32_t up = 1;
    uint32_t down = 1;
    GraphFormat format = GraphFormat::text;
};

struct LookupArgs {
    std::vector<std::string> names;
    std::vector<std::filesystem::path> file;
    std::optional<std::filesystem::path> atlas_dir;
    bool no_sig = false;
    bool min = false;
};

struct InitArgs {
    std::filesystem::path path = ".";
};

struct InstallSkillsArgs {
    bool project = false;
};

struct CheckBindingsArgs {
    std::filesystem::path path;
    BindingsFormat format = BindingsFormat::text;
    bool compact = false;
    bool full = false;
    std::optional<std::filesystem::path> dlls;
};

struct DllsArgs {
    std::filesystem::path path;
    DllsFormat format = DllsFormat::yaml;
    bool compact = false;
    bool pkt = false;
};

// One alternative per subcommand, in declaration order.
using CliCommand = std::variant<ScanArgs, GraphArgs, TsDumpArgs, AtlasArgs, MetricsArgs, FocusArgs,
                                LookupArgs, InitArgs, InstallSkillsArgs, CheckBindingsArgs, DllsArgs>;

// dispatch in cli.cpp selects the handler by the index of the alternative held in command.
struct Cli {
    CliCommand command;
};

}  // namespace ombrix::cli

/*
 * Plain data only: the default member initialisers give each field's value before the command line
 * fills it, and the enumerations hold the choices of the format fields.
 */
#pragma once
// The argument records of the subcommands, one plain record each, fields in declaration order.
// The command line fills them; each handler receives its own by value.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::commands {

// The order of enumerators must match the word order of each enumeration's value set, because a
// parsed choice becomes the enumeration by its index.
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
    // run_atlas turns on checks and references whenever full is set, whatever check and references
    // hold.
    bool check = false;
    bool references = false;
    bool full = false;
};

struct MetricsArgs {
    std::filesystem::path path;
    uint64_t top = 20;
    std::optional<std::string> project;
};

struct FocusArgs {
    std::filesystem::path path;
    std::string project;
    uint32_t up = 1;
    uint32_t down = 1;
    GraphFormat format = GraphFormat::text;
};

// run_lookup rejects a record whose names and file are both empty, and without atlas_dir it seeks
// the atlas folder upward from the working folder.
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
    // When set, the redirect causes are printed after the findings, as a second YAML document in
    // YAML form.
    std::optional<std::filesystem::path> dlls;
};

struct DllsArgs {
    std::filesystem::path path;
    DllsFormat format = DllsFormat::yaml;
    bool compact = false;
    bool pkt = false;
};

}  // namespace ombrix::commands

#pragma once
// The answer of `ombrix lookup`: one record per type-name query and per file query, written
// together as one YAML document; and the search for the atlas folder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace ombrix::lookup {

// One declared type that matches a name query. Empty lists and absent values are not written.
struct TypeMatch {
    std::string fqn;
    std::string kind;
    std::string project;
    std::string project_path;
    std::string namespace_;                  // "" for types listed under "<global>"
    std::vector<std::string> at;             // "{file}:{first}-{last}" per source span
    std::optional<std::uint64_t> loc;
    std::optional<std::uint64_t> members;
    std::optional<std::uint64_t> complexity;
    std::vector<std::string> bases;
    std::optional<std::string> methods_file;  // when every listed method lies in that one file
    std::vector<std::string> methods;
    std::vector<std::string> referenced_by;   // sorted, unique
    std::optional<nlohmann::ordered_json> endpoint;  // the endpoints document's entry, as read
};

struct TypeQueryResult {
    std::string query;
    std::vector<TypeMatch> matches;
    std::vector<std::string> ambiguous_in;  // sorted, unique
    // Project name -> full names of its types that list the queried simple name as a base.
    std::map<std::string, std::vector<std::string>> subclasses;
};

// One source file that a file query names.
struct FileMatch {
    std::string file;
    std::string project;
    std::string project_path;
    std::vector<std::string> types;  // "{full name} L{first}-{last}", sorted, unique
};

struct FileQueryResult {
    std::filesystem::path query;  // as typed
    std::vector<FileMatch> matches;
};

struct LookupAnswer {
    std::vector<TypeQueryResult> types;
    std::vector<FileQueryResult> files;
};

// The answer as one YAML document (keys "types" and "files", each left out when empty). Fails with
// "path contains invalid UTF-8 characters" when a file query is not valid UTF-8.
Result<std::string> render_answer(const LookupAnswer& answer);

// The nearest folder `.ombrix/gen` (a folder, links followed) in `start` or one of its lexical
// parents, nearest first: `start`/.ombrix/gen itself. nullopt when there is none.
std::optional<std::filesystem::path> find_atlas_dir(const std::filesystem::path& start);

}  // namespace ombrix::lookup

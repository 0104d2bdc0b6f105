#pragma once
// Reading the written artifacts back for `lookup`. Only loading a file can fail; everything read
// from a loaded document is lenient: a missing key, or one holding another kind of value, reads as
// empty, and an element of the wrong kind is skipped without a message. A tagged value counts as
// the value it wraps (yaml::Node keeps the tag beside the value).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/yaml_reader.hpp"

namespace ombrix::lookup {

// The file cap only keeps a link to a device or a runaway file from exhausting memory; what bounds a
// document is the reader's tree budget, which the densest artifact (metrics.yaml) reaches at about
// 55 MB, ten times that of a repository of 3,800 source files.
inline constexpr std::uint64_t max_artifact_file = 1ull << 30;

// Loads `folder`/`file_name`. nullopt when the file's metadata cannot be read (it does not exist,
// or the folder is not reachable). Errors:
// - "reading {path}" over the read error: not a regular file (a folder too), too large, or
//   "stream did not contain valid UTF-8";
// - "parsing {path}" over "no YAML document" (an empty file, or one holding only comments), the
//   parser's message (a syntax error, a second document, aliases or a tree past the reader's
//   budgets) or "duplicate key `{}` at line {} column {}".
// `max_tree_bytes` is the reader's memory budget, lowered only by tests.
Result<std::optional<yaml::Node>> read_artifact_yaml(const std::filesystem::path& folder, std::string_view file_name,
                                                     size_t max_tree_bytes = yaml::kMaxTreeBytes);

// The artifacts of one atlas folder for one `lookup` run. Each file is loaded through
// read_artifact_yaml on its first use and kept, so every query of the run is answered from the
// same trees and no file is read or parsed twice. A failed load is kept too: every later use gets
// the same error.
class ArtifactSet {
public:
    explicit ArtifactSet(std::filesystem::path atlas_dir) : dir_(std::move(atlas_dir)) {}
    ArtifactSet(const ArtifactSet&) = delete;
    ArtifactSet& operator=(const ArtifactSet&) = delete;

    // The atlas folder as given.
    const std::filesystem::path& dir() const { return dir_; }
    // The loaded document `file_name` ("metrics.yaml"), valid while this set lives; nullptr when
    // the file is absent.
    Result<const yaml::Node*> document(std::string_view file_name);

private:
    std::filesystem::path dir_;
    std::map<std::string, Result<std::optional<yaml::Node>>, std::less<>> loaded_;
};

// The folder the artifacts describe, which source paths in them are relative to: `root` for an
// atlas folder `root`/.ombrix/gen, otherwise the atlas folder itself.
std::filesystem::path source_root(const std::filesystem::path& atlas_dir);

// "atlas dir {} contains neither metrics.yaml nor classes.yaml", the folder as given.
Error no_artifacts_error(const std::filesystem::path& atlas_dir);

// The elements of the document's "projects" sequence, in order; empty when the document is not a
// mapping or "projects" is missing or not a sequence.
std::vector<const yaml::Node*> artifact_projects(const yaml::Node& document);

// The string value of `key` in a mapping; empty when missing, not a string, or `node` is no mapping.
std::string string_value(const yaml::Node& node, std::string_view key);

// A project entry's source files as one flat list whose positions are the file ids of spans and
// methods. "source_files" may be a sequence of path strings (taken as they are) or a mapping from
// folder text to a sequence of file names: the folders in byte order of their text (stable, so a
// repeated key keeps its place), the names of a folder in listed order, each joined to its folder
// with '/' (no separator added after a folder text ending in '/' or '\'; the folder "." or "" adds
// nothing). Non-string elements, and folders whose value is not a sequence, are skipped.
std::vector<std::string> read_source_file_list(const yaml::Node& project);

struct SpanTriple {
    std::uint32_t file = 0;
    std::uint32_t line_start = 0;
    std::uint32_t line_end = 0;
    bool operator==(const SpanTriple&) const = default;
};

// The "spans" of a type entry: each string "f{file}:{first}-{last}" whose three numbers read as
// unsigned 32-bit decimals (see parse_unsigned); other elements are skipped.
std::vector<SpanTriple> read_span_list(const yaml::Node& type_entry);

// Endpoint entries by declaring project (its "name" and "path") and type full name, pointing into
// the endpoints document, which must outlive the index. Two projects that declare the same full
// name keep an entry each; within one project a later entry for a name replaces the earlier one.
using EndpointKey = std::tuple<std::string, std::string, std::string>;  // project name, project path, type
using EndpointIndex = std::map<EndpointKey, const yaml::Node*>;
EndpointIndex read_endpoint_index(const yaml::Node& endpoints_document);

// One or more ASCII digits, optionally after one '+', whose value is at most `max`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max);

// Calls `fn(ns, type)` for every type entry of a metrics project entry, in document order: the
// entries of the mappings under "namespaces" → namespace → kind, `ns` being the namespace key's text
// (empty when it is not a string). Levels that are not mappings and type keys that are not strings
// are skipped.
template <typename Fn>
void for_each_metrics_type(const yaml::Node& project, Fn fn) {
    const yaml::Node* namespaces = project.find("namespaces");
    if (namespaces == nullptr || !namespaces->is_mapping()) return;
    for (const yaml::Entry& ns : namespaces->entries) {
        if (!ns.value.is_mapping()) continue;
        const std::string_view ns_text = ns.key.is_string() ? std::string_view(ns.key.text) : std::string_view();
        for (const yaml::Entry& kind : ns.value.entries) {
            if (!kind.value.is_mapping()) continue;
            for (const yaml::Entry& type : kind.value.entries) {
                if (type.key.is_string()) fn(ns_text, type);
            }
        }
    }
}

// The full name of a type listed under `ns` with local name `local`: the local name alone under ""
// and "<global>", else "{ns}.{local}".
std::string full_type_name(std::string_view ns, std::string_view local);

}  // namespace ombrix::lookup

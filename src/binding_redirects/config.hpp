#pragma once
// The binding redirects of the configuration files beside a code base's projects (app.config,
// web.config, *.exe.config), and the two text rules every reader of a redirect applies: the
// four-part version and the split of a version range.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "graph/project_graph.hpp"

namespace ombrix::binding_redirects {

// One bindingRedirect element of one configuration file. Texts hold exactly what stands between
// the attribute's quotes: no trimming, no case folding, entity references left as written.
struct BindingRedirect {
    std::filesystem::path config_path;  // relative to the root when the file lies under it
    std::string assembly_name;          // `name` of the block's assemblyIdentity
    std::string old_version;            // one version, or two joined by "-"
    std::string new_version;
    std::optional<std::string> public_key_token;  // absent when the identity has none

    bool operator==(const BindingRedirect&) const = default;
};

// Major, minor, build, revision; compared number by number, so 1.10.0.0 is above 1.9.0.0.
using Version4 = std::array<std::uint32_t, 4>;

// The four-part version of a text, or nothing. The text is trimmed of Unicode white space and split
// at every "."; up to four pieces are read (a fifth and what follows are not looked at) and missing
// ones are 0. A piece is decimal digits after at most one leading "+", at most 4294967295, leading
// zeros allowed; any other piece, an empty one included, makes the text no version.
std::optional<Version4> parse_version4(std::string_view text);

struct VersionRange {
    std::string low;
    std::string high;
};
// An oldVersion text cut at its first "-", both sides trimmed of white space; without a "-" both
// are the whole text, trimmed.
VersionRange split_version_range(std::string_view old_version);

// The redirects of one configuration file's text, in document order; `path` only fills
// `config_path` and the error message. Elements are matched by their local name (any prefix
// dropped) in any letter case, attribute keys whole in any letter case; attributes the XML reader
// rejects are skipped. A bindingRedirect takes the assemblyIdentity of its own dependentAssembly
// block wherever that stands in the block (the block's last one when it has several); a block
// without one yields nothing; a bindingRedirect outside any block takes the last assemblyIdentity
// met before it in the file. A redirect needs both oldVersion and newVersion. Error: "xml error in
// {path}: {reader message}" for a document the reader refuses; nothing of the file is kept.
Result<std::vector<BindingRedirect>> parse_config_file(std::string_view text, const std::filesystem::path& path);

// Reads one configuration file (regular file, size-capped, UTF-8) and parses it. A read error is
// returned as the file layer gives it, without context; a file that is not UTF-8 (one saved as
// UTF-16, say) fails with "stream did not contain valid UTF-8".
Result<std::vector<BindingRedirect>> load_config_file(const std::filesystem::path& path);

// The configuration files directly in `folder`: regular files (links followed) whose Unicode
// lower-cased name is "app.config" or "web.config" or ends with ".exe.config", in path order.
// A folder that cannot be listed, an unreadable entry and a name that is not UTF-8 give nothing.
std::vector<std::filesystem::path> find_config_files(const std::filesystem::path& folder);

// The redirects of every configuration file beside the graph's projects: the folders of the
// project files, each file once, files in path order and each file's redirects in document order.
// `config_path` is made relative to `root` (normalised first) when the file lies under it. A file
// that cannot be loaded is left out with the WARN "skipping {path}: {error chain}" (target
// ombrix::binding_redirects). Never fails.
std::vector<BindingRedirect> collect_binding_redirects(const graph::ProjectGraph& graph,
                                                       const std::filesystem::path& root);

}  // namespace ombrix::binding_redirects

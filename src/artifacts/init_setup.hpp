#pragma once
// The steps that prepare a repository before its first artifact set: git ignores the generated
// folders, and the two hand-edited spec files start from commented templates.

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/fs.hpp"

namespace ombrix::artifacts {

// The `.gitignore` entries wanted, in this order: the artifact folder and the source-scan cache.
inline constexpr std::array<std::string_view, 2> gitignore_wanted_entries{"/.ombrix/gen/", "/.ombrix/cache/"};

// The lines of a `.gitignore` text, each trimmed of white space at both ends. The text is split at
// line feeds (a carriage return before one is part of the line end); the empty piece after a final
// line feed is no line; a leading UTF-8 byte-order mark is not part of the first line.
std::vector<std::string_view> gitignore_trimmed_lines(std::string_view text);

// The entries of `wanted` that no line matches, in the order of `wanted`. A line matches an entry
// when it is equal to it, or when both are equal once every leading and trailing "/" is removed:
// ".ombrix/gen", "/.ombrix/gen" and ".ombrix/gen/" all stand for "/.ombrix/gen/".
std::vector<std::string_view> gitignore_missing_entries(std::span<const std::string_view> wanted,
                                                        std::span<const std::string_view> lines);

// What the `.gitignore` step appends to the file holding `text`: the entries added and the bytes.
// Nothing when a line is ".ombrix", ".ombrix/" or "/.ombrix/" (the whole working folder is ignored
// already; "/.ombrix" is not such a line) or when no wanted entry is missing. Otherwise a line feed
// when the text (after a byte-order mark) is not empty and does not end with one, then each missing
// entry followed by a line feed.
struct GitignoreAddition {
    std::vector<std::string_view> entries;
    std::string bytes;
};
GitignoreAddition gitignore_addition(std::string_view text);

// The `.gitignore` step for the repository folder `root`. A missing `.gitignore` counts as empty
// and is created; an existing one is only appended to, so its bytes, line ends and byte-order mark
// stay. On success with entries added, prints "added {entries joined by ", "} to {file}" on
// standard error. Errors: "reading {file}" when it exists but is not a readable UTF-8 regular file
// (left untouched); "writing {file}" when it cannot be appended to or created, among them a
// `.gitignore` that is a symbolic link (a dangling one included): nothing is written through it.
// A `.gitignore` that another run creates between the look and the create is read and completed
// like one that was there before.
Status add_gitignore_entries(const std::filesystem::path& root);

// The commented templates of `.ombrix/spec/areas.yaml` and `.ombrix/spec/rules.yaml`, with line
// feeds; their one active line, "areas: {}" and "rules: []", reads as an empty spec.
std::string_view areas_yaml_template();
std::string_view rules_yaml_template();

// Each creates `.ombrix/spec` under `root` with its parents, following no symbolic link below
// `root` ("refusing to follow a symbolic link: {}", else "creating {}"), then writes its template to
// its spec file only when nothing at all is at that path (an existing file, folder or dangling link
// is left alone, silently) through write_seed.
Status seed_areas_yaml(const std::filesystem::path& root);
Status seed_rules_yaml(const std::filesystem::path& root);

// The write of one seed, once the spec folder `spec` was found not to hold `name`: creates it with
// `text` unless something is there by now. A file that appeared since the look (another `init`
// running at the same time) counts as already seeded: it is left alone, silently. Failure:
// "writing {}". On success with the file written, prints "seeded {file}" on standard error.
Status write_seed(const fs::Folder& spec, const std::string& name, std::string_view text);

}  // namespace ombrix::artifacts

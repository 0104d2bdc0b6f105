#pragma once
// The atlas path shared by `ombrix atlas` and `ombrix init`: one document on standard output, or
// the whole artifact set written into a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/fs.hpp"

namespace ombrix::artifacts {

struct AtlasRequest {
    std::filesystem::path path;                     // PATH as typed: a folder, a .sln or a .csproj
    bool yaml = true;                               // else JSON
    bool compact = false;                           // one-line JSON; no effect on YAML
    std::optional<std::filesystem::path> output_dir;  // none: print one document
    bool check = false;                             // the atlas carries its findings
    bool references = false;                        // the references document is made
};

// Discovers the projects of `path` and, unless only the bare atlas is printed, scans their sources
// through the cache. Without an output folder it prints one document on standard output exactly as
// rendered: the references document when asked for, else the atlas document. With an output
// folder it creates the folder with its parents ("creating {folder}"), following links on the way
// since the user named it, builds every document, then writes, each through write_artifact: atlas,
// classes, metrics, checks (with `check`), references (with `references`), tips and endpoints, with
// the extension "yaml" (and their headers) or "json"; build-deps.json and build-plan.json
// (one-line with `compact`); AGENTS.md. The first error ends the run; files already written stay,
// and files this run does not write are left as they are.
Status run_atlas(const AtlasRequest& request);
// The same in output-folder mode, writing into `output`, a folder the caller has created and opened
// itself (`init` opens its own without following links); `request.output_dir` is not looked at.
Status run_atlas(const AtlasRequest& request, const fs::Folder& output);

// Writes `header` followed by `body` to the file `name` in `folder` atomically ("writing {path}" on
// failure, the path being the folder's joined with `name`), then prints "wrote {path}" on standard
// error.
Status write_artifact(const fs::Folder& folder, const std::string& name, std::string_view header, std::string body);

}  // namespace ombrix::artifacts

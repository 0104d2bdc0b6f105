#pragma once
// The atlas: the structural snapshot of the discovered projects (display ids, areas, references,
// fan-in and fan-out, layers, cycles, orphans, composition roots, unresolved references).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/findings.hpp"
#include "model/totals.hpp"
#include "core/paths.hpp"
#include "model/project.hpp"

namespace ombrix::atlas {

// A package or assembly reference: a bare name, or a name with a version. A bare name never equals
// a versioned reference of the same name.
struct ExternalRef {
    std::string name;
    std::optional<std::string> version;
    bool operator==(const ExternalRef&) const = default;
};

struct AtlasArea {
    std::string name;
    std::filesystem::path root;          // relative to the atlas root when under it
    uint64_t project_count = 0;
    std::vector<std::string> projects;   // display ids, in the order of Atlas::projects
    bool operator==(const AtlasArea&) const = default;
};

struct AtlasProject {
    std::string id;                      // display id
    std::string name;
    std::filesystem::path path;          // relative to the atlas root when under it, else as discovered
    std::string area;
    bool sdk_style = false;
    std::vector<std::string> target_frameworks;
    std::vector<std::string> project_refs;  // display ids of the resolved references, in reference order
    std::vector<ExternalRef> refs;       // by name, stable; neighbours that are equal kept once
    uint64_t fan_in = 0;
    uint64_t fan_out = 0;
    uint32_t layer = 0;
    bool in_cycle = false;
    std::optional<model::Totals> weight;  // present when the project has type records
    bool operator==(const AtlasProject&) const = default;
};

struct UnresolvedRef {
    std::string from;                    // display id of the referencing project
    std::filesystem::path target;        // the referenced path as the graph keeps it
    bool operator==(const UnresolvedRef&) const = default;
};

// Every list is in its written order.
struct Atlas {
    std::filesystem::path root;                   // canonical
    std::vector<std::string> composition_roots;   // ascending
    std::vector<AtlasArea> areas;                 // by name
    std::vector<AtlasProject> projects;           // by name, equal names by project id
    std::vector<std::vector<std::string>> cycles; // in cycle-search order
    std::vector<std::string> orphans;             // by project name
    std::vector<UnresolvedRef> unresolved;        // in the graph's order
    analysis::Findings findings;                  // empty unless checks ran
};

// Builds the atlas of `projects` (read only; their order does not matter). `root` is PATH as the
// command received it; a .sln or .csproj PATH is rooted at its folder, where the spec files are
// read. The areas file's claims replace inferred areas. With `check`, `findings` holds the
// architecture findings (the scan fields of the projects feed the package and using checks) and
// the rules file is read. Never fails: problems with the spec files are printed on standard error
// as "warning: {}" lines, those of the areas file first; a spec file that is there but cannot be
// read or parsed gives one such line with its error chain and is then left out; no file is no spec.
Atlas build_atlas(const std::vector<model::Project>& projects, const std::filesystem::path& root, bool check = false);
// The same for a PATH already looked at.
Atlas build_atlas(const std::vector<model::Project>& projects, const paths::InputPath& root, bool check = false);

struct InferredArea {
    std::string name;
    std::filesystem::path folder;
    bool operator==(const InferredArea&) const = default;
};

// The area of a project file by its place under `root` (both normalised first): outside the root
// "unmapped" with the root as folder; directly in the root (or in a first-level src/source/sources
// folder, any case) "root"; otherwise the first folder below the root (after such a src folder).
// A trailing ".csproj" file name (any case) is not a folder. Never fails.
InferredArea infer_area(const std::filesystem::path& project_path, const std::filesystem::path& root);

}  // namespace ombrix::atlas

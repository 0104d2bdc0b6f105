#pragma once
// Fills the scan fields of every discovered project, through the on-disk source-scan cache.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cache/source_scan_cache.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "model/project.hpp"
#include "model/scan_records.hpp"

namespace ombrix::source_scan {

// The aggregated scan of one project; each field moves into the project's field of the same name.
struct ProjectScan {
    std::vector<std::string> usings;               // sorted by bytes, each once
    std::vector<std::string> declared_namespaces;  // sorted by bytes, each once
    std::map<model::TypeKind, std::vector<std::string>> declared_types;  // names sorted, each once per kind
    std::map<std::string, model::TypeMetrics> type_metrics;              // partial declarations merged
    std::vector<std::string> referenced_types;     // sorted by bytes, each once
    std::vector<std::filesystem::path> source_files;  // scan order; position = file id
    bool operator==(const ProjectScan&) const = default;
};

// `root`: the path the projects were discovered from, as typed. The cache lies in
// ".ombrix/cache/source_scan.bin" beneath it, or beneath its folder when it names a file (a .sln
// or .csproj). None = no cache. Fails only with the error of scan_project_sources.
Status scan_projects(std::vector<model::Project>& projects, const std::optional<std::filesystem::path>& root);
// The same for a PATH already looked at.
Status scan_projects(std::vector<model::Project>& projects, const paths::InputPath& root);

// One ProjectScan per project, in input order. `cache_path`: the cache file to load and save;
// none = an in-memory cache for this call only. `discovery_root`: the normalised folder the
// projects were discovered from; a `bin` or `obj` folder at or above it does not exclude sources
// (none = every folder on a source's path counts).
Result<std::vector<ProjectScan>> scan_project_sources(
    const std::vector<model::Project>& projects, const std::optional<std::filesystem::path>& cache_path,
    const std::optional<std::filesystem::path>& discovery_root = std::nullopt);

// Source order: parent folders component by component (a folder's own files before those of its
// subfolders), then file names by bytes. True when `a` sorts before `b`.
bool cmp_parent_then_name(const std::filesystem::path& a, const std::filesystem::path& b);

// Removes every cache entry whose key is not in `keep`.
void retain_keys_in(cache::SourceScanCache& cache, const std::unordered_set<std::string>& keep);

}  // namespace ombrix::source_scan

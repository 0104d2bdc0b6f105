#include "sln/discovery.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

#include "core/fs.hpp"
#include "core/log.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "core/walk.hpp"
#include "sln/csproj.hpp"
#include "sln/solution.hpp"

namespace ombrix::sln {

namespace {

namespace stdfs = std::filesystem;

// Discovery's warnings keep the log target of the command line, where users have always seen them.
constexpr std::string_view kTarget = "ombrix::cli";

enum class FileKind { project, solution, other };

using text::iequals_ascii;

FileKind kind_of(const stdfs::path& path) {
    const std::string name = path.filename().native();
    const auto ext = text::name_extension(name);
    if (!ext) return FileKind::other;
    if (iequals_ascii(*ext, "csproj")) return FileKind::project;
    if (iequals_ascii(*ext, "sln")) return FileKind::solution;
    return FileKind::other;
}

Status append_solution_entries(const stdfs::path& solution, std::vector<stdfs::path>& candidates) {
    OMBRIX_TRY_BIND(auto entries, read_solution(solution));
    for (auto& entry : entries) candidates.push_back(std::move(entry.path));
    return {};
}

// Fills version-less package references from the nearest Directory.Packages.props.
Status apply_central_versions(model::Project& project) {
    const bool needs_versions = std::any_of(project.package_refs.begin(), project.package_refs.end(),
                                            [](const model::PackageReference& p) { return !p.version; });
    if (!needs_versions) return {};
    OMBRIX_TRY_BIND(auto props, find_packages_props(project.path));
    if (!props || (props)->versions.empty()) return {};
    const auto& versions = (props)->versions;
    for (auto& package : project.package_refs) {
        if (package.version) continue;
        if (auto it = versions.find(package.name); it != versions.end()) package.version = it->second;
    }
    return {};
}

}  // namespace


void classify_project_file(const stdfs::path& path, DiscoveredFiles& files) {
    switch (kind_of(path)) {
        case FileKind::project: files.projects.push_back(path); break;
        case FileKind::solution: files.solutions.push_back(path); break;
        case FileKind::other: break;
    }
}

DiscoveredFiles discover_project_files(const stdfs::path& root) {
    return discover_project_files(paths::classify_input_path(root));
}

DiscoveredFiles discover_project_files(const paths::InputPath& input) {
    const stdfs::path& root = input.typed;
    DiscoveredFiles files;
    if (input.is_file) {
        classify_project_file(root, files);
        return files;
    }
    walk::Walker walker(root);
    while (auto item = walker.next()) {
        // Unreadable folders, broken links and bad ignore files are skipped without a word.
        if (!item->ok()) continue;
        const walk::Entry& entry = item->value();
        if (entry.type == walk::EntryType::file) classify_project_file(entry.path, files);
    }
    paths::sort_paths(files.solutions);
    paths::sort_paths(files.projects);
    return files;
}

void sort_projects_by_name(std::vector<model::Project>& projects) {
    // std::string compares as unsigned bytes, so this is UTF-8 byte order.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const model::Project& a, const model::Project& b) { return a.name < b.name; });
}

void resolve_project_references(std::vector<model::Project>& projects) {
    // Later records replace earlier ones, so among names equal but for case the last sorted wins.
    std::unordered_map<std::string, stdfs::path> by_name;
    for (const auto& project : projects) by_name[unicode::to_lower(project.name)] = project.path;

    for (auto& project : projects) {
        std::vector<std::string> kept;
        std::vector<stdfs::path> found;
        for (auto& text : project.assembly_refs) {
            const std::string_view simple = std::string_view(text).substr(0, text.find(','));
            const auto it = by_name.find(unicode::to_lower(unicode::trim(simple)));
            if (it != by_name.end() && it->second != project.path) {
                found.push_back(it->second);
            } else {
                kept.push_back(std::move(text));
            }
        }
        project.assembly_refs = std::move(kept);
        if (found.empty()) continue;
        std::set<stdfs::path> declared;
        for (const auto& ref : project.project_refs) declared.insert(paths::normalize_path(ref));
        for (auto& ref : found) {
            if (!declared.count(ref)) project.project_refs.push_back(std::move(ref));
        }
    }
}

Result<std::vector<model::Project>> discover_projects(const stdfs::path& path) {
    return discover_projects(paths::classify_input_path(path));
}

Result<std::vector<model::Project>> discover_projects(const paths::InputPath& input) {
    const stdfs::path& path = input.typed;
    std::vector<stdfs::path> candidates;
    if (input.stat_errno != 0) {
        // A mistyped PATH must not look like an empty repository.
        return os_error(input.stat_errno).context(fmt::format("resolving {}", path.string()));
    }
    // Anything but a folder is PATH as a file: a FIFO or a device named App.csproj then fails like
    // an unreadable project file instead of being walked as an empty tree.
    if (input.is_file) {
        switch (kind_of(path)) {
            case FileKind::project: candidates.push_back(path); break;
            case FileKind::solution: OMBRIX_TRY(append_solution_entries(path, candidates)); break;
            case FileKind::other: return make_error("unsupported file: {}", path.string());
        }
    } else {
        DiscoveredFiles files = discover_project_files(input);
        for (const auto& solution : files.solutions) OMBRIX_TRY(append_solution_entries(solution, candidates));
        for (auto& project : files.projects) candidates.push_back(std::move(project));
    }

    std::set<stdfs::path> taken;
    std::vector<model::Project> projects;
    for (const auto& candidate : candidates) {
        stdfs::path normalized = paths::normalize_path(candidate);
        // Registered before reading, so a file that fails is warned about only once.
        if (!taken.insert(normalized).second) continue;
        // A path text holding a NUL (from a solution entry) names no file at all.
        int missing = 0;
        struct stat cst;
        if (fs::contains_nul(normalized)) {
            missing = ENOENT;
        } else if (::stat(normalized.c_str(), &cst) != 0) {
            missing = errno;
        }
        if (missing == ENOENT || missing == ENOTDIR) {
            log::warn(kTarget, "referenced csproj not found: {}", normalized.string());
            continue;
        }
        if (missing != 0) {
            // A folder on the way that we may not enter, a link loop: the system's reason, not "not found".
            log::warn(kTarget, "skipping {}: reading {}: {}", normalized.string(), normalized.string(),
                      os_error(missing).message());
            continue;
        }
        auto project = read_csproj(normalized);
        if (!project) {
            log::warn(kTarget, "skipping {}: {}", normalized.string(), project.error().joined());
            continue;
        }
        OMBRIX_TRY(apply_central_versions(*project));
        projects.push_back(std::move(*project));
    }

    sort_projects_by_name(projects);
    resolve_project_references(projects);
    return projects;
}

}  // namespace ombrix::sln

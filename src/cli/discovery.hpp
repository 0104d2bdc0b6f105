#pragma once
// Turns PATH (a folder, a .sln or a .csproj) into the projects it holds, sorted by name.

#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "sln/project.hpp"

namespace ombrix::cli {

// The solution and project files found below a folder, each list in path order, each path the
// walk's root joined with the path below it (not normalised).
struct DiscoveredFiles {
    std::vector<std::filesystem::path> solutions;
    std::vector<std::filesystem::path> projects;
};

// Reads every project that PATH yields (the file itself, a solution's entries, or the solutions
// and project files below a folder), each once, with central package versions filled in and
// assembly references to discovered projects turned into project references; sorted by name.
// Fails when PATH does not exist ("resolving {}"), is a file of another kind ("unsupported file: {}"),
// or a solution or a needed Directory.Packages.props cannot be read or parsed ("parsing {}" naming
// the props file). Projects are left out with a warning: "referenced csproj not found: {}" when the
// file does not exist (or its path text holds a NUL), "skipping {}: {}" with the reason when it
// cannot be reached or read (a folder on the way we may not enter, a FIFO) or is not valid XML.
// PATH that exists and is not a folder is taken as a file, whatever its kind.
Result<std::vector<sln::Project>> discover_projects(const std::filesystem::path& path);

// The .sln and .csproj files below `root` (or `root` itself when it is a file). Honours .ignore
// everywhere and git's ignore files inside a repository; never fails: walk errors are dropped.
DiscoveredFiles discover_project_files(const std::filesystem::path& root);

// Appends `path` to `files.projects` (extension "csproj", any case) or `files.solutions`
// ("sln", any case); any other path is left out.
void classify_project_file(const std::filesystem::path& path, DiscoveredFiles& files);

// Turns each assembly reference whose simple name (before the first ',', trimmed, lower-cased)
// names another listed project into a project reference to it, unless the project file already
// references that file.
void resolve_project_references(std::vector<sln::Project>& projects);

// Stable sort by name, byte by byte.
void sort_projects_by_name(std::vector<sln::Project>& projects);

// Stable sort in path order: component by component, names by their bytes, a path whose components
// run out first sorting first (so "a/b.csproj" comes before "a.b/c.csproj").
void sort_paths(std::vector<std::filesystem::path>& paths);

}  // namespace ombrix::cli

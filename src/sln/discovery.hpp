#pragma once
// Turns PATH (a folder, a .sln or a .csproj) into the projects it holds, sorted by name.

#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "model/project.hpp"

namespace ombrix::sln {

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
Result<std::vector<model::Project>> discover_projects(const std::filesystem::path& path);
// The same for a PATH already looked at.
Result<std::vector<model::Project>> discover_projects(const paths::InputPath& input);

// The .sln and .csproj files below `root` (or `root` itself when it is a file). Honours .ignore
// everywhere and git's ignore files inside a repository; never fails: walk errors are dropped.
DiscoveredFiles discover_project_files(const std::filesystem::path& root);
DiscoveredFiles discover_project_files(const paths::InputPath& root);

// Appends `path` to `files.projects` (extension "csproj", any case) or `files.solutions`
// ("sln", any case); any other path is left out.
void classify_project_file(const std::filesystem::path& path, DiscoveredFiles& files);

// Turns each assembly reference whose simple name (before the first ',', trimmed, lower-cased)
// names another listed project into a project reference to it, unless the project file already
// references that file.
void resolve_project_references(std::vector<model::Project>& projects);

// Stable sort by name, byte by byte.
void sort_projects_by_name(std::vector<model::Project>& projects);

}  // namespace ombrix::sln

#pragma once
// Turns PATH (a folder, a .sln or a .csproj) into the projects it holds, sorted by name.

#include <filesystem>
#include <vector>

#include "core/error.hpp"
#include "sln/project.hpp"

namespace ombrix::cli {

Result<std::vector<sln::Project>> discover_projects(const std::filesystem::path& path);

}  // namespace ombrix::cli

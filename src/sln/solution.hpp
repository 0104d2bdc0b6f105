#pragma once
// Reads the C# project entries of a Visual Studio solution file (.sln).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace ombrix::sln {

struct SolutionProject {
    std::string name;            // the entry's first quoted field
    std::filesystem::path path;  // the solution's folder joined with the entry's relative path
    bool operator==(const SolutionProject&) const = default;
};

// The C# project entries of the solution file, in file order. Fails with "reading {}" (the path
// as handed in) when the file cannot be read as UTF-8 text.
Result<std::vector<SolutionProject>> read_solution(const std::filesystem::path& path);

// The C# project entries of a solution's text: lines beginning with "Project(" whose second quoted
// field ends in ".csproj" (any case). The relative path is joined to `folder` with its '\'
// separators turned into '/'; nothing is normalised or tested for existence. Never fails.
std::vector<SolutionProject> parse_solution_text(std::string_view text, const std::filesystem::path& folder);

}  // namespace ombrix::sln

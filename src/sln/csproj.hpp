#pragma once
// Reads a project file (.csproj) into a Project record, and the central package versions of the
// nearest "Directory.Packages.props". No build evaluation: properties, conditions, imports and
// item updates are not interpreted; only the pieces named below are taken, as written.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "model/project.hpp"

namespace ombrix::sln {

// The nearest "Directory.Packages.props" and its versions (package name exactly as written,
// case-sensitive, to version text).
struct CentralPackageVersions {
    std::filesystem::path path;
    std::map<std::string, std::string> versions;
};

// A Project with id, path, name, sdk_style, target_frameworks, package_refs, project_refs and
// assembly_refs set and the scan fields empty. Fails with "reading {}" (the path as handed in)
// when the file cannot be read as UTF-8 text, and with "xml error: {}" on broken XML.
Result<model::Project> read_csproj(const std::filesystem::path& path);

// Looks for "Directory.Packages.props" in the folder of `start` (a project file, or a folder)
// and then in each folder above it; the first one found is read, even when it holds no versions.
// Fails with "reading {}" naming the found file when it cannot be read, and with
// "parsing {}: xml error: {}" naming it on broken XML.
Result<std::optional<CentralPackageVersions>> find_packages_props(const std::filesystem::path& start);

// The PackageVersion items of a "Directory.Packages.props" text, under any parent; a later item
// of the same name replaces the earlier version. Fails with "xml error: {}".
Result<std::map<std::string, std::string>> read_packages_props(std::string_view text);

}  // namespace ombrix::sln

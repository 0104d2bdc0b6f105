#pragma once
// Fills the scan fields of every discovered project, through the on-disk source-scan cache.

#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "sln/project.hpp"

namespace ombrix::source_scan {

// `root`: where the cache lies (".ombrix/cache/source_scan.bin" beneath it); none = no cache.
Status scan_projects(std::vector<sln::Project>& projects, const std::optional<std::filesystem::path>& root);

}  // namespace ombrix::source_scan

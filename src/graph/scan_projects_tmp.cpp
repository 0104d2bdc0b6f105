// Temporary stand-in for the project source scan until it lands on main; dropped at merge.

#include "source_scan/project_scan.hpp"

namespace ombrix::source_scan {

Status scan_projects(std::vector<sln::Project>&, const std::optional<std::filesystem::path>&) {
    return make_error("source scan is not available yet");
}

}  // namespace ombrix::source_scan

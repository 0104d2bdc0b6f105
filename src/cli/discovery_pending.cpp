// Project discovery is not built yet: commands that need projects fail clearly instead of
// printing an empty result.
#include "cli/discovery.hpp"

namespace ombrix::cli {

Result<std::vector<sln::Project>> discover_projects(const std::filesystem::path&) {
    return make_error("project discovery is not available yet in this version of ombrix");
}

}  // namespace ombrix::cli

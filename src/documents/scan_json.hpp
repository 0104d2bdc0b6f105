#pragma once
// The JSON form of the project list that `scan --format json` prints.

#include <string>
#include <vector>

#include "core/error.hpp"
#include "model/project.hpp"

namespace ombrix::documents {

// The pretty JSON array of the projects, in the given order. Fails on a path that is not UTF-8.
Result<std::string> render_scan_json(const std::vector<model::Project>& projects);

}  // namespace ombrix::documents

#pragma once
// The build-deps.json and build-plan.json documents, pretty and compact.

#include <string>

#include "core/error.hpp"
#include "graph/build_plan.hpp"

namespace ombrix::documents {

// Fail only with "path contains invalid UTF-8 characters".
Result<std::string> render_build_deps(const graph::BuildDeps& doc);
Result<std::string> render_build_deps_compact(const graph::BuildDeps& doc);

std::string render_build_plan(const graph::BuildPlan& plan);
std::string render_build_plan_compact(const graph::BuildPlan& plan);

}  // namespace ombrix::documents

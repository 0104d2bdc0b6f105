#pragma once
// The written form of the references document.

#include <string>

#include "core/error.hpp"
#include "references/references.hpp"

namespace ombrix::documents {

// YAML (`yaml`, whatever `compact` says), compact JSON (`compact`) or pretty JSON: "projects", each
// with "name", "path" and, when not empty, "resolved_cross_project", "ambiguous" and "external".
// Fails with "path contains invalid UTF-8 characters" on a path that is not UTF-8.
Result<std::string> render_references(const references::ReferencesReport& report, bool yaml, bool compact);

}  // namespace ombrix::documents

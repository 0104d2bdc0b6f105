#pragma once
// The documents that `check-bindings --format yaml|json` writes: the flat list of findings and,
// with --dlls, the causes and unused redirects.

#include <vector>

#include "binding_redirects/causes.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "model/finding.hpp"

namespace ombrix::documents {

// An array with one flat finding per finding, in list order: "kind" first, then the kind's fields.
// Fails with "path contains invalid UTF-8 characters".
Result<json::Tree> findings_list_document(const std::vector<model::Finding>& findings);

// An array of exactly two arrays: the causes ("config_path", "assembly_name", "referenced_version"
// as "1.2.3.4", "referencing_dll"), then the unused redirects ("config_path", "assembly_name",
// "old_version", "new_version"), each in list order. Fails like findings_list_document.
Result<json::Tree> redirect_causes_document(const std::vector<binding_redirects::RedirectCause>& causes,
                                            const std::vector<binding_redirects::UnusedRedirect>& unused);

}  // namespace ombrix::documents

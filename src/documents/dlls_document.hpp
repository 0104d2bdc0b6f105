#pragma once
// The document that `dlls --format yaml|json` writes.

#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "dotnet_dll/assembly.hpp"

namespace ombrix::documents {

// An array with one object per assembly, keys in the order "path", "assembly_name" (null when
// absent), "version" (its text form, null when absent), "public_key_token" (left out when absent),
// "references" (texts of format_assembly_reference, always present). Fails with "path contains
// invalid UTF-8 characters".
Result<json::Tree> dlls_document(const std::vector<dotnet_dll::AssemblyInfo>& assemblies);

}  // namespace ombrix::documents

#pragma once
// What the `dlls` command shows of the assemblies it read: the document tree and the text report.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "dotnet_dll/assembly.hpp"

namespace ombrix::dotnet_dll {

// Clears every record's and every reference's public key token (the output without --pkt).
void drop_public_key_tokens(std::vector<AssemblyInfo>& assemblies);

// The document written as YAML or JSON: an array with one object per assembly, keys in the order
// "path", "assembly_name" (null when absent), "version" (its text form, null when absent),
// "public_key_token" (left out when absent), "references" (texts of format_assembly_reference,
// always present). Fails with "path contains invalid UTF-8 characters".
Result<nlohmann::ordered_json> dlls_document(const std::vector<AssemblyInfo>& assemblies);

// The coloured report for people, ending with a line break. Names, references and paths are
// shown through text::terminal_safe, so the report never fails.
std::string render_dlls_text(const std::vector<AssemblyInfo>& assemblies);

}  // namespace ombrix::dotnet_dll

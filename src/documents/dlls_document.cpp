/*
 * Builds the dlls output as one JSON object per assembly, in input order. A missing name or
 * version becomes an explicit null, while a missing public key token is left out, so
 * public_key_token is the only key that can be absent.
 */
#include "documents/dlls_document.hpp"

#include <utility>

#include "core/json.hpp"

namespace ombrix::documents {

using Json = json::Tree;

Result<Json> dlls_document(const std::vector<dotnet_dll::AssemblyInfo>& assemblies) {
    Json doc = Json::array();
    for (const dotnet_dll::AssemblyInfo& info : assemblies) {
        // Path conversion runs first; a failure returns the error and drops the whole array.
        OMBRIX_TRY_BIND(auto path, json::path_text(info.path));
        Json entry = Json::object();
        entry["path"] = std::move(path);
        entry["assembly_name"] = info.assembly_name ? Json(*info.assembly_name) : Json(nullptr);
        entry["version"] = info.version ? Json(dotnet_dll::format_assembly_version(*info.version)) : Json(nullptr);
        if (info.public_key_token) entry["public_key_token"] = *info.public_key_token;
        Json references = Json::array();
        // References keep the order of info.references and are written as the text from
        // format_assembly_reference.
        for (const dotnet_dll::AssemblyReference& ref : info.references) references.push_back(dotnet_dll::format_assembly_reference(ref));
        entry["references"] = std::move(references);
        doc.push_back(std::move(entry));
    }
    return doc;
}

}  // namespace ombrix::documents

/*
 * Builds the JSON trees for the binding-check output: a flat list of findings, and a two-element
 * array that pairs redirect causes with unused redirects. Each record converts its path fields
 * through json::path_text first. A path that fails conversion aborts the whole document, and its
 * error is returned instead of a partial tree.
 */
#include "documents/bindings_document.hpp"

#include <utility>

#include "documents/checks_document.hpp"
#include "dotnet_dll/assembly.hpp"

namespace ombrix::documents {

using Json = json::Tree;

Result<Json> findings_list_document(const std::vector<model::Finding>& findings) {
    Json doc = Json::array();
    for (const model::Finding& finding : findings) {
        // Each flat finding comes from the checks document's serializer, so its shape and key
        // order ("kind" first) match the flat form used elsewhere; the first failing finding ends
        // the loop.
        OMBRIX_TRY_BIND(auto entry, serialize_flat_finding(finding));
        doc.push_back(std::move(entry));
    }
    return doc;
}

Result<Json> redirect_causes_document(const std::vector<binding_redirects::RedirectCause>& causes,
                                      const std::vector<binding_redirects::UnusedRedirect>& unused) {
    Json cause_list = Json::array();
    for (const binding_redirects::RedirectCause& c : causes) {
        // Both paths are converted before the entry is built, so a failure never leaves a
        // half-filled entry in cause_list.
        OMBRIX_TRY_BIND(auto config, json::path_text(c.config_path));
        OMBRIX_TRY_BIND(auto dll, json::path_text(c.referencing_dll));
        Json entry = Json::object();
        entry["config_path"] = std::move(config);
        entry["assembly_name"] = c.assembly_name;
        entry["referenced_version"] = dotnet_dll::format_assembly_version(c.referenced_version);
        entry["referencing_dll"] = std::move(dll);
        cause_list.push_back(std::move(entry));
    }
    Json unused_list = Json::array();
    for (const binding_redirects::UnusedRedirect& u : unused) {
        OMBRIX_TRY_BIND(auto config, json::path_text(u.config_path));
        Json entry = Json::object();
        entry["config_path"] = std::move(config);
        entry["assembly_name"] = u.assembly_name;
        entry["old_version"] = u.old_version;
        entry["new_version"] = u.new_version;
        unused_list.push_back(std::move(entry));
    }
    // Position, not a key, tells the two lists apart: index 0 holds the causes and index 1 the
    // unused redirects, and both are present even when empty.
    Json doc = Json::array();
    doc.push_back(std::move(cause_list));
    doc.push_back(std::move(unused_list));
    return doc;
}

}  // namespace ombrix::documents

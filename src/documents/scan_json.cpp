/*
 * Turns each scanned project into one JSON object and writes them as a pretty JSON array in the
 * given order. project_json writes its fields in a fixed order: declared types are grouped under
 * their kind word, type metrics go through serialize_type_metrics_map, and referenced types and
 * source files appear only when not empty. Any path that cannot become text stops the whole render
 * with that error.
 */
#include "documents/scan_json.hpp"

#include <utility>

#include "core/json.hpp"
#include "documents/type_metrics.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;

Result<Json> project_json(const model::Project& p) {
    Json o = Json::object();
    o["id"] = p.id;
    OMBRIX_TRY_BIND(auto path, json::path_text(p.path));
    o["path"] = std::move(path);
    o["name"] = p.name;
    o["sdk_style"] = p.sdk_style;
    o["target_frameworks"] = Json::array();
    for (const auto& tf : p.target_frameworks) o["target_frameworks"].push_back(tf);
    Json packages = Json::array();
    for (const auto& r : p.package_refs) {
        Json pr = Json::object();
        pr["name"] = r.name;
        // An absent version or private_assets is written as null, so both keys are present on
        // every package reference.
        pr["version"] = r.version ? Json(*r.version) : Json(nullptr);
        pr["private_assets"] = r.private_assets ? Json(*r.private_assets) : Json(nullptr);
        packages.push_back(std::move(pr));
    }
    o["package_refs"] = std::move(packages);
    Json refs = Json::array();
    for (const auto& r : p.project_refs) {
        // Project references and source files are paths and can fail the text conversion, unlike
        // the plain texts around them.
        OMBRIX_TRY_BIND(auto text, json::path_text(r));
        refs.push_back(std::move(text));
    }
    o["project_refs"] = std::move(refs);
    o["assembly_refs"] = Json::array();
    for (const auto& a : p.assembly_refs) o["assembly_refs"].push_back(a);
    o["usings"] = Json::array();
    for (const auto& u : p.usings) o["usings"].push_back(u);
    o["declared_namespaces"] = Json::array();
    for (const auto& n : p.declared_namespaces) o["declared_namespaces"].push_back(n);
    Json declared = Json::object();
    for (const auto& [kind, names] : p.declared_types) {
        Json list = Json::array();
        for (const auto& n : names) list.push_back(n);
        declared[std::string(model::type_kind_word(kind))] = std::move(list);
    }
    o["declared_types"] = std::move(declared);
    // metrics starts as null; serialize_type_metrics_map replaces it with an object, which is
    // empty when the project has no type metrics.
    Json metrics;
    serialize_type_metrics_map(p.type_metrics, metrics);
    o["type_metrics"] = std::move(metrics);
    if (!p.referenced_types.empty()) {
        o["referenced_types"] = Json::array();
        for (const auto& t : p.referenced_types) o["referenced_types"].push_back(t);
    }
    if (!p.source_files.empty()) {
        Json files = Json::array();
        for (const auto& f : p.source_files) {
            OMBRIX_TRY_BIND(auto text, json::path_text(f));
            files.push_back(std::move(text));
        }
        o["source_files"] = std::move(files);
    }
    return o;
}

}  // namespace

Result<std::string> render_scan_json(const std::vector<model::Project>& projects) {
    Json doc = Json::array();
    for (const auto& p : projects) {
        // The first project that fails returns its error, and no array is written.
        OMBRIX_TRY_BIND(auto o, project_json(p));
        doc.push_back(std::move(o));
    }
    return json::dump(doc, false);
}

}  // namespace ombrix::documents

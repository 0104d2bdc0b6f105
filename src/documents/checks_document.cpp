/*
 * Serializes analysis findings into ordered JSON in two shapes: the bucketed findings mapping and
 * the flat per-finding mapping. An overload set of fields() turns each element record into an
 * object of its fields in a fixed key order. put_list and serialize_flat_finding both dispatch
 * through it, so a record's keys match in both shapes. Paths go through path_value and can fail; a
 * failure stops serialization and is returned. Empty buckets are left out instead of being written
 * as empty lists.
 */
#include "documents/checks_document.hpp"

#include <utility>
#include <variant>

#include "core/document.hpp"
#include "core/json.hpp"

namespace ombrix::documents {

namespace {

using Json = nlohmann::ordered_json;

using json::path_value;
using json::text_array;

// (project, version) pairs: a list of two-text lists.
Json version_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Json a = Json::array();
    // Each pair becomes a two-item list in the pair's order, e.g. {"App", "1.2.0"} is written as
    // ["App", "1.2.0"].
    for (const auto& [first, second] : pairs) a.push_back(Json::array({first, second}));
    return a;
}

// (configuration file, version) pairs.
Result<Json> config_version_pairs(const std::vector<std::pair<std::filesystem::path, std::string>>& pairs) {
    Json a = Json::array();
    for (const auto& [config, version] : pairs) {
        // The configuration path is converted before the pair is added, so a failing path leaves
        // nothing partial in the list.
        OMBRIX_TRY_BIND(auto path, path_value(config));
        a.push_back(Json::array({std::move(path), version}));
    }
    return a;
}

// The fields of the element records, in order; the flat form puts "kind" before them.
Result<Json> fields(const model::UnresolvedProjectRef& f) {
    OMBRIX_TRY_BIND(auto target, path_value(f.target));
    Json o = Json::object();
    o["project"] = f.project;
    o["target"] = std::move(target);
    return o;
}

// This overload returns Result although it cannot fail, so that every fields overload has the same
// shape for put_list and std::visit.
Result<Json> fields(const model::VersionConflict& f) {
    Json o = Json::object();
    o["package"] = f.package;
    o["versions"] = version_pairs(f.versions);
    return o;
}

Result<Json> fields(const model::ForbiddenAreaEdge& f) {
    Json o = Json::object();
    o["from_project"] = f.from_project;
    o["from_area"] = f.from_area;
    o["to_project"] = f.to_project;
    o["to_area"] = f.to_area;
    o["reason"] = f.reason;
    return o;
}

Result<Json> fields(const model::InvertedRedirect& f) {
    OMBRIX_TRY_BIND(auto config, path_value(f.config_path));
    Json o = Json::object();
    o["config_path"] = std::move(config);
    o["assembly_name"] = f.assembly_name;
    o["old_version"] = f.old_version;
    o["new_version"] = f.new_version;
    return o;
}

Result<Json> fields(const model::InconsistentRedirect& f) {
    OMBRIX_TRY_BIND(auto versions, config_version_pairs(f.versions));
    Json o = Json::object();
    o["assembly_name"] = f.assembly_name;
    o["versions"] = std::move(versions);
    return o;
}

Result<Json> fields(const model::DuplicateRedirect& f) {
    OMBRIX_TRY_BIND(auto config, path_value(f.config_path));
    Json o = Json::object();
    o["config_path"] = std::move(config);
    o["assembly_name"] = f.assembly_name;
    o["versions"] = text_array(f.versions);
    return o;
}

Result<Json> fields(const model::Cycle& f) {
    Json o = Json::object();
    o["projects"] = text_array(f.projects);
    return o;
}

Result<Json> fields(const model::OrphanProject& f) {
    Json o = Json::object();
    o["project"] = f.project;
    return o;
}

Result<Json> fields(const model::UnusedPackageRef& f) {
    Json o = Json::object();
    o["project"] = f.project;
    o["package"] = f.package;
    return o;
}

Result<Json> fields(const model::UndeclaredUsage& f) {
    Json o = Json::object();
    o["project"] = f.project;
    o["namespace"] = f.namespace_name;
    return o;
}

// A bucket of element records as a list; left out of `out` when empty.
template <typename T>
Status put_list(Json& out, const char* key, const std::vector<T>& bucket) {
    // Returning early keeps an empty bucket's key absent from the mapping rather than present with
    // [].
    if (bucket.empty()) return {};
    Json a = Json::array();
    for (const auto& element : bucket) {
        // fields is resolved by overload on T, so each bucket's element type needs a matching
        // overload above.
        OMBRIX_TRY_BIND(auto o, fields(element));
        a.push_back(std::move(o));
    }
    out[key] = std::move(a);
    return {};
}

void put_map(Json& out, const char* key, const std::map<std::string, std::vector<std::string>>& bucket) {
    if (bucket.empty()) return;
    Json o = Json::object();
    // std::map iterates by key, so projects are written in byte order of their names, each with
    // its text list.
    for (const auto& [project, list] : bucket) o[project] = text_array(list);
    out[key] = std::move(o);
}

}  // namespace

Result<Json> serialize_findings(const analysis::Findings& f) {
    Json out = Json::object();
    // Cycles are plain lists of project names, so they are written as a list of text lists
    // directly rather than through fields.
    if (!f.cycles.empty()) {
        Json a = Json::array();
        for (const auto& cycle : f.cycles) a.push_back(text_array(cycle));
        out["cycles"] = std::move(a);
    }
    if (!f.orphan_projects.empty()) out["orphan_projects"] = text_array(f.orphan_projects);
    OMBRIX_TRY(put_list(out, "unresolved_project_refs", f.unresolved_project_refs));
    OMBRIX_TRY(put_list(out, "version_conflicts", f.version_conflicts));
    // These two buckets are maps from project to names, not element records, and they cannot fail,
    // so they go through put_map without OMBRIX_TRY.
    put_map(out, "unused_package_refs", f.unused_package_refs);
    put_map(out, "undeclared_usages", f.undeclared_usages);
    OMBRIX_TRY(put_list(out, "forbidden_area_edges", f.forbidden_area_edges));
    OMBRIX_TRY(put_list(out, "binding_redirect_inverted", f.binding_redirect_inverted));
    OMBRIX_TRY(put_list(out, "binding_redirect_inconsistent", f.binding_redirect_inconsistent));
    OMBRIX_TRY(put_list(out, "duplicate_binding_redirects", f.duplicate_binding_redirects));
    return out;
}

Result<Json> serialize_flat_finding(const model::Finding& finding) {
    // The generic lambda picks the fields overload for whichever alternative the variant holds.
    OMBRIX_TRY_BIND(auto body, std::visit([](const auto& f) { return fields(f); }, finding));
    Json out = Json::object();
    // "kind" is set before the fields are copied in, so it is the first key of the ordered object.
    out["kind"] = std::string(model::kind_text(model::finding_kind(finding)));
    for (auto& [key, value] : body.items()) out[key] = std::move(value);
    return out;
}

Result<std::string> render_checks(const analysis::Findings& findings, bool yaml, bool compact) {
    OMBRIX_TRY_BIND(auto doc, serialize_findings(findings));
    // The choice among YAML, compact JSON and pretty JSON is left to document::render.
    return document::render(doc, yaml, compact);
}

}  // namespace ombrix::documents

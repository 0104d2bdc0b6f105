/*
 * Turns an Atlas into an ordered JSON tree and renders it as text. The area and project helpers
 * build their mappings, serialize_atlas assembles the document, and render_atlas passes the tree
 * to the shared renderer. ordered_json keeps keys in insertion order, so the output key order
 * follows the assignments here. Every path goes through path_value, and its first failure ends the
 * whole serialization.
 */
#include "atlas/atlas_document.hpp"

#include <utility>

#include "core/document.hpp"
#include "core/json.hpp"
#include "documents/checks_document.hpp"
#include "documents/totals.hpp"

namespace ombrix::atlas {

namespace {

using Json = nlohmann::ordered_json;

using json::path_value;
using json::text_array;

Result<Json> area_json(const AtlasArea& area) {
    // The path is converted before the object is built, so a failure returns before anything is
    // assembled.
    OMBRIX_TRY_BIND(auto root, path_value(area.root));
    Json o = Json::object();
    o["name"] = area.name;
    o["root"] = std::move(root);
    o["project_count"] = area.project_count;
    o["projects"] = text_array(area.projects);
    return o;
}

// A bare name as a text; a versioned reference as a mapping.
Json ref_json(const ExternalRef& ref) {
    // An unversioned reference becomes a plain string, while a versioned one becomes {name,
    // version}.
    if (!ref.version) return Json(ref.name);
    Json o = Json::object();
    o["name"] = ref.name;
    o["version"] = *ref.version;
    return o;
}

Result<Json> project_json(const AtlasProject& p) {
    OMBRIX_TRY_BIND(auto path, path_value(p.path));
    Json o = Json::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["path"] = std::move(path);
    o["area"] = p.area;
    o["sdk_style"] = p.sdk_style;
    o["target_frameworks"] = text_array(p.target_frameworks);
    o["project_refs"] = text_array(p.project_refs);
    Json refs = Json::array();
    for (const auto& r : p.refs) refs.push_back(ref_json(r));
    o["refs"] = std::move(refs);
    o["fan_in"] = p.fan_in;
    o["fan_out"] = p.fan_out;
    o["layer"] = p.layer;
    o["in_cycle"] = p.in_cycle;
    // Without a weight, the key is left out rather than written as null.
    if (p.weight) o["weight"] = documents::serialize_totals(*p.weight);
    return o;
}

}  // namespace

Result<Json> serialize_atlas(const Atlas& atlas) {
    OMBRIX_TRY_BIND(auto root, path_value(atlas.root));
    Json doc = Json::object();
    doc["root"] = std::move(root);
    doc["composition_roots"] = text_array(atlas.composition_roots);

    Json areas = Json::array();
    for (const auto& area : atlas.areas) {
        OMBRIX_TRY_BIND(auto o, area_json(area));
        areas.push_back(std::move(o));
    }
    doc["areas"] = std::move(areas);

    Json projects = Json::array();
    for (const auto& p : atlas.projects) {
        OMBRIX_TRY_BIND(auto o, project_json(p));
        projects.push_back(std::move(o));
    }
    doc["projects"] = std::move(projects);

    Json cycles = Json::array();
    // Each cycle becomes a nested list of display ids, kept in cycle-search order.
    for (const auto& cycle : atlas.cycles) cycles.push_back(text_array(cycle));
    doc["cycles"] = std::move(cycles);
    doc["orphans"] = text_array(atlas.orphans);

    Json unresolved = Json::array();
    for (const auto& u : atlas.unresolved) {
        OMBRIX_TRY_BIND(auto target, path_value(u.target));
        Json o = Json::object();
        o["from"] = u.from;
        o["target"] = std::move(target);
        unresolved.push_back(std::move(o));
    }
    doc["unresolved"] = std::move(unresolved);

    // The findings key is left out entirely when no bucket holds an entry, so unchecked atlases
    // show no empty findings.
    if (!atlas.findings.is_empty()) {
        OMBRIX_TRY_BIND(auto findings, documents::serialize_findings(atlas.findings));
        doc["findings"] = std::move(findings);
    }
    return doc;
}

Result<std::string> render_atlas(const Atlas& atlas, bool yaml, bool compact) {
    OMBRIX_TRY_BIND(auto doc, serialize_atlas(atlas));
    return document::render(doc, yaml, compact);
}

}  // namespace ombrix::atlas

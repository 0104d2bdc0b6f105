/*
 * Renders the endpoints report as a projects document, adding to each project its area and a list
 * of endpoint objects. Methods and users collapse to a bare text when they carry nothing beyond
 * their name or type, so a written list can mix texts and objects. Optional members are written
 * only when set or non-empty. The project-list helper decides between YAML and JSON.
 */
#include "documents/endpoints_document.hpp"

#include <utility>

#include "core/json.hpp"
#include "documents/project_list.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;
using endpoints::Endpoint;
using endpoints::EndpointMethod;
using endpoints::EndpointUser;

Json method_tree(const EndpointMethod& m) {
    // A method with only a name is written as that name, e.g. "Get" instead of {"name": "Get"};
    // any verb, route, dto or extra makes it an object.
    if (!m.verb && !m.route && m.dtos.empty() && m.extras.empty()) return Json(m.name);
    Json o = Json::object();
    o["name"] = m.name;
    if (m.verb) o["verb"] = *m.verb;
    if (m.route) o["route"] = *m.route;
    if (!m.dtos.empty()) o["dtos"] = json::text_array(m.dtos);
    if (!m.extras.empty()) o["extras"] = json::text_array(m.extras);
    return o;
}

Json user_tree(const EndpointUser& u) {
    // A user without calls is written as just its type text.
    if (u.calls.empty()) return Json(u.type);
    Json o = Json::object();
    o["type"] = u.type;
    o["calls"] = json::text_array(u.calls);
    return o;
}

Json endpoint_tree(const Endpoint& e) {
    Json o = Json::object();
    o["kind"] = std::string(endpoints::endpoint_kind_word(e.kind));
    o["type"] = e.type;
    if (e.route) o["route"] = *e.route;
    if (!e.dtos.empty()) o["dtos"] = json::text_array(e.dtos);
    if (!e.extras.empty()) o["extras"] = json::text_array(e.extras);
    if (!e.methods.empty()) {
        Json methods = Json::array();
        for (const auto& m : e.methods) methods.push_back(method_tree(m));
        o["methods"] = std::move(methods);
    }
    if (!e.users.empty()) {
        Json users = Json::object();
        // Each project's users become one list in the users object, taken in the iteration order
        // of e.users.
        for (const auto& [project, list] : e.users) {
            Json a = Json::array();
            for (const auto& u : list) a.push_back(user_tree(u));
            json::append_member(users, project, std::move(a));
        }
        o["users"] = std::move(users);
    }
    return o;
}

}  // namespace

Result<std::string> render_endpoints(const endpoints::EndpointsReport& report, bool yaml, bool compact) {
    return render_projects_document(report.projects, [](const endpoints::ProjectEndpoints& p, Json& o) {
        if (!p.area.empty()) o["area"] = p.area;
        // "endpoints" is always written, as [] for a project without endpoints, unlike the
        // optional members inside each endpoint.
        Json list = Json::array();
        for (const auto& e : p.endpoints) list.push_back(endpoint_tree(e));
        o["endpoints"] = std::move(list);
    }, yaml, compact);
}

}  // namespace ombrix::documents

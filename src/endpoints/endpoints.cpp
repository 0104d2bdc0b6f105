/*
 * Classifies the scanned types of each project as endpoints and links every endpoint to the types
 * of the load that use it. detect_endpoints sends each declared type through endpoint_of_kind,
 * which tries the WCF contract, WCF client, Web API controller, SignalR hub and remoting tests in
 * that order and builds the record with build_endpoint. Attribute texts are matched by their name
 * before the first '(' and routes come from quoted_attribute_argument. Once every project's list
 * is final, an index from each endpoint's simple name to its (entry, position) place lets
 * find_users file the consuming types and their calls. Only then are the entries sorted by project
 * name, because the places are positions in the unsorted list.
 */
#include "endpoints/endpoints.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <utility>

#include "core/sort.hpp"
#include "model/path_compare.hpp"
#include "model/path_identity.hpp"

namespace ombrix::endpoints {

namespace {

using model::TypeKind;
using model::TypeMetrics;

// A verb attribute name paired with the HTTP verb it stands for.
struct VerbAttribute {
    std::string_view attribute;
    std::string_view verb;
};
// Searched linearly by verb_of; an attribute name must equal an entry exactly, so
// "HttpGetAttribute" or "HttpGetX" is no verb.
constexpr std::array<VerbAttribute, 7> kHttpVerbAttributes = {{
    {"HttpGet", "GET"},
    {"HttpPost", "POST"},
    {"HttpPut", "PUT"},
    {"HttpDelete", "DELETE"},
    {"HttpPatch", "PATCH"},
    {"HttpHead", "HEAD"},
    {"HttpOptions", "OPTIONS"},
}};

// The attribute text before its argument list.
std::string_view attribute_name(std::string_view attribute) {
    const size_t paren = attribute.find('(');
    return paren == std::string_view::npos ? attribute : attribute.substr(0, paren);
}

// Returns a pointer into the static table, valid for the program's lifetime, or nullptr when the
// name matches no verb; for "HttpPost('orders')" the name "HttpPost" yields the POST entry.
const VerbAttribute* verb_of(std::string_view attribute) {
    const std::string_view name = attribute_name(attribute);
    for (const auto& v : kHttpVerbAttributes) {
        if (v.attribute == name) return &v;
    }
    return nullptr;
}

// The attributes that classification and routing consume; collect_extras keeps every other one.
bool recognised(std::string_view attribute) {
    const std::string_view name = attribute_name(attribute);
    return name == "Route" || name == "RoutePrefix" || name == "ApiController" || name == "ServiceContract" ||
           name == "OperationContract" || verb_of(attribute) != nullptr;
}

// Matches on the name only, so "Route('x')" counts as a Route attribute.
bool has_attribute(const std::vector<std::string>& attributes, std::string_view name) {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const std::string& a) { return attribute_name(a) == name; });
}

// Exact comparison with each recorded base text, so a qualified base such as
// "System.Web.Mvc.Controller" does not equal "Controller".
bool has_base(const TypeMetrics& metrics, std::string_view base) {
    return std::find(metrics.bases.begin(), metrics.bases.end(), base) != metrics.bases.end();
}

// The text after the last dot, e.g. "Shop.Api.OrdersController" gives "OrdersController"; a name
// without a dot is returned whole.
std::string_view simple_name(std::string_view full_name) {
    const size_t dot = full_name.rfind('.');
    return dot == std::string_view::npos ? full_name : full_name.substr(dot + 1);
}

// The part every endpoint method shares: name, referenced types as recorded and the unrecognised
// attributes; verb and route stay absent.
EndpointMethod plain_method(const model::MethodMetrics& m) {
    EndpointMethod out;
    out.name = m.name;
    out.dtos = m.referenced_types;
    out.extras = collect_extras(m.attributes);
    return out;
}

// The methods with an OperationContract attribute, arguments allowed, in declaration order.
std::vector<EndpointMethod> wcf_operations(const TypeMetrics& metrics) {
    std::vector<EndpointMethod> out;
    for (const auto& m : metrics.methods) {
        if (has_attribute(m.attributes, "OperationContract")) out.push_back(plain_method(m));
    }
    return out;
}

// The methods that carry a verb attribute; the first such attribute gives the verb and, with a
// quoted argument, the route, else the method's first Route attribute does.
std::vector<EndpointMethod> webapi_methods(const TypeMetrics& metrics) {
    std::vector<EndpointMethod> out;
    for (const auto& m : metrics.methods) {
        auto verb_attribute = std::find_if(m.attributes.begin(), m.attributes.end(),
                                           [](const std::string& a) { return verb_of(a) != nullptr; });
        if (verb_attribute == m.attributes.end()) continue;
        EndpointMethod method = plain_method(m);
        method.verb = std::string(verb_of(*verb_attribute)->verb);
        // A verb attribute without a quoted argument, such as HttpGet or HttpGet(id), gives no
        // route here, so the Route fallback below is tried.
        method.route = quoted_attribute_argument(*verb_attribute);
        if (!method.route) {
            auto route = std::find_if(m.attributes.begin(), m.attributes.end(),
                                      [](const std::string& a) { return attribute_name(a) == "Route"; });
            // Only the first Route is looked at; if it has no quoted argument the method keeps no
            // route.
            if (route != m.attributes.end()) method.route = quoted_attribute_argument(*route);
        }
        out.push_back(std::move(method));
    }
    return out;
}

// The ApiController attribute alone is enough, even with no verb-marked method; a controller base
// alone is not, it also needs at least one method carrying a verb attribute.
bool is_webapi_controller(const TypeMetrics& metrics) {
    if (has_attribute(metrics.attributes, "ApiController")) return true;
    if (!has_base(metrics, "ControllerBase") && !has_base(metrics, "Controller") && !has_base(metrics, "ApiController"))
        return false;
    return std::any_of(metrics.methods.begin(), metrics.methods.end(), [](const model::MethodMetrics& m) {
        return std::any_of(m.attributes.begin(), m.attributes.end(),
                           [](const std::string& a) { return verb_of(a) != nullptr; });
    });
}

// The type-level route: the quoted argument of the first Route or RoutePrefix attribute only.
std::optional<std::string> controller_route(const TypeMetrics& metrics) {
    // The first Route or RoutePrefix decides even when its argument is unquoted, in which case the
    // route is absent and later ones are not tried.
    for (const auto& a : metrics.attributes) {
        const std::string_view name = attribute_name(a);
        if (name == "Route" || name == "RoutePrefix") return quoted_attribute_argument(a);
    }
    return std::nullopt;
}

// Gathers the dtos of all methods, drops the type's own simple name and sorts and dedups the rest;
// the methods themselves keep their dtos unfiltered.
Endpoint build_endpoint(std::string_view full_name, EndpointKind kind, std::optional<std::string> route,
                        std::vector<EndpointMethod> methods, const std::vector<std::string>& type_attributes) {
    Endpoint e;
    e.kind = kind;
    e.type = std::string(full_name);
    e.route = std::move(route);
    const std::string_view own = simple_name(full_name);
    for (const auto& m : methods) {
        for (const auto& d : m.dtos) {
            if (d != own) e.dtos.push_back(d);
        }
    }
    sort_unique(e.dtos);
    e.extras = collect_extras(type_attributes);
    e.methods = std::move(methods);
    return e;
}

// The tests run in a fixed order and the first that holds decides, so a type with both a
// ClientBase and a Hub base is a WCF client.
std::optional<Endpoint> endpoint_of_kind(std::string_view full_name, TypeKind kind, const TypeMetrics& metrics) {
    // ServiceContract marks a contract only on an interface; on anything else it decides nothing.
    if (kind == TypeKind::interface_ && has_attribute(metrics.attributes, "ServiceContract")) {
        return build_endpoint(full_name, EndpointKind::wcf_contract, std::nullopt, wcf_operations(metrics),
                              metrics.attributes);
    }
    if (has_base(metrics, "ClientBase")) {
        // Clients and remoting objects carry no methods.
        return build_endpoint(full_name, EndpointKind::wcf_client, std::nullopt, {}, metrics.attributes);
    }
    if (is_webapi_controller(metrics)) {
        return build_endpoint(full_name, EndpointKind::webapi_controller, controller_route(metrics),
                              webapi_methods(metrics), metrics.attributes);
    }
    if (has_base(metrics, "Hub")) {
        std::vector<EndpointMethod> methods;
        // Every method of a hub is listed, whether it has attributes or not.
        for (const auto& m : metrics.methods) methods.push_back(plain_method(m));
        return build_endpoint(full_name, EndpointKind::signalr_hub, std::nullopt, std::move(methods),
                              metrics.attributes);
    }
    if (has_base(metrics, "MarshalByRefObject")) {
        return build_endpoint(full_name, EndpointKind::remoting, std::nullopt, {}, metrics.attributes);
    }
    return std::nullopt;
}

// The first kind (in kind order) that declares each name.
std::map<std::string_view, TypeKind> first_kinds(const std::map<TypeKind, std::vector<std::string>>& declared) {
    // emplace keeps the first kind seen for a name, and the map iterates TypeKind in ascending
    // order, so a name declared under two kinds keeps the lower one. The keys view the strings of
    // `declared`, which must outlive the result.
    std::map<std::string_view, TypeKind> kinds;
    for (const auto& [kind, names] : declared) {
        for (const auto& n : names) kinds.emplace(n, kind);
    }
    return kinds;
}

// Where an endpoint stands: its project entry (in the order built) and its place in the entry.
using Place = std::pair<size_t, size_t>;

// Fills in the users of every endpoint in `entries`; `index` maps a simple name to the places of
// all endpoints sharing it, so same-named endpoints in different projects all gain the same users.
void find_users(const std::vector<model::Project>& projects, std::vector<ProjectEndpoints>& entries,
                const std::map<std::string_view, std::vector<Place>>& index) {
    // (consuming project, endpoint place, consuming type's simple name) -> the methods called.
    std::map<std::tuple<std::string_view, Place, std::string_view>, std::set<std::string>> usage;
    for (const auto& c : projects) {
        for (const auto& [full_name, metrics] : c.type_metrics) {
            // Rebuilt as a map from member name to type; with a repeated member name the last type
            // recorded wins.
            std::map<std::string_view, std::string_view> member_types;
            for (const auto& [member, type] : metrics.member_types) member_types[member] = type;
            // A referenced type equal to an endpoint's simple name makes this type a user of every
            // endpoint with that name.
            for (const auto& r : metrics.referenced_types) {
                auto places = index.find(r);
                if (places == index.end()) continue;
                for (const Place& place : places->second) {
                    const Endpoint& e = entries[place.first].endpoints[place.second];
                    // Only the endpoint's own full name is skipped; another type with the same
                    // simple name in another namespace still counts as a user.
                    if (e.type == full_name) continue;
                    // Creating the key records the user even when it calls nothing, so a user may
                    // have empty calls; consuming types with the same simple name in one project
                    // share a key and their calls merge.
                    auto& called = usage[{c.name, place, simple_name(full_name)}];
                    // A call counts when its receiver is the type name itself, as in a static
                    // call, or a member of this type declared with that type.
                    std::set<std::string_view> aliases{r};
                    for (const auto& [member, type] : member_types) {
                        if (type == r) aliases.insert(member);
                    }
                    std::set<std::string_view> method_names;
                    for (const auto& m : e.methods) method_names.insert(m.name);
                    for (const auto& m : metrics.methods) {
                        for (const auto& [receiver, member] : m.invocations) {
                            // Each invocation is a (receiver, member) pair; e.g. a member
                            // `_client` of type OrdersClient with the call ("_client", "Submit")
                            // records Submit when Submit is one of the endpoint's methods.
                            if (aliases.count(receiver) && method_names.count(member)) called.insert(member);
                        }
                    }
                }
            }
        }
    }

    // Regrouped by endpoint place, then consuming project; the usage map iterates by project, then
    // place, then type, so each list arrives in type order.
    std::map<Place, std::map<std::string_view, std::vector<EndpointUser>>> grouped;
    for (auto& [key, called] : usage) {
        const auto& [project, place, type] = key;
        // The set of calls becomes a vector already sorted and free of duplicates.
        grouped[place][project].push_back(EndpointUser{std::string(type), {called.begin(), called.end()}});
    }
    for (auto& [place, by_project] : grouped) {
        Endpoint& e = entries[place.first].endpoints[place.second];
        for (auto& [project, users] : by_project) {
            std::stable_sort(users.begin(), users.end(),
                             [](const EndpointUser& a, const EndpointUser& b) { return a.type < b.type; });
            users.erase(std::unique(users.begin(), users.end()), users.end());
            // Keyed by project name, replacing any earlier list for that project.
            e.users[std::string(project)] = std::move(users);
        }
    }
}

}  // namespace

std::string_view endpoint_kind_word(EndpointKind kind) {
    switch (kind) {
        case EndpointKind::wcf_contract: return "wcf-contract";
        case EndpointKind::wcf_client: return "wcf-client";
        case EndpointKind::webapi_controller: return "webapi-controller";
        case EndpointKind::signalr_hub: return "signalr-hub";
        case EndpointKind::remoting: return "remoting";
    }
    // Reached only for a value outside the five named kinds.
    return "wcf-contract";
}

// Example: "Route('api/orders')" has open 5, rest "'api/orders')", inside "'api/orders'" and
// apostrophes at 0 and 11, so the result is "api/orders". Double quotes are not recognised, and
// "Route('')" gives an empty string.
std::optional<std::string> quoted_attribute_argument(std::string_view attribute) {
    const size_t open = attribute.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string_view rest = attribute.substr(open + 1);
    if (rest.empty() || rest.back() != ')') return std::nullopt;
    const std::string_view inside = rest.substr(0, rest.size() - 1);
    const size_t first = inside.find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = inside.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    return std::string(inside.substr(first + 1, second - first - 1));
}

// Whole texts are kept, so "Authorize" and "Authorize(Roles='x')" are two entries.
std::vector<std::string> collect_extras(const std::vector<std::string>& attributes) {
    std::vector<std::string> extras;
    for (const auto& a : attributes) {
        if (!recognised(a)) extras.push_back(a);
    }
    sort_unique(extras);
    return extras;
}

// Scans the declared lists in TypeKind order and stops at the first list that contains the name,
// the same choice first_kinds makes for detect_endpoints.
std::optional<Endpoint> endpoint_for_type(std::string_view full_name, const model::TypeMetrics& metrics,
                                          const std::map<TypeKind, std::vector<std::string>>& declared_types) {
    for (const auto& [kind, names] : declared_types) {
        if (std::find(names.begin(), names.end(), full_name) != names.end()) {
            return endpoint_of_kind(full_name, kind, metrics);
        }
    }
    return std::nullopt;
}

EndpointsReport detect_endpoints(const std::vector<model::Project>& projects, const paths::InputPath& root,
                                 const AreaOf& area_of) {
    const std::filesystem::path document_root = model::document_root(root);
    std::vector<ProjectEndpoints> entries;
    std::map<std::string_view, std::vector<Place>> index;
    for (const auto& p : projects) {
        // Only types the project declares are considered; a scanned type with no declared kind is
        // skipped.
        const auto kinds = first_kinds(p.declared_types);
        std::vector<Endpoint> found;
        for (const auto& [full_name, metrics] : p.type_metrics) {
            auto kind = kinds.find(full_name);
            if (kind == kinds.end()) continue;
            if (auto e = endpoint_of_kind(full_name, kind->second, metrics)) found.push_back(std::move(*e));
        }
        // A project with no endpoint is left out of the report entirely.
        if (found.empty()) continue;
        std::stable_sort(found.begin(), found.end(),
                         [](const Endpoint& a, const Endpoint& b) { return a.type < b.type; });
        ProjectEndpoints entry;
        entry.name = p.name;
        entry.path = model::root_relative(p.path, document_root);
        // Without an area function every area is empty.
        entry.area = area_of ? area_of(p.path) : std::string();
        entry.endpoints = std::move(found);
        entries.push_back(std::move(entry));
    }
    // The index points into `entries` by position, so it is built once the list stops growing.
    for (size_t i = 0; i < entries.size(); ++i) {
        for (size_t j = 0; j < entries[i].endpoints.size(); ++j) {
            index[simple_name(entries[i].endpoints[j].type)].push_back({i, j});
        }
    }
    find_users(projects, entries, index);
    // Sorting must come after find_users, because the places it used are positions in this list;
    // the stable sort keeps same-named projects in load order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ProjectEndpoints& a, const ProjectEndpoints& b) { return a.name < b.name; });
    return EndpointsReport{std::move(entries)};
}

}  // namespace ombrix::endpoints

#pragma once
// Endpoint types: WCF contracts and clients, Web API controllers, SignalR hubs and remoting objects,
// told by their attributes and bases, and the types of the load that use them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.hpp"
#include "model/project.hpp"

namespace ombrix::endpoints {

enum class EndpointKind : uint8_t {
    wcf_contract = 0,
    wcf_client = 1,
    webapi_controller = 2,
    signalr_hub = 3,
    remoting = 4,
};

// "wcf-contract", "wcf-client", "webapi-controller", "signalr-hub", "remoting".
std::string_view endpoint_kind_word(EndpointKind kind);

struct EndpointMethod {
    std::string name;
    std::optional<std::string> verb;   // "GET", "POST", ... (Web API methods)
    std::optional<std::string> route;  // the method's route (Web API methods)
    std::vector<std::string> dtos;     // the method's referenced types, as the scan recorded them
    std::vector<std::string> extras;   // attribute texts other than the recognised ones, sorted, each once
    bool operator==(const EndpointMethod&) const = default;
};

struct EndpointUser {
    std::string type;                // the consuming type's simple name
    std::vector<std::string> calls;  // the endpoint's methods it calls, sorted, each once
    bool operator==(const EndpointUser&) const = default;
};

struct Endpoint {
    EndpointKind kind = EndpointKind::wcf_contract;
    std::string type;                  // full name
    std::optional<std::string> route;  // the type-level route (Web API controllers)
    std::vector<std::string> dtos;     // the methods' dtos without the type's own simple name, sorted, each once
    std::vector<std::string> extras;   // the type's attribute texts other than the recognised ones, sorted, each once
    std::vector<EndpointMethod> methods;
    // Consuming project name (byte order) -> its users, sorted by type.
    std::map<std::string, std::vector<EndpointUser>> users;
    bool operator==(const Endpoint&) const = default;
};

struct ProjectEndpoints {
    std::string name;
    std::filesystem::path path;  // relative to the document root when it lies under it
    std::string area;
    std::vector<Endpoint> endpoints;  // never empty, sorted by type
    bool operator==(const ProjectEndpoints&) const = default;
};

struct EndpointsReport {
    std::vector<ProjectEndpoints> projects;  // the projects with an endpoint, by name
};

// The first quoted argument of an attribute text such as Route('api/orders'): the text between the
// first two apostrophes inside the parentheses that open at the first '(' and close at the end.
// Absent without parentheses, without a closing ')' at the end, or without two apostrophes.
std::optional<std::string> quoted_attribute_argument(std::string_view attribute);

// The attribute texts, arguments included, whose name (the text before the first '(') is none of
// Route, RoutePrefix, ApiController, ServiceContract, OperationContract and the seven Http verb
// attributes; sorted, each once.
std::vector<std::string> collect_extras(const std::vector<std::string>& attributes);

// Whether the type `full_name` of a project with these declared types is an endpoint, and its
// record (users empty). Its kind is the first kind that declares the name; an undeclared name is no
// endpoint. Tried in order: an interface with ServiceContract is a WCF contract whose methods are
// its OperationContract methods; a ClientBase base makes a WCF client; the ApiController attribute,
// or a ControllerBase/Controller/ApiController base with a verb-marked method, a Web API controller
// whose methods are the verb-marked ones; a Hub base a SignalR hub with every method; a
// MarshalByRefObject base a remoting object. All names compare exactly.
std::optional<Endpoint> endpoint_for_type(std::string_view full_name, const model::TypeMetrics& metrics,
                                                 const std::map<model::TypeKind, std::vector<std::string>>& declared_types);

// The area of a project, given its path as discovered.
using AreaOf = std::function<std::string(const std::filesystem::path& project_path)>;

// The endpoints of every project that has one, with the users of each endpoint: every type of the
// load (other than the endpoint itself) that names the endpoint's simple name in type position,
// filed under its project's name, with the endpoint methods it calls through that name or through
// one of its own members of that type. Paths are made relative to model::document_root(root);
// `area_of` gives each listed project's area. Projects sorted by name. Never fails.
EndpointsReport detect_endpoints(const std::vector<model::Project>& projects, const paths::InputPath& root,
                                 const AreaOf& area_of);

}  // namespace ombrix::endpoints

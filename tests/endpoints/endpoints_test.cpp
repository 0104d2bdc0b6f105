/*
 * Tests endpoint detection, from raw attribute text up to whole scanned solutions. The first cases
 * check quoted_attribute_argument and collect_extras on attribute strings. Next, endpoint_for_type
 * judges a single type from its declared kind, attributes, bases and method attributes. Last,
 * detect_endpoints runs over several scanned projects, checking users found through simple names,
 * members and invocations, plus the order of projects and endpoints, relative paths and area
 * lookups. The helpers method, judge, consumer and fixed_area build minimal metrics through the
 * shared scanned-project support, so each case sets only the fields it exercises.
 */
#include "endpoints/endpoints.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scanned_project.hpp"

namespace ombrix::endpoints {
namespace {

using model::MethodMetrics;
using model::TypeKind;
using model::TypeMetrics;
using testing::add_type;
using testing::declare;
using testing::folder_root;
using testing::kRepo;
using testing::scanned_project;
using ::testing::ElementsAre;
using Names = std::vector<std::string>;
using Kinds = std::map<TypeKind, std::vector<std::string>>;

// Builds a MethodMetrics with only name, attributes, referenced types and invocations set; every
// other field keeps its default, so a case states just what the rule under test reads.
MethodMetrics method(const std::string& name, Names attributes = {}, Names referenced = {},
                     std::vector<model::TextPair> invocations = {}) {
    MethodMetrics m;
    m.name = name;
    m.attributes = std::move(attributes);
    m.referenced_types = std::move(referenced);
    m.invocations = std::move(invocations);
    return m;
}

// An argument is read only when the text ends with ')' and a complete pair of apostrophes sits
// inside the parentheses. The first quoted text wins, so "Route('~/x/{id:int}', Name = 'y')"
// yields the path alone, and "Route('')" yields an empty string rather than nothing.
TEST(QuotedAttributeArgument, FirstQuotedTextInsideTheParentheses) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"Route('api/orders')", "api/orders"},
        {"HttpGet('{id}')", "{id}"},
        {"Route('~/x/{id:int}', Name = 'y')", "~/x/{id:int}"},
        {"Route('')", ""},
        {"HttpGet", std::nullopt},
        {"Route(Name)", std::nullopt},
        {"Route('open", std::nullopt},
        {"Route('open)", std::nullopt},  // one apostrophe only
        {"Route()", std::nullopt},
        {"Route('a') ", std::nullopt},  // does not end with ')'
    };
    // The input text goes into the failure message so a failing row names itself.
    for (const auto& [text, expected] : cases) EXPECT_EQ(quoted_attribute_argument(text), expected) << text;
}

// Recognised routing and contract attributes are dropped, with or without arguments. Everything
// else is kept whole, once each, in byte order. So "HttpGetAsync" is not taken for HttpGet, and
// lowercase "httpget" survives and sorts after the capitalised names.
TEST(CollectExtras, KeepsUnrecognisedTextsWholeSortedOnce) {
    EXPECT_EQ(collect_extras({"Authorize(Roles = 'Admin')", "Route('x')", "HttpGet", "Authorize", "ServiceContract(Namespace = 'urn:x')",
                              "OperationContract(IsOneWay = true)", "Authorize", "httpget", "HttpGetAsync", "ApiController",
                              "RoutePrefix('p')", "HttpOptions", "Produces('application/json')"}),
              (Names{"Authorize", "Authorize(Roles = 'Admin')", "HttpGetAsync", "Produces('application/json')", "httpget"}));
}

// The endpoint of a type declared with `kind`, or nothing.
std::optional<Endpoint> judge(TypeKind kind, const TypeMetrics& t, const std::string& name = "Shop.Api.Thing") {
    // The type is declared under exactly one kind, keyed by the same full name, so the kind lookup
    // never hides the rule under test.
    return endpoint_for_type(name, t, Kinds{{kind, {name}}});
}

TEST(EndpointForType, KindDecidedByAttributesAndBasesInRuleOrder) {
    struct Case {
        const char* what;
        TypeKind kind;
        Names attributes, bases;
        std::vector<MethodMetrics> methods;
        std::optional<EndpointKind> expected;
    };
    // The rows fix the rule order. A ServiceContract counts only on an interface, and a Hub base
    // beats it. ClientBase wins over ApiController. A Controller-style base needs a verb attribute
    // on some method, while the ApiController attribute alone suffices. MarshalByRefObject is
    // consulted after Hub. Base names match only whole, so "Hub<T>" or "ClientBase`1" decide
    // nothing.
    const std::vector<Case> cases = {
        {"contract interface", TypeKind::interface_, {"ServiceContract(Namespace = 'urn:x')"}, {}, {}, EndpointKind::wcf_contract},
        {"contract attribute on a class decides nothing", TypeKind::class_, {"ServiceContract"}, {}, {}, std::nullopt},
        {"contract attribute on a hub class", TypeKind::class_, {"ServiceContract"}, {"Hub"}, {}, EndpointKind::signalr_hub},
        {"client base", TypeKind::class_, {}, {"ClientBase", "IOrders"}, {}, EndpointKind::wcf_client},
        {"client base wins over ApiController", TypeKind::class_, {"ApiController"}, {"ClientBase"}, {}, EndpointKind::wcf_client},
        {"ApiController without verbs", TypeKind::class_, {"ApiController"}, {}, {}, EndpointKind::webapi_controller},
        {"Controller base with a verb", TypeKind::class_, {}, {"Controller"}, {method("Get", {"HttpGet"})}, EndpointKind::webapi_controller},
        {"ApiController base with a verb", TypeKind::class_, {}, {"ApiController"}, {method("Get", {"HttpPut('x')"})}, EndpointKind::webapi_controller},
        {"ControllerBase without verbs", TypeKind::class_, {}, {"ControllerBase"}, {method("Get", {"httpget", "HttpGetAsync"})}, std::nullopt},
        {"Controller without verbs but a Hub base", TypeKind::class_, {}, {"Controller", "Hub"}, {method("Get")}, EndpointKind::signalr_hub},
        {"hub before remoting", TypeKind::class_, {}, {"MarshalByRefObject", "Hub"}, {}, EndpointKind::signalr_hub},
        {"remoting", TypeKind::class_, {}, {"MarshalByRefObject"}, {}, EndpointKind::remoting},
        {"names compare whole", TypeKind::class_, {}, {"Controllers", "IHub", "Hub<T>", "ClientBase`1"}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        TypeMetrics t;
        t.attributes = c.attributes;
        t.bases = c.bases;
        t.methods = c.methods;
        const auto e = judge(c.kind, t);
        // Asserting presence first keeps the dereference below from touching an empty optional.
        ASSERT_EQ(e.has_value(), c.expected.has_value()) << c.what;
        if (e) {
            EXPECT_EQ(e->kind, *c.expected) << c.what;
            EXPECT_EQ(e->type, "Shop.Api.Thing");
            // An endpoint judged alone never has users; users appear only through
            // detect_endpoints.
            EXPECT_TRUE(e->users.empty());
        }
    }
}

// Kinds is a std::map, so kinds are visited in TypeKind order, and the first kind that lists the
// name decides how the type is judged.
TEST(EndpointForType, TheFirstDeclaringKindCountsAndUndeclaredTypesAreNone) {
    TypeMetrics t;
    t.attributes = {"ServiceContract"};
    // Declared as class and interface: class comes first in kind order, so no contract.
    EXPECT_FALSE(endpoint_for_type("X", t, Kinds{{TypeKind::class_, {"X"}}, {TypeKind::interface_, {"X"}}}));
    // Interface comes before struct here, so the contract attribute counts and an endpoint is
    // found.
    EXPECT_TRUE(endpoint_for_type("X", t, Kinds{{TypeKind::interface_, {"X"}}, {TypeKind::struct_, {"X"}}}));
    t.attributes.clear();
    t.bases = {"Hub"};
    // A name absent from every kind list yields no endpoint, even with a Hub base.
    EXPECT_FALSE(endpoint_for_type("X", t, Kinds{{TypeKind::class_, {"Y"}}}));
}

// The duplicate "Obsolete" collapses to one extra, and ServiceContract itself is not an extra.
TEST(EndpointForType, WcfContractOperationsDtosAndExtras) {
    TypeMetrics t;
    t.attributes = {"ServiceContract", "Obsolete", "Obsolete"};
    t.methods = {method("Ping", {"OperationContract"}),
                 method("Submit", {"OperationContract(IsOneWay = true)", "FaultContract(typeof(Fault))"},
                        {"OrderDto", "IOrderService", "OrderDto"}),
                 method("Helper", {}, {"Secret"})};
    // "Helper" lacks OperationContract, so it is no operation and its "Secret" never reaches the
    // dtos.
    const auto e = judge(TypeKind::interface_, t, "Shop.Api.IOrderService");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, EndpointKind::wcf_contract);
    EXPECT_FALSE(e->route);
    EXPECT_EQ(e->extras, (Names{"Obsolete"}));
    // The endpoint's own simple name is no dto; a method's dtos stay as the scan recorded them.
    EXPECT_EQ(e->dtos, (Names{"OrderDto"}));
    // Each operation keeps its own non-contract attributes, here the FaultContract, and its
    // referenced types exactly as scanned, duplicates included.
    EXPECT_EQ(e->methods, (std::vector<EndpointMethod>{
                              {"Ping", std::nullopt, std::nullopt, {}, {}},
                              {"Submit", std::nullopt, std::nullopt, {"OrderDto", "IOrderService", "OrderDto"},
                               {"FaultContract(typeof(Fault))"}},
                          }));
}

// The type route comes from the first Route or RoutePrefix attribute. A method becomes a web
// method only through a verb attribute. Its route is the verb's quoted argument when present,
// otherwise its Route attribute. So "Create" gets "a" rather than "b", "Get" gets "{id}", and
// "Both" gets none, because HttpDelete carries no argument and the later HttpGet('x') is ignored.
TEST(EndpointForType, WebApiVerbsAndRoutes) {
    TypeMetrics t;
    t.attributes = {"ApiController", "Route('api/[controller]')", "RoutePrefix('ignored')", "Authorize"};
    t.bases = {"ControllerBase"};
    t.methods = {
        method("Get", {"HttpGet", "Route('{id}')"}, {"OrderDto"}),
        method("Create", {"HttpPost('a')", "Route('b')", "Authorize(Roles = 'Admin')"}, {"CreateOrder"}),
        method("Helper", {"Route('c')"}),                  // no verb: not a web method
        method("Both", {"HttpDelete", "HttpGet('x')"}),    // the first verb attribute decides
        method("Patch", {"HttpPatch", "RoutePrefix('p')"}),  // RoutePrefix is not read on methods
        method("Head", {"HttpHead('')"}),
        method("Options", {"HttpOptions"}),
        method("Put", {"HttpPut('~/v2/{id}')"}),
    };
    const auto e = judge(TypeKind::class_, t, "Shop.Api.OrdersController");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, EndpointKind::webapi_controller);
    EXPECT_EQ(e->route, "api/[controller]");
    EXPECT_EQ(e->extras, (Names{"Authorize"}));
    // Dtos are collected from web methods only, once each, in byte order.
    EXPECT_EQ(e->dtos, (Names{"CreateOrder", "OrderDto"}));
    EXPECT_EQ(e->methods, (std::vector<EndpointMethod>{
                              {"Get", "GET", "{id}", {"OrderDto"}, {}},
                              {"Create", "POST", "a", {"CreateOrder"}, {"Authorize(Roles = 'Admin')"}},
                              {"Both", "DELETE", std::nullopt, {}, {}},
                              {"Patch", "PATCH", std::nullopt, {}, {}},
                              {"Head", "HEAD", "", {}, {}},
                              {"Options", "OPTIONS", std::nullopt, {}, {}},
                              {"Put", "PUT", "~/v2/{id}", {}, {}},
                          }));
}

// A bare RoutePrefix is the first route attribute, so it yields no route even though
// Route('api/x') follows.
TEST(EndpointForType, OnlyTheFirstTypeRouteAttributeIsConsulted) {
    TypeMetrics t;
    t.attributes = {"ApiController", "RoutePrefix", "Route('api/x')"};
    EXPECT_EQ(judge(TypeKind::class_, t)->route, std::nullopt);
    t.attributes = {"ApiController", "RoutePrefix('api/legacy')"};
    EXPECT_EQ(judge(TypeKind::class_, t)->route, "api/legacy");
}

TEST(EndpointForType, HubTakesEveryMethodClientAndRemotingNone) {
    TypeMetrics hub;
    hub.bases = {"Hub"};
    // A hub has no verb filter, so "Join" with no attributes is still listed, and HubMethodName
    // stays among the method's extras.
    hub.methods = {method("Send", {"HubMethodName('send')"}, {"ChatMessage"}), method("Join")};
    const auto h = judge(TypeKind::class_, hub, "Shop.Hubs.ChatHub");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->methods, (std::vector<EndpointMethod>{{"Send", std::nullopt, std::nullopt, {"ChatMessage"}, {"HubMethodName('send')"}},
                                                       {"Join", std::nullopt, std::nullopt, {}, {}}}));
    EXPECT_EQ(h->dtos, (Names{"ChatMessage"}));

    TypeMetrics client;
    client.bases = {"ClientBase", "IOrderService"};
    client.attributes = {"GeneratedCode('svcutil')"};
    // A ClientBase endpoint lists no methods or dtos even when its methods carry
    // OperationContract; only the type's extras are kept.
    client.methods = {method("GetOrder", {"OperationContract"}, {"OrderDto"})};
    const auto c = judge(TypeKind::class_, client);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->methods.empty());
    EXPECT_TRUE(c->dtos.empty());
    EXPECT_EQ(c->extras, (Names{"GeneratedCode('svcutil')"}));
}

// A consumer project whose type `type` mentions `referenced` and invokes `invocations`.
TypeMetrics& consumer(model::Project& p, const std::string& type, Names referenced,
                      std::vector<model::TextPair> invocations = {}, std::vector<model::TextPair> members = {}) {
    // Adds a class whose single method "Run" carries the invocations. The referenced and member
    // types sit on the type itself, where user matching reads them.
    TypeMetrics& t = add_type(p, TypeKind::class_, type);
    t.referenced_types = std::move(referenced);
    t.member_types = std::move(members);
    t.methods.push_back(method("Run", {}, {}, std::move(invocations)));
    return t;
}

// Ignores the path so every listed project gets the same area.
std::string fixed_area(const std::filesystem::path&) { return "api"; }

TEST(DetectEndpoints, UsersWithTheirCallsThroughTheNameOrAMember) {
    model::Project api = scanned_project("Shop.Api");
    TypeMetrics& contract = add_type(api, TypeKind::interface_, "Shop.Api.IOrderService");
    contract.attributes = {"ServiceContract"};
    contract.methods = {method("GetOrder", {"OperationContract"}), method("Submit", {"OperationContract"})};
    contract.referenced_types = {"IOrderService"};  // an endpoint never uses itself
    TypeMetrics& hub = add_type(api, TypeKind::class_, "Shop.Api.OrderHub");
    hub.bases = {"Hub"};
    hub.methods = {method("Send")};
    consumer(api, "Shop.Api.Internal", {"IOrderService"});  // a user in the endpoint's own project

    model::Project web = scanned_project("Shop.Web");
    // Only "_service" is a member typed IOrderService, so only its calls to contract operations
    // count. "Dispose" is no operation. "local" is no member. "_other" has another type.
    consumer(web, "Shop.Web.Gateway", {"IOrderService"},
             {{"_service", "GetOrder"}, {"_service", "Dispose"}, {"local", "Submit"}, {"_other", "Submit"}},
             {{"_service", "IOrderService"}, {"_other", "Other"}});
    consumer(web, "Shop.Web.Checkout", {"IOrderService"});
    consumer(web, "Shop.Web.Notifier", {"OrderHub"}, {{"OrderHub", "Send"}, {"OrderHub", "Send"}});  // a static call
    // Two consuming types of one simple name in one project share one user.
    consumer(web, "Shop.Web.A.Sender", {"OrderHub"}, {{"OrderHub", "Send"}});
    // This type shares the simple name "Sender" with the one above, so the two merge into one
    // user. "getOrder" does not match "GetOrder" in case and is dropped, leaving only "Submit".
    consumer(web, "Shop.Web.B.Sender", {"OrderHub", "IOrderService"}, {{"svc", "getOrder"}, {"svc", "Submit"}},
             {{"svc", "IOrderService"}});

    model::Project tests = scanned_project("Shop.Tests");
    // A type whose simple name equals the endpoint's is still a user, and its call through that
    // name counts.
    consumer(tests, "Shop.Tests.IOrderService", {"IOrderService"}, {{"IOrderService", "Submit"}});  // same simple name, other type

    // Projects are given out of order to show that the report does not depend on input order.
    const EndpointsReport report = detect_endpoints({web, api, tests}, folder_root(), fixed_area);
    // "Shop.Web" and "Shop.Tests" hold no endpoints, so only the endpoint project appears.
    ASSERT_EQ(report.projects.size(), 1u);  // only projects with endpoints are listed
    const ProjectEndpoints& p = report.projects[0];
    EXPECT_EQ(p.name, "Shop.Api");
    EXPECT_EQ(p.path, "src/Shop.Api/Shop.Api.csproj");
    EXPECT_EQ(p.area, "api");
    ASSERT_EQ(p.endpoints.size(), 2u);
    const Endpoint& c = p.endpoints[0];
    EXPECT_EQ(c.type, "Shop.Api.IOrderService");
    using Users = std::map<std::string, std::vector<EndpointUser>>;
    // The contract's self-reference adds no user. Users are grouped by project name and listed by
    // simple type name.
    EXPECT_EQ(c.users, (Users{
                           {"Shop.Api", {{"Internal", {}}}},
                           {"Shop.Tests", {{"IOrderService", {"Submit"}}}},
                           {"Shop.Web", {{"Checkout", {}}, {"Gateway", {"GetOrder"}}, {"Sender", {"Submit"}}}},
                       }));
    const Endpoint& h = p.endpoints[1];
    EXPECT_EQ(h.type, "Shop.Api.OrderHub");
    // The repeated static "Send" call through the type name appears once for the user.
    EXPECT_EQ(h.users, (Users{{"Shop.Web", {{"Notifier", {"Send"}}, {"Sender", {"Send"}}}}}));
}

TEST(DetectEndpoints, EndpointsOfOneSimpleNameShareTheirUsers) {
    model::Project a = scanned_project("A");
    add_type(a, TypeKind::class_, "A.Remote").bases = {"MarshalByRefObject"};
    model::Project b = scanned_project("B");
    add_type(b, TypeKind::class_, "B.Remote").bases = {"MarshalByRefObject"};
    model::Project c = scanned_project("C");
    // The caller reaches both endpoints through the shared simple name "Remote".
    consumer(c, "C.Caller", {"Remote"}, {{"Remote", "Anything"}});

    // Input order b, c, a is reshuffled, and the report lists "A" first.
    const EndpointsReport report = detect_endpoints({b, c, a}, folder_root(), fixed_area);
    ASSERT_EQ(report.projects.size(), 2u);
    for (const auto& p : report.projects) {
        ASSERT_EQ(p.endpoints.size(), 1u);
        // Remoting endpoints have no methods, so their users never have calls; each endpoint
        // lists the other, which mentions nothing here, and the caller.
        EXPECT_EQ(p.endpoints[0].users,
                  (std::map<std::string, std::vector<EndpointUser>>{{"C", {{"Caller", {}}}}}));
    }
    // With no methods to match, the caller is listed without calls, and neither Remote type counts
    // as the other's user.
    EXPECT_EQ(report.projects[0].name, "A");
}

TEST(DetectEndpoints, OrdersPathsAndAreas) {
    // Builds a project whose every listed type is a Hub, so each one becomes an endpoint.
    auto hub_project = [](const std::string& name, const std::string& rel, const std::vector<std::string>& types) {
        model::Project p = scanned_project(name, rel);
        for (const auto& t : types) add_type(p, TypeKind::class_, t).bases = {"Hub"};
        return p;
    };
    const model::Project same1 = hub_project("Same", "x/Same.csproj", {"X.Hub1"});
    const model::Project same2 = hub_project("Same", "y/Same.csproj", {"Y.Hub1"});
    const model::Project zeta = hub_project("Zeta", "", {"Z.b", "Z.B", "Z.a"});
    const model::Project alpha = hub_project("alpha", "", {"A.Hub"});
    model::Project outside = hub_project("Out", "", {"O.Hub"});
    // This path lies outside the scanned root and is expected back unchanged and absolute.
    outside.path = "/nonexistent-ombrix/elsewhere/Out.csproj";
    const model::Project none = scanned_project("None");

    // Records every path passed to the area function, to check what is asked and in what form.
    std::vector<std::filesystem::path> asked;
    auto area_of = [&](const std::filesystem::path& project) {
        asked.push_back(project);
        return project.parent_path().filename().string();
    };
    const EndpointsReport report = detect_endpoints({alpha, zeta, same2, none, outside, same1}, folder_root(), area_of);
    std::vector<std::string> listed;
    for (const auto& p : report.projects) {
        std::string line = p.name + "@" + p.path.string() + "@" + p.area + ":";
        for (const auto& e : p.endpoints) line += " " + e.type;
        listed.push_back(line);
    }
    // Projects sort by byte order, capitals before lowercase, so "alpha" comes last; the two
    // projects named "Same" are expected with y before x. Endpoint types sort the same way, which
    // puts "Z.B" before "Z.a" and "Z.b".
    EXPECT_THAT(listed, ElementsAre("Out@/nonexistent-ombrix/elsewhere/Out.csproj@elsewhere: O.Hub",
                                    "Same@y/Same.csproj@y: Y.Hub1", "Same@x/Same.csproj@x: X.Hub1",
                                    "Zeta@src/Zeta/Zeta.csproj@Zeta: Z.B Z.a Z.b",
                                    "alpha@src/alpha/alpha.csproj@alpha: A.Hub"));
    // The area is asked for the listed projects only, with their paths as discovered.
    EXPECT_EQ(asked.size(), 5u);
    // The area function receives the absolute project path, while the report stores it relative to
    // the root.
    EXPECT_EQ(asked[0], kRepo / "src/alpha/alpha.csproj");

    // A .sln PATH roots the paths at its folder.
    const EndpointsReport from_sln = detect_endpoints({alpha}, testing::file_root(kRepo / "All.sln"), area_of);
    // The solution file's folder serves as the root, so the path comes out relative as with a
    // folder root.
    EXPECT_EQ(from_sln.projects[0].path, "src/alpha/alpha.csproj");
    // A run where no project has an endpoint gives an empty report.
    EXPECT_TRUE(detect_endpoints({none}, folder_root(), area_of).projects.empty());
}

}  // namespace
}  // namespace ombrix::endpoints

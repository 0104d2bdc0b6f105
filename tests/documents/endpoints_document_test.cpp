/*
 * Tests render_endpoints, which writes an EndpointsReport of projects, their endpoints, their
 * methods and their users as YAML, pretty JSON or compact JSON. small_report builds one project
 * with a WCF contract and a Web API controller, and another with a client, a hub and a remoting
 * type, so every endpoint kind appears. The expected texts show which empty fields are dropped and
 * where a bare string replaces an object.
 */
#include "documents/endpoints_document.hpp"

#include <gtest/gtest.h>

namespace ombrix::documents {
namespace {

using endpoints::Endpoint;
using endpoints::EndpointKind;
using endpoints::EndpointMethod;
using endpoints::EndpointsReport;

EndpointsReport small_report() {
    Endpoint contract;
    contract.kind = EndpointKind::wcf_contract;
    contract.type = "Shop.Api.IOrderService";
    contract.dtos = {"OrderDto"};
    // A method that has only a name, like Ping, is written as a bare string. A method with more is
    // written as an object holding only the fields that are set.
    contract.methods = {{"Ping", std::nullopt, std::nullopt, {}, {}},
                        {"Submit", std::nullopt, std::nullopt, {"OrderDto"}, {}}};
    // Users map a calling project to its caller types. A caller with no calls is written as just
    // its type name, and one with calls as {type, calls}.
    contract.users = {{"Shop.Web", {{"Checkout", {}}, {"OrderGateway", {"Submit"}}}}};
    Endpoint controller;
    controller.kind = EndpointKind::webapi_controller;
    controller.type = "Shop.Api.OrdersController";
    controller.route = "";  // present but empty: written
    controller.extras = {"Authorize"};
    controller.methods = {{"Get", "GET", std::nullopt, {}, {}}, {"Audit", std::nullopt, std::nullopt, {}, {"Obsolete"}},
                          {"Put", "PUT", "{id}", {"OrderDto"}, {"Authorize(Roles = 'Admin')"}}};
    Endpoint remote;
    remote.kind = EndpointKind::remoting;
    remote.type = "Legacy.Remote";
    Endpoint client;
    client.kind = EndpointKind::wcf_client;
    client.type = "Legacy.Client";
    Endpoint hub;
    hub.kind = EndpointKind::signalr_hub;
    hub.type = "Legacy.Hub";

    EndpointsReport r;
    r.projects.push_back({"Shop.Api", "src/Shop.Api/Shop.Api.csproj", "api", {contract, controller}});
    // Legacy's area is empty and so is left out of the output, unlike the controller's empty
    // route, which is written. Its endpoints stay in list order and are not sorted.
    r.projects.push_back({"Legacy", "/elsewhere/Legacy.csproj", "", {client, hub, remote}});
    return r;
}

// Kinds are written with hyphens, such as wcf-contract, and compact has no effect on YAML. The
// values '' and '{id}' are quoted because plain they would not read back as strings.
TEST(EndpointsWriter, Yaml) {
    for (bool compact : {false, true}) {
        auto text = render_endpoints(small_report(), true, compact);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, R"(projects:
- name: Shop.Api
  path: src/Shop.Api/Shop.Api.csproj
  area: api
  endpoints:
  - kind: wcf-contract
    type: Shop.Api.IOrderService
    dtos:
    - OrderDto
    methods:
    - Ping
    - name: Submit
      dtos:
      - OrderDto
    users:
      Shop.Web:
      - Checkout
      - type: OrderGateway
        calls:
        - Submit
  - kind: webapi-controller
    type: Shop.Api.OrdersController
    route: ''
    extras:
    - Authorize
    methods:
    - name: Get
      verb: GET
    - name: Audit
      extras:
      - Obsolete
    - name: Put
      verb: PUT
      route: '{id}'
      dtos:
      - OrderDto
      extras:
      - Authorize(Roles = 'Admin')
- name: Legacy
  path: /elsewhere/Legacy.csproj
  endpoints:
  - kind: wcf-client
    type: Legacy.Client
  - kind: signalr-hub
    type: Legacy.Hub
  - kind: remoting
    type: Legacy.Remote
)");
    }
}

TEST(EndpointsWriter, PrettyJson) {
    EndpointsReport r = small_report();
    // The controller is dropped so the pretty text stays short. The Legacy project is unchanged.
    r.projects[0].endpoints.pop_back();
    auto text = render_endpoints(r, false, false);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({
  "projects": [
    {
      "name": "Shop.Api",
      "path": "src/Shop.Api/Shop.Api.csproj",
      "area": "api",
      "endpoints": [
        {
          "kind": "wcf-contract",
          "type": "Shop.Api.IOrderService",
          "dtos": [
            "OrderDto"
          ],
          "methods": [
            "Ping",
            {
              "name": "Submit",
              "dtos": [
                "OrderDto"
              ]
            }
          ],
          "users": {
            "Shop.Web": [
              "Checkout",
              {
                "type": "OrderGateway",
                "calls": [
                  "Submit"
                ]
              }
            ]
          }
        }
      ]
    },
    {
      "name": "Legacy",
      "path": "/elsewhere/Legacy.csproj",
      "endpoints": [
        {
          "kind": "wcf-client",
          "type": "Legacy.Client"
        },
        {
          "kind": "signalr-hub",
          "type": "Legacy.Hub"
        },
        {
          "kind": "remoting",
          "type": "Legacy.Remote"
        }
      ]
    }
  ]
})");
}

TEST(EndpointsWriter, CompactJson) {
    auto text = render_endpoints(small_report(), false, true);
    ASSERT_TRUE(text.ok());
    // The same content as the YAML test in key order without whitespace. A raw string with the x
    // delimiter is used where the text contains )".
    EXPECT_EQ(*text,
              R"({"projects":[{"name":"Shop.Api","path":"src/Shop.Api/Shop.Api.csproj","area":"api","endpoints":[)"
              R"({"kind":"wcf-contract","type":"Shop.Api.IOrderService","dtos":["OrderDto"],)"
              R"("methods":["Ping",{"name":"Submit","dtos":["OrderDto"]}],)"
              R"("users":{"Shop.Web":["Checkout",{"type":"OrderGateway","calls":["Submit"]}]}},)"
              R"({"kind":"webapi-controller","type":"Shop.Api.OrdersController","route":"","extras":["Authorize"],)"
              R"("methods":[{"name":"Get","verb":"GET"},{"name":"Audit","extras":["Obsolete"]},)"
              R"x({"name":"Put","verb":"PUT","route":"{id}","dtos":["OrderDto"],"extras":["Authorize(Roles = 'Admin')"]}]}]},)x"
              R"({"name":"Legacy","path":"/elsewhere/Legacy.csproj","endpoints":[{"kind":"wcf-client","type":"Legacy.Client"},)"
              R"({"kind":"signalr-hub","type":"Legacy.Hub"},{"kind":"remoting","type":"Legacy.Remote"}]}]})");
}

TEST(EndpointsWriter, EmptyReportAndInvalidPath) {
    // An empty report still writes "projects" with an empty list in each form.
    EXPECT_EQ(*render_endpoints({}, true, true), "projects: []\n");
    EXPECT_EQ(*render_endpoints({}, false, true), R"({"projects":[]})");
    EXPECT_EQ(*render_endpoints({}, false, false), "{\n  \"projects\": []\n}");
    EndpointsReport bad = small_report();
    // One bad path, in the second project, is enough to make the whole document fail in both YAML
    // and JSON.
    bad.projects[1].path = "/x/\xff.csproj";
    for (bool yaml : {true, false}) {
        auto text = render_endpoints(bad, yaml, false);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
    }
}

}  // namespace
}  // namespace ombrix::documents

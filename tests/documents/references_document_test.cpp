/*
 * Tests for render_references, which writes a ReferencesReport as YAML or as pretty or compact
 * JSON. Each project always has a name and a path. resolved_cross_project (namespace to type
 * names), ambiguous (type name to candidate namespaces) and external appear only when they are
 * non-empty. A project path that is not UTF-8 makes rendering fail.
 */
#include "documents/references_document.hpp"

#include <gtest/gtest.h>

namespace ombrix::documents {
namespace {

references::ReferencesReport small_report() {
    references::ReferencesReport r;
    // The fields are name, path, resolved map, ambiguous map and external list, and they are
    // written in that order.
    r.projects.push_back({"Shop.Web",
                          "src/Shop.Web/Shop.Web.csproj",
                          {{"Shop", {"Order"}}, {"Shop.Api", {"IOrderService", "OrderDto"}}},
                          {{"Money", {"Shop", "Shop.Billing"}}},
                          {"ILogger", "true"}});
    // Bare has an empty path and no lists, so only its name and path are written.
    r.projects.push_back({"Bare", "", {}, {}, {}});
    r.projects.push_back({"Ext", "Ext.csproj", {}, {}, {"Guid"}});
    return r;
}

TEST(ReferencesWriter, Yaml) {
    for (bool compact : {false, true}) {
        // The same YAML is expected whether or not compact is set.
        auto text = render_references(small_report(), true, compact);
        ASSERT_TRUE(text.ok());
        // The empty path is written as '' and true as 'true', so a YAML reader reads both back as
        // strings.
        EXPECT_EQ(*text, R"(projects:
- name: Shop.Web
  path: src/Shop.Web/Shop.Web.csproj
  resolved_cross_project:
    Shop:
    - Order
    Shop.Api:
    - IOrderService
    - OrderDto
  ambiguous:
    Money:
    - Shop
    - Shop.Billing
  external:
  - ILogger
  - 'true'
- name: Bare
  path: ''
- name: Ext
  path: Ext.csproj
  external:
  - Guid
)");
    }
}

TEST(ReferencesWriter, PrettyJson) {
    auto text = render_references(small_report(), false, false);
    ASSERT_TRUE(text.ok());
    // Key order matches the YAML, and absent lists are left out here too rather than written
    // empty.
    EXPECT_EQ(*text, R"({
  "projects": [
    {
      "name": "Shop.Web",
      "path": "src/Shop.Web/Shop.Web.csproj",
      "resolved_cross_project": {
        "Shop": [
          "Order"
        ],
        "Shop.Api": [
          "IOrderService",
          "OrderDto"
        ]
      },
      "ambiguous": {
        "Money": [
          "Shop",
          "Shop.Billing"
        ]
      },
      "external": [
        "ILogger",
        "true"
      ]
    },
    {
      "name": "Bare",
      "path": ""
    },
    {
      "name": "Ext",
      "path": "Ext.csproj",
      "external": [
        "Guid"
      ]
    }
  ]
})");
}

TEST(ReferencesWriter, CompactJson) {
    auto text = render_references(small_report(), false, true);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              R"({"projects":[{"name":"Shop.Web","path":"src/Shop.Web/Shop.Web.csproj",)"
              R"("resolved_cross_project":{"Shop":["Order"],"Shop.Api":["IOrderService","OrderDto"]},)"
              R"("ambiguous":{"Money":["Shop","Shop.Billing"]},"external":["ILogger","true"]},)"
              R"({"name":"Bare","path":""},{"name":"Ext","path":"Ext.csproj","external":["Guid"]}]})");
}

TEST(ReferencesWriter, EmptyReportAndInvalidPath) {
    EXPECT_EQ(*render_references({}, true, false), "projects: []\n");
    EXPECT_EQ(*render_references({}, false, true), R"({"projects":[]})");
    EXPECT_EQ(*render_references({}, false, false), "{\n  \"projects\": []\n}");
    references::ReferencesReport bad;
    // 0xC3 starts a two-byte UTF-8 sequence, but '(' cannot continue it, so this path is invalid.
    bad.projects.push_back({"Bad", "\xc3(.csproj", {}, {}, {}});
    for (bool yaml : {true, false}) {
        // The failure happens in both formats, even with compact output.
        auto text = render_references(bad, yaml, true);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
    }
}

}  // namespace
}  // namespace ombrix::documents

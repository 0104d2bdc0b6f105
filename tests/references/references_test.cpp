#include "references/references.hpp"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scanned_project.hpp"

namespace ombrix::references {
namespace {

using model::TypeKind;
using testing::declare;
using testing::folder_root;
using testing::kRepo;
using testing::scanned_project;
using ::testing::ElementsAre;
using Names = std::vector<std::string>;
using NameMap = std::map<std::string, Names>;

TEST(Visibility, ScopeSeenThroughDeclaredNamespacesAndUsings) {
    const std::set<std::string_view> declared = {"Shop.Orders"};
    const std::set<std::string_view> usings = {"Shop.Orders.Internal", "Zeta"};
    struct Case {
        std::string_view scope;
        bool visible;
    };
    const Case cases[] = {
        {"", true},                            // declared outside any namespace
        {"Shop.Orders", true},                 // a declared namespace (and a using lies inside it)
        {"Shop.Orders.Internal", true},        // a using
        {"Shop", true},                        // a using lies inside it
        {"Shop.Ordering", false},              // a text prefix of a using is not a scope holding it
        {"Shop.Orders.Internal.Deep", false},  // below a using
        {"Zet", false},
        {"shop", false},  // case matters
    };
    for (const auto& c : cases) {
        const std::vector<CatalogEntry> entries = {{"P", c.scope}};
        EXPECT_EQ(visible_declarations(entries, declared, usings).size(), c.visible ? 1u : 0u) << c.scope;
    }
    // A declared namespace makes its own scope visible, nothing above it.
    const std::vector<CatalogEntry> above = {{"P", "Shop"}};
    EXPECT_TRUE(visible_declarations(above, declared, {}).empty());
}

// The record of the project named `name`.
const ProjectReferences& record(const ReferencesReport& r, const std::string& name) {
    for (const auto& p : r.projects) {
        if (p.name == name) return p;
    }
    throw std::runtime_error("no record " + name);
}

TEST(ResolveReferences, SortsEachNameIntoOneBucket) {
    model::Project orders = scanned_project("Orders");
    orders.declared_namespaces = {"Shop.Orders"};
    declare(orders, TypeKind::class_, "Shop.Orders.Order");
    declare(orders, TypeKind::class_, "Shop.Orders.Order.Line");  // nested: scope Shop.Orders.Order
    declare(orders, TypeKind::interface_, "Clock");               // no namespace: seen everywhere
    declare(orders, TypeKind::class_, "Shop.Orders.Money");

    model::Project billing = scanned_project("Billing");
    billing.declared_namespaces = {"Shop.Billing"};
    declare(billing, TypeKind::class_, "Shop.Billing.Money");
    declare(billing, TypeKind::record, "Shop.Billing.Invoice");
    declare(billing, TypeKind::struct_, "Shop.Hidden.Secret");  // a namespace nobody imports

    model::Project web = scanned_project("Web");
    web.declared_namespaces = {"Web"};
    web.usings = {"Shop.Billing", "Shop.Orders"};
    declare(web, TypeKind::class_, "Web.Invoice");  // its own declaration wins over Billing's
    web.referenced_types = {"Clock", "Invoice", "Line", "Money", "Order", "Secret", "Unknown", "order"};

    const ReferencesReport report = resolve_references({orders, billing, web}, folder_root());
    const ProjectReferences& w = record(report, "Web");
    EXPECT_EQ(w.path, "src/Web/Web.csproj");
    EXPECT_EQ(w.resolved_cross_project, (NameMap{{"Orders", {"Clock", "Order"}}}));
    EXPECT_EQ(w.ambiguous, (NameMap{{"Money", {"Billing", "Orders"}}}));
    // Line's scope Shop.Orders.Order is a type, not imported; Secret's namespace is not visible.
    EXPECT_EQ(w.external, (Names{"Line", "Secret", "Unknown", "order"}));
}

TEST(ResolveReferences, ProjectsOfOneNameCountAsOne) {
    model::Project a1 = scanned_project("A", "one/A.csproj");
    declare(a1, TypeKind::class_, "Widget");
    model::Project a2 = scanned_project("A", "two/A.csproj");
    a2.referenced_types = {"Gadget", "Widget"};
    model::Project b = scanned_project("B");
    declare(b, TypeKind::class_, "Widget");
    declare(b, TypeKind::class_, "Gadget");
    declare(b, TypeKind::struct_, "Gadget");  // one project in two scopes or kinds: still one key
    model::Project c = scanned_project("C");
    c.referenced_types = {"Widget"};

    const ReferencesReport report = resolve_references({a1, a2, b, c}, folder_root());
    ASSERT_EQ(report.projects.size(), 4u);
    // a2 sees its namesake's Widget as its own and drops the name.
    const ProjectReferences& second_a = report.projects[1];
    EXPECT_EQ(second_a.path, "two/A.csproj");
    EXPECT_EQ(second_a.resolved_cross_project, (NameMap{{"B", {"Gadget"}}}));
    EXPECT_TRUE(second_a.ambiguous.empty());
    // C sees Widget in A and B; the two A projects are one name.
    EXPECT_EQ(record(report, "C").ambiguous, (NameMap{{"Widget", {"A", "B"}}}));
}

TEST(ResolveReferences, OneRecordPerProjectByNameWithRootRelativePaths) {
    model::Project z = scanned_project("Zeta");
    model::Project a = scanned_project("alpha");
    model::Project out = scanned_project("Out");
    out.path = "/nonexistent-ombrix/other/Out.csproj";
    const ReferencesReport report = resolve_references({a, z, out}, folder_root());
    std::vector<std::string> order;
    for (const auto& p : report.projects) order.push_back(p.name + "@" + p.path.string());
    EXPECT_THAT(order, ElementsAre("Out@/nonexistent-ombrix/other/Out.csproj", "Zeta@src/Zeta/Zeta.csproj",
                                   "alpha@src/alpha/alpha.csproj"));
    EXPECT_EQ(report.projects[1], (ProjectReferences{"Zeta", "src/Zeta/Zeta.csproj", {}, {}, {}}));
    // A .csproj PATH roots the paths at its folder.
    const ReferencesReport single = resolve_references({z}, testing::file_root(kRepo / "src/Zeta/Zeta.csproj"));
    EXPECT_EQ(single.projects[0].path, "Zeta.csproj");
    EXPECT_TRUE(resolve_references({}, folder_root()).projects.empty());
}

}  // namespace
}  // namespace ombrix::references

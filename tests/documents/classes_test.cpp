/*
 * Tests the namespace split and the classes document. split_namespace cuts a full type name at the
 * longest declared namespace that is followed by a dot, which depends on the list first being
 * ordered by sort_namespaces_by_length_desc. build_classes_artifact uses that split to file each
 * project's declared types by namespace and kind, with paths made relative to the folder of the
 * root argument. render_classes writes the resulting report as YAML, pretty JSON or compact JSON.
 */
#include "documents/classes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "documents/namespaces.hpp"
#include "support/scanned_project.hpp"

namespace ombrix::documents {
namespace {

using model::TypeKind;
using testing::add_type;
using testing::declare;
using testing::folder_root;
using testing::kRepo;
using testing::scanned_project;
using ::testing::ElementsAre;

using Kinds = std::map<TypeKind, std::vector<std::string>>;

TEST(NamespaceSplit, LongestDeclaredNamespaceFollowedByADotWins) {
    struct Case {
        std::vector<std::string> declared;  // as the scan holds them: byte order
        std::string full_name;
        std::string ns, local;
    };
    // A name that starts with no declared namespace followed by a dot goes to "<global>" and keeps
    // the whole name as its local part. For example, in "A.BC.X" the namespace A.B is tried first
    // but is followed by 'C', so A wins and the local part is "BC.X".
    const Case cases[] = {
        {{"A", "A.B"}, "A.BC.X", "A", "BC.X"},                     // A.B is followed by 'C', not '.'
        {{"A", "A.B"}, "A.B.C", "A.B", "C"},                       // the longer namespace first
        {{"Shop", "Shop.Orders"}, "Shop.Orders", "Shop", "Orders"},  // a name equal to a namespace is not in it
        {{"Shop"}, "Shop", "<global>", "Shop"},
        {{"Shop.Orders"}, "Shop.Orders.Order.Line", "Shop.Orders", "Order.Line"},  // nested types keep their dots
        {{}, "Shop.Orders.Order", "<global>", "Shop.Orders.Order"},
        {{"Shop"}, "Other.Thing", "<global>", "Other.Thing"},
        {{"shop"}, "Shop.X", "<global>", "Shop.X"},  // case matters
    };
    // The namespaces are sorted longest first before splitting. Without that, "A" could match
    // "A.B.C" ahead of "A.B".
    for (const auto& c : cases) {
        std::vector<std::string_view> order(c.declared.begin(), c.declared.end());
        sort_namespaces_by_length_desc(order);
        const NamespaceSplit split = split_namespace(c.full_name, order);
        EXPECT_EQ(split.ns, c.ns) << c.full_name;
        EXPECT_EQ(split.local, c.local) << c.full_name;
    }
}

// Lengths 5, 3, 1 and 1 give the order shown, and the equal-length "A" and "B" keep their input
// order, so the sort is stable.
TEST(NamespaceSplit, SortsLongestFirstKeepingEqualLengthsInOrder) {
    const std::vector<std::string> texts = {"A", "A.B", "B", "A.B.C"};
    std::vector<std::string_view> order(texts.begin(), texts.end());
    sort_namespaces_by_length_desc(order);
    EXPECT_THAT(order, ElementsAre("A.B.C", "A.B", "A", "B"));
}

TEST(ClassesBuilder, FilesEveryDeclaredNameByNamespaceAndKind) {
    model::Project p = scanned_project("Shop");
    p.declared_namespaces = {"Shop", "Shop.Empty", "Shop.Orders"};
    declare(p, TypeKind::class_, "Shop.Orders.b");
    declare(p, TypeKind::class_, "Shop.Orders.B");
    declare(p, TypeKind::class_, "Shop.Orders.a");
    declare(p, TypeKind::class_, "Shop.Orders.Order.Line");
    declare(p, TypeKind::record, "Shop.Orders.a");  // one name under two kinds stays under both
    declare(p, TypeKind::enum_, "Shop.Status");
    declare(p, TypeKind::interface_, "Clock");
    // The map is assigned directly instead of through declare, so that the repeated name actually
    // reaches the builder.
    p.declared_types[TypeKind::delegate_] = {"Shop.Handler", "Shop.Handler"};  // a repeated name is listed once

    // Within Shop.Orders the names are in byte order, so "B" and "Order.Line" come before "a" and
    // "b". "Clock" matches no declared namespace and goes to "<global>". Nested names keep their
    // dots.
    const ClassesReport report = build_classes_artifact({p}, folder_root());
    ASSERT_EQ(report.projects.size(), 1u);
    const ProjectClasses& c = report.projects[0];
    EXPECT_EQ(c.name, "Shop");
    EXPECT_EQ(c.path, "src/Shop/Shop.csproj");
    using Namespaces = std::map<std::string, Kinds>;
    EXPECT_EQ(c.namespaces, (Namespaces{
                                {"<global>", {{TypeKind::interface_, {"Clock"}}}},
                                {"Shop", {{TypeKind::enum_, {"Status"}}, {TypeKind::delegate_, {"Handler"}}}},
                                {"Shop.Orders",
                                 {{TypeKind::class_, {"B", "Order.Line", "a", "b"}}, {TypeKind::record, {"a"}}}},
                            }));  // Shop.Empty declares no type and is left out
}

TEST(ClassesBuilder, PathsAreRelativeToTheFolderOfThePathArgument) {
    model::Project inside = scanned_project("Inside");
    model::Project outside = scanned_project("Outside");
    // The text "/nonexistent-ombrix/repo2" starts with the root's text, but the path is not under
    // the root folder, so it is written in full.
    outside.path = "/nonexistent-ombrix/repo2/Outside.csproj";  // a text prefix of the root is not under it
    model::Project named = scanned_project("Named", "Named.csproj");

    auto paths = [&](const paths::InputPath& root) {
        std::vector<std::string> out;
        for (const auto& c : build_classes_artifact({inside, outside, named}, root).projects) out.push_back(c.path.string());
        return out;
    };
    // Sorted by name: Inside, Named, Outside.
    EXPECT_THAT(paths(folder_root()),
                ElementsAre("src/Inside/Inside.csproj", "Named.csproj", "/nonexistent-ombrix/repo2/Outside.csproj"));
    // A .sln or .csproj PATH roots the documents at its folder.
    EXPECT_EQ(paths(testing::file_root(kRepo / "Shop.sln")), paths(folder_root()));
    // With a .csproj as the root its folder src/Inside becomes the base. Inside shrinks to its
    // file name, and Named, now outside the base, is written in full.
    EXPECT_THAT(paths(testing::file_root(kRepo / "src/Inside/Inside.csproj")),
                ElementsAre("Inside.csproj", "/nonexistent-ombrix/repo/Named.csproj",
                            "/nonexistent-ombrix/repo2/Outside.csproj"));
}

// Projects are sorted by name in byte order, so "Zeta" comes before "alpha". The two projects
// named "Same" keep their input order, second before first.
TEST(ClassesBuilder, OneRecordPerProjectSortedByNameKeepingDiscoveryOrderForEqualNames) {
    model::Project first = scanned_project("Same", "a/Same.csproj");
    model::Project second = scanned_project("Same", "b/Same.csproj");
    model::Project zeta = scanned_project("Zeta");
    model::Project alpha = scanned_project("alpha");
    const ClassesReport report = build_classes_artifact({alpha, second, zeta, first}, folder_root());
    std::vector<std::string> order;
    for (const auto& c : report.projects) order.push_back(c.name + "@" + c.path.string());
    EXPECT_THAT(order, ElementsAre("Same@b/Same.csproj", "Same@a/Same.csproj", "Zeta@src/Zeta/Zeta.csproj",
                                   "alpha@src/alpha/alpha.csproj"));
    // A scanned project that declares no types gives an empty namespaces map, and an empty project
    // list gives an empty report.
    EXPECT_TRUE(report.projects[0].namespaces.empty());
    EXPECT_TRUE(build_classes_artifact({}, folder_root()).projects.empty());
}

// One project with both a global and a named namespace, and one with no namespaces, so the tests
// cover the case where the namespaces key is omitted.
ClassesReport small_report() {
    ClassesReport r;
    r.projects.push_back({"Shop.Core", "src/Shop.Core/Shop.Core.csproj",
                          {{"<global>", {{TypeKind::class_, {"Program"}}}},
                           {"Shop.Core", {{TypeKind::class_, {"Order"}}, {TypeKind::record_struct, {"Money"}}}}}});
    r.projects.push_back({"Empty", "Empty.csproj", {}});
    return r;
}

// Kinds are written in snake case, such as record_struct, and the Empty project has no namespaces
// key.
TEST(ClassesWriter, Yaml) {
    for (bool compact : {false, true}) {  // compact has no effect on YAML
        auto text = render_classes(small_report(), true, compact);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, R"(projects:
- name: Shop.Core
  path: src/Shop.Core/Shop.Core.csproj
  namespaces:
    <global>:
      class:
      - Program
    Shop.Core:
      class:
      - Order
      record_struct:
      - Money
- name: Empty
  path: Empty.csproj
)");
    }
}

TEST(ClassesWriter, PrettyJson) {
    auto text = render_classes(small_report(), false, false);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({
  "projects": [
    {
      "name": "Shop.Core",
      "path": "src/Shop.Core/Shop.Core.csproj",
      "namespaces": {
        "<global>": {
          "class": [
            "Program"
          ]
        },
        "Shop.Core": {
          "class": [
            "Order"
          ],
          "record_struct": [
            "Money"
          ]
        }
      }
    },
    {
      "name": "Empty",
      "path": "Empty.csproj"
    }
  ]
})");
}

TEST(ClassesWriter, CompactJson) {
    auto text = render_classes(small_report(), false, true);
    ASSERT_TRUE(text.ok());
    // The same structure as the pretty form with no whitespace, and Empty again has no namespaces
    // key.
    EXPECT_EQ(*text,
              R"({"projects":[{"name":"Shop.Core","path":"src/Shop.Core/Shop.Core.csproj","namespaces":{"<global>":)"
              R"({"class":["Program"]},"Shop.Core":{"class":["Order"],"record_struct":["Money"]}}},)"
              R"({"name":"Empty","path":"Empty.csproj"}]})");
}

TEST(ClassesWriter, EmptyReportAndInvalidPath) {
    // An empty report still writes the "projects" key with an empty list.
    EXPECT_EQ(*render_classes({}, false, true), R"({"projects":[]})");
    EXPECT_EQ(*render_classes({}, false, false), "{\n  \"projects\": []\n}");
    ClassesReport bad;
    // The 0xff byte in the path makes both the YAML and the JSON writer fail with one message.
    bad.projects.push_back({"Bad", "src/\xff/Bad.csproj", {}});
    for (bool yaml : {true, false}) {
        auto text = render_classes(bad, yaml, false);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
    }
}

}  // namespace
}  // namespace ombrix::documents

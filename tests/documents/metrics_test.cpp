/*
 * Tests for build_metrics_artifact, which turns scanned projects into a MetricsReport, and for
 * render_metrics, which writes such a report as YAML or as pretty or compact JSON. The builder
 * sorts projects by name. It files each type record under the longest declared namespace that
 * prefixes it and under its declared kind, and sums totals that saturate. It makes source files
 * relative to the root, in the order a reader rebuilds them, and renumbers file ids to match. The
 * writer tests build reports by hand with small_report, so their output does not depend on the
 * builder.
 */
#include "documents/metrics.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/scanned_project.hpp"

namespace ombrix::documents {
namespace {

using model::TypeKind;
using model::TypeMetrics;
using testing::add_type;
using testing::declare;
using testing::folder_root;
using testing::kRepo;
using testing::scanned_project;
using ::testing::ElementsAre;
using Json = nlohmann::ordered_json;

TEST(MetricsBuilder, FilesTypeRecordsByNamespaceAndLastDeclaredKind) {
    model::Project p = scanned_project("Shop");
    p.declared_namespaces = {"Shop", "Shop.Declared", "Shop.Orders"};
    // Order is added as a class with 10 lines; the declare below adds it again as a record.
    add_type(p, TypeKind::class_, "Shop.Orders.Order").loc = 10;
    declare(p, TypeKind::record, "Shop.Orders.Order");  // class and record: the later kind wins
    // A nested name keeps its outer type in the local part: Shop.Orders.Order.Line is filed as
    // Order.Line under Shop.Orders, the longest declared prefix, not under Shop.
    add_type(p, TypeKind::struct_, "Shop.Orders.Order.Line").loc = 3;
    p.type_metrics["Shop.Undeclared"].loc = 2;  // a record that no kind declares is a class
    // A name with no declared namespace prefix lands under <global>.
    p.type_metrics["Clock"].loc = 1;
    // A member type is set only so that the equality check below proves the copy carries it.
    p.type_metrics["Shop.Orders.Order"].member_types = {{"_x", "X"}};

    const MetricsReport report = build_metrics_artifact({p}, folder_root());
    ASSERT_EQ(report.projects.size(), 1u);
    const ProjectMetrics& m = report.projects[0];
    std::vector<std::string> filed;
    // Walks namespace, then kind, then local name, in the order the report stores them, producing
    // one line of text per filed type.
    for (const auto& [ns, kinds] : m.namespaces) {
        for (const auto& [kind, types] : kinds) {
            for (const auto& [local, metrics] : types) {
                filed.push_back(ns + " " + std::string(model::type_kind_word(kind)) + " " + local + " " +
                                std::to_string(metrics.loc));
            }
        }
    }
    // Shop.Declared has no type record and does not appear.
    EXPECT_THAT(filed, ElementsAre("<global> class Clock 1", "Shop class Undeclared 2", "Shop.Orders struct Order.Line 3",
                                   "Shop.Orders record Order 10"));
    // The copy is whole, member types included (the writer leaves them out).
    EXPECT_EQ(m.namespaces.at("Shop.Orders").at(TypeKind::record).at("Order"), p.type_metrics.at("Shop.Orders.Order"));
}

TEST(MetricsBuilder, TotalsSaturateEachSumOnItsOwn) {
    model::Project p = scanned_project("Big");
    TypeMetrics& a = p.type_metrics["A"];
    // A's loc plus B's loc is 4,300,000,000, which is above the 32-bit maximum of 4,294,967,295.
    a.loc = 4000000000u;
    a.members = 7;
    // Complexity is already at the maximum, so adding B's 1 must clamp.
    a.complexity = 4294967295u;
    TypeMetrics& b = p.type_metrics["B"];
    b.loc = 300000000u;
    b.members = 8;
    b.complexity = 1;
    EXPECT_EQ(build_metrics_artifact({p}, folder_root()).projects[0].totals,
              (model::Totals{2, 4294967295u, 15, 4294967295u}));
    // A project without type records gives all-zero totals.
    EXPECT_EQ(build_metrics_artifact({scanned_project("None")}, folder_root()).projects[0].totals, model::Totals{});
}

// The flat file list a reader rebuilds from the written "source_files": folders in the order
// written, each folder's names in the order written.
std::vector<std::string> reader_files(const Json& project) {
    std::vector<std::string> files;
    // Ordered JSON keeps members in written order, so items() walks the folders as written. The
    // folder "." holds root files and adds no prefix.
    for (const auto& [folder, names] : project["source_files"].items()) {
        for (const auto& n : names) files.push_back(folder == "." ? n.get<std::string>() : folder + "/" + n.get<std::string>());
    }
    return files;
}

TEST(MetricsBuilder, FileIdsNameTheFileAReaderFindsAtThatPlace) {
    // Each case lists its files in scan order, together with the list a reader must get back.
    struct Case {
        const char* what;
        std::string project_rel;
        std::vector<std::string> scan_files;  // in the scan's order (folders component by component)
        std::vector<std::string> written;     // the reader's order
    };
    // In the first case, the folder A.B sorts before A/Z because '.' (0x2E) is below '/' (0x2F),
    // so z.cs moves from scan place 2 to written place 0. In the second case, the folder -gen
    // sorts before "." because '-' is 0x2D, so root files do not always come first.
    const Case cases[] = {
        {"a sibling continuing with '.' sorts before the folder's subfolder",
         "P.csproj",
         {"A/Z/x.cs", "A/Z/y.cs", "A.B/z.cs", "B/w.cs"},
         {"A.B/z.cs", "A/Z/x.cs", "A/Z/y.cs", "B/w.cs"}},
        {"root files under '.' beside a folder that sorts before '.'",
         "P.csproj",
         {"Program.cs", "-gen/G.cs", "Sub/S.cs"},
         {"-gen/G.cs", "Program.cs", "Sub/S.cs"}},
        {"already in written order", "P.csproj", {"A/a.cs", "B/b.cs"}, {"A/a.cs", "B/b.cs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model::Project p = scanned_project("P", c.project_rel);
        for (uint32_t i = 0; i < c.scan_files.size(); ++i) {
            // Source files are stored as full paths under kRepo; the builder must shorten them to
            // text relative to the root.
            p.source_files.push_back(kRepo / c.scan_files[i]);
            // One type per file, named after its file, declared on line i+1; a partial type spans
            // every file, its methods carrying their file ids.
            TypeMetrics& t = add_type(p, TypeKind::class_, "T" + std::to_string(i));
            // A span is a file id, a first line and a last line, written as
            // "f{id}:{first}-{last}". Here the id is the scan index i, which the builder must
            // remap.
            t.spans = {{i, i + 1, i + 1}};
            // The method's sixth field, the file id, is left empty.
            t.methods = {{"M", i + 1, i + 1, 1, 1, std::nullopt, {}, {}, {}}};
            TypeMetrics& partial = p.type_metrics["Partial"];
            partial.spans.push_back({i, 100 + i, 100 + i});
            partial.methods.push_back({"M" + std::to_string(i), 100 + i, 100 + i, 1, 1, i, {}, {}, {}});
        }
        // Declaring Partial as a class puts it in the same kind bucket as T0, T1 and the rest.
        declare(p, TypeKind::class_, "Partial");

        const MetricsReport report = build_metrics_artifact({p}, folder_root());
        std::vector<std::string> files;
        for (const auto& f : report.projects[0].source_files) files.push_back(f.string());
        // The builder's own source file list must already be in reader order.
        EXPECT_EQ(files, c.written);

        // The flags select JSON rather than YAML, and compact output; the text is then parsed back
        // as a reader would.
        auto text = render_metrics(report, false, true);
        ASSERT_TRUE(text.ok());
        const Json doc = Json::parse(*text);
        const Json& project = doc["projects"][0];
        const std::vector<std::string> flat = reader_files(project);
        EXPECT_EQ(flat, c.written);
        const Json& types = project["namespaces"]["<global>"]["class"];
        for (uint32_t i = 0; i < c.scan_files.size(); ++i) {
            const Json& t = types["T" + std::to_string(i)];
            const std::string span = t["spans"][0];  // "f{id}:{line}-{line}"
            // The id is the digits between the leading 'f' and the ':'.
            const size_t id = std::stoul(span.substr(1, span.find(':') - 1));
            ASSERT_LT(id, flat.size());
            // In the first case, T2 was scanned from A.B/z.cs at index 2. Its span must now say
            // f0, because that file is written first.
            EXPECT_EQ(flat[id], c.scan_files[i]) << span;
            // A method without a file id stays without one.
            EXPECT_EQ(t["methods"][0], fmt::format("M L{}-{} loc=1 cx=1", i + 1, i + 1));

            const std::string partial_span = types["Partial"]["spans"][i];
            // stoul stops at the ':', so substr(1) alone yields the id.
            EXPECT_EQ(flat[std::stoul(partial_span.substr(1))], c.scan_files[i]) << partial_span;
            const std::string method = types["Partial"]["methods"][i];
            // The file id follows " f=" and, since there are no attributes, runs to the end of the
            // text.
            const size_t f = method.find(" f=");
            ASSERT_NE(f, std::string::npos) << method;
            EXPECT_EQ(flat[std::stoul(method.substr(f + 3))], c.scan_files[i]) << method;
        }
    }
}

TEST(MetricsBuilder, SourceFilesOutsideTheRootKeepTheirFullPath) {
    // The project lies in P/, but in-root files stay relative to the root, so a.cs becomes P/a.cs.
    model::Project p = scanned_project("P", "P/P.csproj");
    p.source_files = {kRepo / "P/a.cs", "/elsewhere/shared/b.cs"};
    const MetricsReport report = build_metrics_artifact({p}, folder_root());
    // The outside file keeps its absolute path and comes first, since '/' (0x2F) sorts below 'P'.
    EXPECT_THAT(report.projects[0].source_files, ElementsAre("/elsewhere/shared/b.cs", "P/a.cs"));
}

TEST(MetricsBuilder, SortedByNameKeepingDiscoveryOrderForEqualNames) {
    // Names compare byte by byte, so "A" and "Same" precede the lowercase "b". The two projects
    // named Same keep their x-then-y input order.
    const MetricsReport report = build_metrics_artifact(
        {scanned_project("b"), scanned_project("Same", "x/Same.csproj"), scanned_project("Same", "y/Same.csproj"),
         scanned_project("A")},
        folder_root());
    std::vector<std::string> order;
    for (const auto& m : report.projects) order.push_back(m.name + "@" + m.path.string());
    // Paths are printed relative to the root. As the A and b entries show, scanned_project places
    // a project at src/<name>/<name>.csproj by default.
    EXPECT_THAT(order, ElementsAre("A@src/A/A.csproj", "Same@x/Same.csproj", "Same@y/Same.csproj", "b@src/b/b.csproj"));
}

TEST(SourceFileKeys, FolderTextOrDotAndLenientNames) {
    // A bare file name has the folder key ".".
    EXPECT_EQ(source_folder_key("Program.cs"), ".");
    EXPECT_EQ(source_folder_key("src/A/x.cs"), "src/A");
    EXPECT_EQ(source_folder_key("/abs/x.cs"), "/abs");
    // A byte that is not UTF-8 is replaced by the encoded replacement character U+FFFD instead of
    // causing a failure; file names get the same treatment.
    EXPECT_EQ(source_folder_key("bad\xff/x.cs"), "bad\xEF\xBF\xBD");
    EXPECT_EQ(source_file_name("src/A/x\xfe.cs"), "x\xEF\xBF\xBD.cs");
    // A path ending in a slash has an empty file name.
    EXPECT_EQ(source_file_name("src/A/"), "");
}

// Builds a report directly, bypassing the builder. The totals are set by hand to the sums of the
// types: loc 20 + 38 + 5 = 63, members 3 + 3 + 0 = 6, complexity 1 + 8 + 0 = 9.
MetricsReport small_report() {
    TypeMetrics order;
    order.loc = 20;
    order.members = 3;
    order.complexity = 1;
    order.spans = {{0, 3, 22}};
    TypeMetrics service;
    service.loc = 38;
    service.members = 3;
    service.complexity = 8;
    service.spans = {{1, 5, 42}, {2, 1, 9}};
    // Method fields are name, first line, last line, loc, complexity, optional file id, then
    // attributes and two further lists. Of those lists, only the attributes reach the written
    // text, as " [Obsolete, Authorize]".
    service.methods = {{"Place", 10, 30, 21, 6, 1u, {"Obsolete", "Authorize"}, {"Order"}, {}},
                       {"Cancel", 32, 40, 9, 2, 0u, {}, {}, {}}};
    service.bases = {"IOrderService"};
    service.attributes = {"Route('api/orders')"};
    service.referenced_types = {"Order"};
    // member_types is set to show that the writer leaves it out.
    service.member_types = {{"_repo", "IRepo"}};
    TypeMetrics status;
    // Status has only a line count, so only loc, members and complexity are written for it.
    status.loc = 5;

    MetricsReport r;
    ProjectMetrics core;
    core.name = "Shop.Core";
    core.path = "src/Shop.Core/Shop.Core.csproj";
    core.totals = {3, 63, 6, 9};
    core.source_files = {"Program.cs", "src/Shop.Core/Order.cs", "src/Shop.Core/Services/OrderService.cs"};
    core.namespaces["Shop.Core"][TypeKind::class_]["Order"] = order;
    core.namespaces["Shop.Core"][TypeKind::enum_]["Status"] = status;
    core.namespaces["Shop.Core.Services"][TypeKind::class_]["OrderService"] = service;
    r.projects.push_back(core);
    // A project with no files and no namespaces gets no source_files or namespaces key at all.
    ProjectMetrics empty;
    empty.name = "Empty";
    empty.path = "Empty.csproj";
    r.projects.push_back(empty);
    return r;
}

TEST(MetricsWriter, Yaml) {
    // Both passes expect the same text, so the compact flag does not change YAML output.
    for (bool compact : {false, true}) {
        auto text = render_metrics(small_report(), true, compact);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, R"(projects:
- name: Shop.Core
  path: src/Shop.Core/Shop.Core.csproj
  totals:
    types: 3
    loc: 63
    members: 6
    complexity: 9
  source_files:
    .:
    - Program.cs
    src/Shop.Core:
    - Order.cs
    src/Shop.Core/Services:
    - OrderService.cs
  namespaces:
    Shop.Core:
      class:
        Order:
          loc: 20
          members: 3
          complexity: 1
          spans:
          - f0:3-22
      enum:
        Status:
          loc: 5
          members: 0
          complexity: 0
    Shop.Core.Services:
      class:
        OrderService:
          loc: 38
          members: 3
          complexity: 8
          spans:
          - f1:5-42
          - f2:1-9
          methods:
          - Place L10-30 loc=21 cx=6 f=1 [Obsolete, Authorize]
          - Cancel L32-40 loc=9 cx=2 f=0
          bases:
          - IOrderService
          attributes:
          - Route('api/orders')
          referenced_types:
          - Order
- name: Empty
  path: Empty.csproj
  totals:
    types: 0
    loc: 0
    members: 0
    complexity: 0
)");
    }
}

TEST(MetricsWriter, PrettyJson) {
    MetricsReport r = small_report();
    // Dropping the second namespace keeps the pretty JSON expectation short.
    r.projects[0].namespaces.erase("Shop.Core.Services");
    auto text = render_metrics(r, false, false);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({
  "projects": [
    {
      "name": "Shop.Core",
      "path": "src/Shop.Core/Shop.Core.csproj",
      "totals": {
        "types": 3,
        "loc": 63,
        "members": 6,
        "complexity": 9
      },
      "source_files": {
        ".": [
          "Program.cs"
        ],
        "src/Shop.Core": [
          "Order.cs"
        ],
        "src/Shop.Core/Services": [
          "OrderService.cs"
        ]
      },
      "namespaces": {
        "Shop.Core": {
          "class": {
            "Order": {
              "loc": 20,
              "members": 3,
              "complexity": 1,
              "spans": [
                "f0:3-22"
              ]
            }
          },
          "enum": {
            "Status": {
              "loc": 5,
              "members": 0,
              "complexity": 0
            }
          }
        }
      }
    },
    {
      "name": "Empty",
      "path": "Empty.csproj",
      "totals": {
        "types": 0,
        "loc": 0,
        "members": 0,
        "complexity": 0
      }
    }
  ]
})");
}

TEST(MetricsWriter, CompactJson) {
    auto text = render_metrics(small_report(), false, true);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              R"({"projects":[{"name":"Shop.Core","path":"src/Shop.Core/Shop.Core.csproj",)"
              R"("totals":{"types":3,"loc":63,"members":6,"complexity":9},)"
              R"("source_files":{".":["Program.cs"],"src/Shop.Core":["Order.cs"],"src/Shop.Core/Services":["OrderService.cs"]},)"
              R"("namespaces":{"Shop.Core":{"class":{"Order":{"loc":20,"members":3,"complexity":1,"spans":["f0:3-22"]}},)"
              R"("enum":{"Status":{"loc":5,"members":0,"complexity":0}}},"Shop.Core.Services":{"class":{"OrderService":)"
              R"({"loc":38,"members":3,"complexity":8,"spans":["f1:5-42","f2:1-9"],)"
              R"("methods":["Place L10-30 loc=21 cx=6 f=1 [Obsolete, Authorize]","Cancel L32-40 loc=9 cx=2 f=0"],)"
              R"x("bases":["IOrderService"],"attributes":["Route('api/orders')"],"referenced_types":["Order"]}}}}},)x"
              R"({"name":"Empty","path":"Empty.csproj","totals":{"types":0,"loc":0,"members":0,"complexity":0}}]})");
}

TEST(MetricsWriter, NamesThatPlainYamlCannotCarryAreQuoted) {
    MetricsReport r;
    ProjectMetrics p;
    p.name = "Odd\nName";
    p.path = "odd\tdir/P.csproj";
    p.source_files = {"Program.cs", "a\nb/x\x01.cs"};
    r.projects.push_back(p);
    // A name containing a newline becomes a |- block scalar. A tab, a newline in a folder key, or
    // the 0x01 byte in a file name forces double quotes with escapes, while "." and Program.cs
    // stay plain.
    EXPECT_EQ(*render_metrics(r, true, false),
              "projects:\n"
              "- name: |-\n"
              "    Odd\n"
              "    Name\n"
              "  path: \"odd\\tdir/P.csproj\"\n"
              "  totals:\n"
              "    types: 0\n"
              "    loc: 0\n"
              "    members: 0\n"
              "    complexity: 0\n"
              "  source_files:\n"
              "    .:\n"
              "    - Program.cs\n"
              "    \"a\\nb\":\n"
              "    - \"x\\x01.cs\"\n");
}

TEST(MetricsWriter, EmptyReportLenientFileNamesAndInvalidPath) {
    // An empty report still writes the projects key with an empty list, in all three styles.
    EXPECT_EQ(*render_metrics({}, true, false), "projects: []\n");
    EXPECT_EQ(*render_metrics({}, false, true), R"({"projects":[]})");
    EXPECT_EQ(*render_metrics({}, false, false), "{\n  \"projects\": []\n}");

    MetricsReport r;
    ProjectMetrics p;
    p.name = "P";
    p.path = "P.csproj";
    p.source_files = {"d\xff/x.cs"};  // texts only derived from paths are converted leniently
    r.projects.push_back(p);
    // The invalid folder byte becomes the replacement character, and rendering still succeeds.
    EXPECT_EQ(*render_metrics(r, false, true),
              R"({"projects":[{"name":"P","path":"P.csproj","totals":{"types":0,"loc":0,"members":0,"complexity":0},)"
              "\"source_files\":{\"d\xEF\xBF\xBD\":[\"x.cs\"]}}]}");
    // An invalid byte in the project path itself makes both formats fail with an error.
    r.projects[0].path = "bad\xff.csproj";
    for (bool yaml : {true, false}) {
        auto text = render_metrics(r, yaml, false);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().message(), "path contains invalid UTF-8 characters");
    }
}

}  // namespace
}  // namespace ombrix::documents

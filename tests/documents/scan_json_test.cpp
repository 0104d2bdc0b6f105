/*
 * Tests for render_scan_json, which writes a list of model::Project as an indented JSON array, one
 * object per project, with keys in a fixed order. The scan's own lists, from target_frameworks
 * through type_metrics, are always written, even when empty. referenced_types and source_files
 * appear only when non-empty. Any project path, project reference or source file that is not UTF-8
 * fails the whole render.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_fixture.hpp"
#include "documents/scan_json.hpp"

namespace ombrix::documents {
namespace {

using testing::make_project;

TEST(RenderScanJson, EmptyListIsTwoBrackets) {
    auto json = render_scan_json({});
    ASSERT_TRUE(json.ok());
    // An empty list has no newline or indentation, unlike a non-empty one.
    EXPECT_EQ(*json, "[]");
}

TEST(RenderScanJson, ProjectWithoutSourceScan) {
    model::Project p;
    p.id = 18446744073709551557ull;  // above 2^53: exact digits
    p.path = "/r/App/App.csproj";
    p.name = "App";
    p.sdk_style = true;
    p.target_frameworks = {"net8.0"};
    // A package reference with no version or private assets writes JSON null for each of them.
    p.package_refs = {{"Serilog", std::nullopt, std::nullopt}, {"Json", "13.0.1", "all"}};
    p.project_refs = {"/r/Lib/Lib.csproj"};
    auto json = render_scan_json({p});
    ASSERT_TRUE(json.ok());
    // referenced_types and source_files are absent because this project has none.
    EXPECT_EQ(*json,
              "[\n"
              "  {\n"
              "    \"id\": 18446744073709551557,\n"
              "    \"path\": \"/r/App/App.csproj\",\n"
              "    \"name\": \"App\",\n"
              "    \"sdk_style\": true,\n"
              "    \"target_frameworks\": [\n"
              "      \"net8.0\"\n"
              "    ],\n"
              "    \"package_refs\": [\n"
              "      {\n"
              "        \"name\": \"Serilog\",\n"
              "        \"version\": null,\n"
              "        \"private_assets\": null\n"
              "      },\n"
              "      {\n"
              "        \"name\": \"Json\",\n"
              "        \"version\": \"13.0.1\",\n"
              "        \"private_assets\": \"all\"\n"
              "      }\n"
              "    ],\n"
              "    \"project_refs\": [\n"
              "      \"/r/Lib/Lib.csproj\"\n"
              "    ],\n"
              "    \"assembly_refs\": [],\n"
              "    \"usings\": [],\n"
              "    \"declared_namespaces\": [],\n"
              "    \"declared_types\": {},\n"
              "    \"type_metrics\": {}\n"
              "  }\n"
              "]");
}

TEST(RenderScanJson, ScanFieldsInKindOrderAndOptionalListsWhenPresent) {
    model::Project p;
    p.id = 1;
    p.path = "C:\\r\\A.csproj";  // backslashes doubled by escaping
    p.name = std::string("A");
    p.assembly_refs = {"System.Web"};
    p.usings = {"System"};
    p.declared_namespaces = {"A.Core"};
    // The enum entry is inserted before the class entry, yet the output lists class first, so
    // kinds are written in a fixed order rather than in insertion order.
    p.declared_types[model::TypeKind::enum_] = {"A.Core.E"};
    p.declared_types[model::TypeKind::class_] = {"A.Core.C"};
    // A TypeMetrics with only loc set writes just the three counts.
    p.type_metrics["A.Core.C"] = model::TypeMetrics{};
    p.type_metrics["A.Core.C"].loc = 3;
    p.referenced_types = {"List"};
    p.source_files = {"/r/A.cs"};
    auto json = render_scan_json({p});
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json,
              "[\n"
              "  {\n"
              "    \"id\": 1,\n"
              "    \"path\": \"C:\\\\r\\\\A.csproj\",\n"
              "    \"name\": \"A\",\n"
              "    \"sdk_style\": false,\n"
              "    \"target_frameworks\": [],\n"
              "    \"package_refs\": [],\n"
              "    \"project_refs\": [],\n"
              "    \"assembly_refs\": [\n"
              "      \"System.Web\"\n"
              "    ],\n"
              "    \"usings\": [\n"
              "      \"System\"\n"
              "    ],\n"
              "    \"declared_namespaces\": [\n"
              "      \"A.Core\"\n"
              "    ],\n"
              "    \"declared_types\": {\n"
              "      \"class\": [\n"
              "        \"A.Core.C\"\n"
              "      ],\n"
              "      \"enum\": [\n"
              "        \"A.Core.E\"\n"
              "      ]\n"
              "    },\n"
              "    \"type_metrics\": {\n"
              "      \"A.Core.C\": {\n"
              "        \"loc\": 3,\n"
              "        \"members\": 0,\n"
              "        \"complexity\": 0\n"
              "      }\n"
              "    },\n"
              "    \"referenced_types\": [\n"
              "      \"List\"\n"
              "    ],\n"
              "    \"source_files\": [\n"
              "      \"/r/A.cs\"\n"
              "    ]\n"
              "  }\n"
              "]");
}

TEST(RenderScanJson, FailsOnAnyPathThatIsNotUtf8) {
    // Each pass puts one bad path into a different field: the project path, a project reference,
    // or a source file.
    for (int which = 0; which < 3; ++which) {
        model::Project p;
        p.path = "/r/A.csproj";
        p.name = std::string("A");
        // 0xC3 followed by '(' is an incomplete two-byte sequence.
        if (which == 0) p.path = "/r/\xc3(.csproj";
        if (which == 1) p.project_refs = {"/r/\xff.csproj"};
        if (which == 2) p.source_files = {"/r/\xed\xa0\x80.cs"};  // an encoded surrogate
        auto json = render_scan_json({p});
        ASSERT_FALSE(json.ok()) << which;
        // All three fields fail with the same message.
        EXPECT_EQ(json.error().joined(), "path contains invalid UTF-8 characters");
    }
}

}  // namespace
}  // namespace ombrix::documents

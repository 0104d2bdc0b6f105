// The findings mapping, the checks document and the flat finding in their three forms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/document.hpp"
#include "documents/checks_document.hpp"

namespace ombrix::documents {
namespace {

using analysis::bucket_findings;
using analysis::Findings;

using namespace model;
using Json = nlohmann::ordered_json;

// Records a failure with the joined error text when rendering fails, then returns an empty string
// so the caller's EXPECT_EQ shows a readable mismatch instead of dereferencing a failed result.
std::string checks(const Findings& f, bool yaml, bool compact) {
    auto text = render_checks(f, yaml, compact);
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().joined());
    return text.ok() ? *text : std::string();
}

// Flat findings written as one list, as a command that lists findings one by one does.
std::string flat_list(const std::vector<Finding>& findings, bool yaml, bool compact) {
    // Each finding is serialized on its own and pushed into one array. A finding that fails is
    // reported by EXPECT_TRUE and left out of the list.
    Json list = Json::array();
    for (const auto& f : findings) {
        auto o = serialize_flat_finding(f);
        EXPECT_TRUE(o.ok());
        if (o.ok()) list.push_back(std::move(*o));
    }
    // The list is rendered through document::render with the same yaml and compact flags that
    // render_checks takes.
    return document::render(list, yaml, compact);
}

// Puts one finding of each kind through bucket_findings so that every bucket of the document is
// filled. The two UnusedPackageRef entries use the projects "b" and "B" so the test can check the
// order of mapping keys.
Findings every_bucket() {
    return bucket_findings({
        Cycle{{"Web", "Core"}},
        OrphanProject{"Solo"},
        UnresolvedProjectRef{"Web", "../Gone/Gone.csproj"},
        VersionConflict{"Serilog", {{"Shop.Api", "2.12.0"}, {"Shop.Worker", "3.1"}}},
        UnusedPackageRef{"b", "Polly"},
        UnusedPackageRef{"B", "Serilog"},
        UndeclaredUsage{"Web", "System.Linq"},
        ForbiddenAreaEdge{"Web", "web", "Db", "data", "web must not reach data"},
        InvertedRedirect{"App/app.config", "Foo", "2.0.0.0", "1.0.0.0"},
        InconsistentRedirect{"Foo", {{"a/app.config", "1.0.0.0"}, {"b/web.config", "2.0.0.0"}}},
        DuplicateRedirect{"a/app.config", "Foo", {"1.0.0.0", "2.0.0.0"}},
    });
}

// With no findings no bucket key is written. YAML gives "{}" followed by a newline, while JSON
// gives "{}" in both the pretty and compact forms.
TEST(ChecksDocument, NoFindingsIsAnEmptyMappingInEveryForm) {
    EXPECT_EQ(checks({}, true, false), "{}\n");
    EXPECT_EQ(checks({}, false, false), "{}");
    EXPECT_EQ(checks({}, false, true), "{}");
}

// Buckets come out in a fixed order. Most are sequences, but unused_package_refs and
// undeclared_usages are mappings from a project to its names. "B" is written before "b" because
// uppercase bytes sort lower. The version "3.1" is quoted in YAML because plain it would read as a
// number, whereas "2.12.0" needs no quotes.
TEST(ChecksDocument, EveryBucketInYaml) {
    EXPECT_EQ(checks(every_bucket(), true, false),
              "cycles:\n"
              "- - Web\n"
              "  - Core\n"
              "orphan_projects:\n"
              "- Solo\n"
              "unresolved_project_refs:\n"
              "- project: Web\n"
              "  target: ../Gone/Gone.csproj\n"
              "version_conflicts:\n"
              "- package: Serilog\n"
              "  versions:\n"
              "  - - Shop.Api\n"
              "    - 2.12.0\n"
              "  - - Shop.Worker\n"
              "    - '3.1'\n"
              "unused_package_refs:\n"
              "  B:\n"
              "  - Serilog\n"
              "  b:\n"
              "  - Polly\n"
              "undeclared_usages:\n"
              "  Web:\n"
              "  - System.Linq\n"
              "forbidden_area_edges:\n"
              "- from_project: Web\n"
              "  from_area: web\n"
              "  to_project: Db\n"
              "  to_area: data\n"
              "  reason: web must not reach data\n"
              "binding_redirect_inverted:\n"
              "- config_path: App/app.config\n"
              "  assembly_name: Foo\n"
              "  old_version: 2.0.0.0\n"
              "  new_version: 1.0.0.0\n"
              "binding_redirect_inconsistent:\n"
              "- assembly_name: Foo\n"
              "  versions:\n"
              "  - - a/app.config\n"
              "    - 1.0.0.0\n"
              "  - - b/web.config\n"
              "    - 2.0.0.0\n"
              "duplicate_binding_redirects:\n"
              "- config_path: a/app.config\n"
              "  assembly_name: Foo\n"
              "  versions:\n"
              "  - 1.0.0.0\n"
              "  - 2.0.0.0\n");
}

// Each version is written as a two-item array [project, version]. A conflict with no versions
// still gets an empty versions list.
TEST(ChecksDocument, VersionPairsInPrettyAndCompactJson) {
    Findings f;
    // The bucket is set directly on Findings, without going through bucket_findings.
    f.version_conflicts = {{"Serilog", {{"Shop.Api", "2.12.0"}, {"Shop.Worker", "3.1"}}}, {"Empty", {}}};
    EXPECT_EQ(checks(f, false, false),
              "{\n"
              "  \"version_conflicts\": [\n"
              "    {\n"
              "      \"package\": \"Serilog\",\n"
              "      \"versions\": [\n"
              "        [\n"
              "          \"Shop.Api\",\n"
              "          \"2.12.0\"\n"
              "        ],\n"
              "        [\n"
              "          \"Shop.Worker\",\n"
              "          \"3.1\"\n"
              "        ]\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"package\": \"Empty\",\n"
              "      \"versions\": []\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(checks(f, false, true),
              "{\"version_conflicts\":[{\"package\":\"Serilog\",\"versions\":[[\"Shop.Api\",\"2.12.0\"],"
              "[\"Shop.Worker\",\"3.1\"]]},{\"package\":\"Empty\",\"versions\":[]}]}");
}

// The buckets are assigned in the reverse of their document order, yet binding_redirect_inverted
// is still written first. Buckets that are left empty do not appear.
TEST(ChecksDocument, OnlyBindingRedirectBucketsInTheirOrder) {
    Findings f;
    f.duplicate_binding_redirects = {{"a.config", "X", {}}};
    f.binding_redirect_inverted = {{"b.config", "Y", "2", "1"}};
    EXPECT_EQ(checks(f, false, true),
              "{\"binding_redirect_inverted\":[{\"config_path\":\"b.config\",\"assembly_name\":\"Y\","
              "\"old_version\":\"2\",\"new_version\":\"1\"}],\"duplicate_binding_redirects\":[{\"config_path\":"
              "\"a.config\",\"assembly_name\":\"X\",\"versions\":[]}]}");
}

TEST(ChecksDocument, PathsThatAreNotUtf8FailTheDocument) {
    const std::filesystem::path bad = std::string("dir/\xfe.config");
    // Each of the four finding kinds that carry a path gets its own Findings, so each one must
    // fail on its own account.
    std::vector<Findings> cases(4);
    cases[0].unresolved_project_refs = {{"A", bad}};
    cases[1].binding_redirect_inverted = {{bad, "A", "2", "1"}};
    // The bad path is the second pair, so a valid first pair does not stop the failure.
    cases[2].binding_redirect_inconsistent = {{"A", {{"ok.config", "1"}, {bad, "2"}}}};
    cases[3].duplicate_binding_redirects = {{bad, "A", {"1"}}};
    for (const auto& f : cases) {
        for (bool yaml : {true, false}) {
            auto text = render_checks(f, yaml, false);
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error().joined(), "path contains invalid UTF-8 characters");
        }
    }
    // The flat serializer checks paths as well and reports the same message.
    auto flat = serialize_flat_finding(InvertedRedirect{bad, "A", "2", "1"});
    ASSERT_FALSE(flat.ok());
    EXPECT_EQ(flat.error().joined(), "path contains invalid UTF-8 characters");
}

// A flat finding is its bucket entry with "kind" in front. Inside a list, YAML writes it as a
// sequence item.
TEST(FlatFinding, TheExampleInYaml) {
    EXPECT_EQ(flat_list({VersionConflict{"Serilog", {{"Shop.Api", "2.12.0"}, {"Shop.Worker", "3.1"}}}}, true, false),
              "- kind: version_conflict\n"
              "  package: Serilog\n"
              "  versions:\n"
              "  - - Shop.Api\n"
              "    - 2.12.0\n"
              "  - - Shop.Worker\n"
              "    - '3.1'\n");
}

TEST(FlatFinding, KindFirstThenTheFieldsOfEachKind) {
    // Each kind with its exact compact JSON. Kind names are singular even where the bucket name is
    // plural, such as duplicate_binding_redirect, and the duplicate versions "1","1" are kept as
    // given.
    const std::vector<std::pair<Finding, std::string>> cases = {
        {Cycle{{"A", "B"}}, R"({"kind":"cycle","projects":["A","B"]})"},
        {OrphanProject{"A"}, R"({"kind":"orphan_project","project":"A"})"},
        {UnresolvedProjectRef{"A", "x/y.csproj"}, R"({"kind":"unresolved_project_ref","project":"A","target":"x/y.csproj"})"},
        {VersionConflict{"P", {}}, R"({"kind":"version_conflict","package":"P","versions":[]})"},
        {UnusedPackageRef{"A", "P"}, R"({"kind":"unused_package_ref","project":"A","package":"P"})"},
        {UndeclaredUsage{"A", "N.S"}, R"({"kind":"undeclared_usage","project":"A","namespace":"N.S"})"},
        {ForbiddenAreaEdge{"a", "b", "c", "d", "e"},
         R"({"kind":"forbidden_area_edge","from_project":"a","from_area":"b","to_project":"c","to_area":"d","reason":"e"})"},
        {InvertedRedirect{"c.config", "A", "2", "1"},
         R"({"kind":"binding_redirect_inverted","config_path":"c.config","assembly_name":"A","old_version":"2","new_version":"1"})"},
        {InconsistentRedirect{"A", {{"c.config", "1"}}},
         R"({"kind":"binding_redirect_inconsistent","assembly_name":"A","versions":[["c.config","1"]]})"},
        {DuplicateRedirect{"c.config", "A", {"1", "1"}},
         R"({"kind":"duplicate_binding_redirect","config_path":"c.config","assembly_name":"A","versions":["1","1"]})"},
    };
    for (const auto& [finding, expected] : cases) {
        auto o = serialize_flat_finding(finding);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(document::render(*o, false, true), expected);
        // rfind(prefix, 0) == 0 tests for a prefix, which shows that "kind" is also the first key
        // in YAML and in pretty JSON.
        EXPECT_EQ(document::render(*o, true, false).rfind("kind: ", 0), 0u);
        EXPECT_EQ(document::render(*o, false, false).rfind("{\n  \"kind\": ", 0), 0u);
    }
}

TEST(FlatFinding, ControlCharactersInNamesAreEscapedInJson) {
    auto o = serialize_flat_finding(OrphanProject{std::string("a\x01\tb\"\\")});
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(document::render(*o, false, true), R"({"kind":"orphan_project","project":"a\u0001\tb\"\\"})");
}

}  // namespace
}  // namespace ombrix::documents

// The atlas document in its three forms: keys, order, what is left out, and paths that cannot be
// written.

#include <gtest/gtest.h>

#include <string>

#include "atlas/atlas_document.hpp"

namespace ombrix::atlas {
namespace {

// The one-project atlas of the document's description, with a Windows root stored as text.
Atlas example_atlas() {
    // Starts from a default Atlas, so every field not set below is empty. The renders then show
    // that the empty list keys (composition_roots, project_refs, cycles, orphans, unresolved) are
    // still written, while the empty findings are left out.
    Atlas a;
    // Backslashes are stored as typed. YAML prints them bare, and JSON escapes each one as a
    // doubled backslash, as the expected texts below show.
    a.root = "C:\\src\\shop";
    // The area names its single member by display id and counts it, so project_count 1 has to
    // agree with the one project pushed below.
    a.areas.push_back(AtlasArea{"core", "src\\core", 1, {"Core"}});
    AtlasProject p;
    p.id = "Core";
    p.name = "Shop.Core";
    p.path = "src\\core\\Shop.Core.csproj";
    p.area = "core";
    p.sdk_style = true;
    p.target_frameworks = {"net8.0"};
    // One reference without a version and one with a version. The renders write the first as a
    // bare string and the second as a mapping of name and version.
    p.refs = {{"System.Data", std::nullopt}, {"Newtonsoft.Json", "13.0.3"}};
    // The four totals come out under weight in the order types, loc, members, complexity.
    p.weight = model::Totals{12, 840, 96, 130};
    a.projects.push_back(p);
    return a;
}

// Wraps render_atlas for cases that must succeed. A failure is reported with its joined error text
// and gives an empty string, so the caller's comparison also fails instead of dereferencing an
// error result.
std::string render(const Atlas& atlas, bool yaml, bool compact) {
    auto text = render_atlas(atlas, yaml, compact);
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().joined());
    return text.ok() ? *text : std::string();
}

// Every project key is written, even zero counters and a false in_cycle, and always in one fixed
// key order. Sequence items start with "- " at the indent of their parent key, and an empty list
// stays inline as [].
TEST(AtlasDocument, ExampleInYaml) {
    EXPECT_EQ(render(example_atlas(), true, false),
              "root: C:\\src\\shop\n"
              "composition_roots: []\n"
              "areas:\n"
              "- name: core\n"
              "  root: src\\core\n"
              "  project_count: 1\n"
              "  projects:\n"
              "  - Core\n"
              "projects:\n"
              "- id: Core\n"
              "  name: Shop.Core\n"
              "  path: src\\core\\Shop.Core.csproj\n"
              "  area: core\n"
              "  sdk_style: true\n"
              "  target_frameworks:\n"
              "  - net8.0\n"
              "  project_refs: []\n"
              "  refs:\n"
              "  - System.Data\n"
              "  - name: Newtonsoft.Json\n"
              "    version: 13.0.3\n"
              "  fan_in: 0\n"
              "  fan_out: 0\n"
              "  layer: 0\n"
              "  in_cycle: false\n"
              "  weight:\n"
              "    types: 12\n"
              "    loc: 840\n"
              "    members: 96\n"
              "    complexity: 130\n"
              "cycles: []\n"
              "orphans: []\n"
              "unresolved: []\n");
    // --compact has no effect on YAML.
    EXPECT_EQ(render(example_atlas(), true, true), render(example_atlas(), true, false));
}

// Indents by two spaces per level and keeps empty arrays as [] on one line. The text ends at the
// closing brace with no line break.
TEST(AtlasDocument, ExampleInPrettyJson) {
    EXPECT_EQ(render(example_atlas(), false, false),
              "{\n"
              "  \"root\": \"C:\\\\src\\\\shop\",\n"
              "  \"composition_roots\": [],\n"
              "  \"areas\": [\n"
              "    {\n"
              "      \"name\": \"core\",\n"
              "      \"root\": \"src\\\\core\",\n"
              "      \"project_count\": 1,\n"
              "      \"projects\": [\n"
              "        \"Core\"\n"
              "      ]\n"
              "    }\n"
              "  ],\n"
              "  \"projects\": [\n"
              "    {\n"
              "      \"id\": \"Core\",\n"
              "      \"name\": \"Shop.Core\",\n"
              "      \"path\": \"src\\\\core\\\\Shop.Core.csproj\",\n"
              "      \"area\": \"core\",\n"
              "      \"sdk_style\": true,\n"
              "      \"target_frameworks\": [\n"
              "        \"net8.0\"\n"
              "      ],\n"
              "      \"project_refs\": [],\n"
              "      \"refs\": [\n"
              "        \"System.Data\",\n"
              "        {\n"
              "          \"name\": \"Newtonsoft.Json\",\n"
              "          \"version\": \"13.0.3\"\n"
              "        }\n"
              "      ],\n"
              "      \"fan_in\": 0,\n"
              "      \"fan_out\": 0,\n"
              "      \"layer\": 0,\n"
              "      \"in_cycle\": false,\n"
              "      \"weight\": {\n"
              "        \"types\": 12,\n"
              "        \"loc\": 840,\n"
              "        \"members\": 96,\n"
              "        \"complexity\": 130\n"
              "      }\n"
              "    }\n"
              "  ],\n"
              "  \"cycles\": [],\n"
              "  \"orphans\": [],\n"
              "  \"unresolved\": []\n"
              "}");
}

// Carries the same keys and values in the same order as the pretty form, with no spaces or line
// breaks at all.
TEST(AtlasDocument, ExampleInCompactJson) {
    EXPECT_EQ(render(example_atlas(), false, true),
              "{\"root\":\"C:\\\\src\\\\shop\",\"composition_roots\":[],\"areas\":[{\"name\":\"core\","
              "\"root\":\"src\\\\core\",\"project_count\":1,\"projects\":[\"Core\"]}],\"projects\":[{\"id\":"
              "\"Core\",\"name\":\"Shop.Core\",\"path\":\"src\\\\core\\\\Shop.Core.csproj\",\"area\":\"core\","
              "\"sdk_style\":true,\"target_frameworks\":[\"net8.0\"],\"project_refs\":[],\"refs\":["
              "\"System.Data\",{\"name\":\"Newtonsoft.Json\",\"version\":\"13.0.3\"}],\"fan_in\":0,"
              "\"fan_out\":0,\"layer\":0,\"in_cycle\":false,\"weight\":{\"types\":12,\"loc\":840,"
              "\"members\":96,\"complexity\":130}}],\"cycles\":[],\"orphans\":[],\"unresolved\":[]}");
}

// With nothing but a root, all seven top-level list keys still appear in each of the three forms,
// and findings does not.
TEST(AtlasDocument, EmptyAtlasWritesEveryListKeyAndNoFindings) {
    Atlas a;
    a.root = "/r";
    EXPECT_EQ(render(a, true, false),
              "root: /r\ncomposition_roots: []\nareas: []\nprojects: []\ncycles: []\norphans: []\nunresolved: []\n");
    EXPECT_EQ(render(a, false, true),
              "{\"root\":\"/r\",\"composition_roots\":[],\"areas\":[],\"projects\":[],\"cycles\":[],\"orphans\":[],"
              "\"unresolved\":[]}");
    EXPECT_EQ(render(a, false, false),
              "{\n  \"root\": \"/r\",\n  \"composition_roots\": [],\n  \"areas\": [],\n  \"projects\": [],\n"
              "  \"cycles\": [],\n  \"orphans\": [],\n  \"unresolved\": []\n}");
}

// A cycle is a list inside a list, so YAML writes it as "- - B". Members keep the order they were
// given (B before A) instead of being re-sorted. The findings mapping comes last, after
// unresolved, once it holds anything.
TEST(AtlasDocument, ListsCyclesUnresolvedAndFindingsInOrder) {
    Atlas a;
    a.root = "/r";
    a.composition_roots = {"Host"};
    a.cycles = {{"B", "A"}, {"Loop"}};
    a.orphans = {"Solo"};
    a.unresolved = {{"App", "/r/Gone/Gone.csproj"}};
    a.findings.orphan_projects = {"Solo"};
    EXPECT_EQ(render(a, true, false),
              "root: /r\n"
              "composition_roots:\n"
              "- Host\n"
              "areas: []\n"
              "projects: []\n"
              "cycles:\n"
              "- - B\n"
              "  - A\n"
              "- - Loop\n"
              "orphans:\n"
              "- Solo\n"
              "unresolved:\n"
              "- from: App\n"
              "  target: /r/Gone/Gone.csproj\n"
              "findings:\n"
              "  orphan_projects:\n"
              "  - Solo\n");
    EXPECT_EQ(render(a, false, true),
              "{\"root\":\"/r\",\"composition_roots\":[\"Host\"],\"areas\":[],\"projects\":[],\"cycles\":[[\"B\",\"A\"],"
              "[\"Loop\"]],\"orphans\":[\"Solo\"],\"unresolved\":[{\"from\":\"App\",\"target\":\"/r/Gone/Gone.csproj\"}],"
              "\"findings\":{\"orphan_projects\":[\"Solo\"]}}");
}

// Plain YAML would read 2.0 and 12 as numbers, so those versions are single-quoted. 13.0.3 cannot
// parse as a number and stays bare. JSON writes every version as a quoted string anyway.
TEST(AtlasDocument, VersionsThatReadAsNumbersAreQuotedInYamlOnly) {
    Atlas a = example_atlas();
    // Without weight, the key disappears from both forms rather than being written as null or as
    // an empty mapping.
    a.projects[0].weight.reset();
    a.projects[0].refs = {{"A", "2.0"}, {"B", "12"}, {"C", "13.0.3"}};
    const std::string yaml = render(a, true, false);
    EXPECT_NE(yaml.find("  - name: A\n    version: '2.0'\n  - name: B\n    version: '12'\n"
                        "  - name: C\n    version: 13.0.3\n"),
              std::string::npos)
        << yaml;
    EXPECT_EQ(yaml.find("weight"), std::string::npos);
    const std::string json = render(a, false, true);
    EXPECT_NE(json.find("[{\"name\":\"A\",\"version\":\"2.0\"},{\"name\":\"B\",\"version\":\"12\"}"), std::string::npos)
        << json;
    EXPECT_EQ(json.find("weight"), std::string::npos);
}

// Each of the five cases puts the same non-UTF-8 path into a different path field: the atlas root,
// an area root, a project path, an unresolved target, and a findings target. Both formats must
// fail with this exact message.
TEST(AtlasDocument, APathThatIsNotUtf8FailsTheWholeDocument) {
    const std::filesystem::path bad = std::string("/r/\xff/x.csproj");
    // Five copies of the example, so that each case changes one field only.
    std::vector<Atlas> cases(5, example_atlas());
    cases[0].root = bad;
    cases[1].areas[0].root = bad;
    cases[2].projects[0].path = bad;
    cases[3].unresolved = {{"Core", bad}};
    cases[4].findings.unresolved_project_refs = {{"Shop.Core", bad}};
    for (size_t i = 0; i < cases.size(); ++i) {
        for (bool yaml : {true, false}) {
            auto text = render_atlas(cases[i], yaml, false);
            ASSERT_FALSE(text.ok()) << i;
            EXPECT_EQ(text.error().joined(), "path contains invalid UTF-8 characters") << i;
        }
    }
    // A name that is not a path is not checked here.
    Atlas named = example_atlas();
    // The name holds valid multi-byte UTF-8, so rendering succeeds with text that is not plain
    // ASCII.
    named.projects[0].name = "Caf\xc3\xa9";
    EXPECT_TRUE(render_atlas(named, true, false).ok());
}

}  // namespace
}  // namespace ombrix::atlas

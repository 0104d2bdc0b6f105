// The four forms of a focus neighbourhood, byte for byte, on small hand-made atlases.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "atlas/focus.hpp"
#include "atlas/focus_views.hpp"

namespace ombrix::atlas {
namespace {

using Strings = std::vector<std::string>;

// Builds one atlas record. fan_out is taken from the number of references, so a repeated reference
// or a self reference counts each time (Me with {Lib, Me, Lib} gets fan_out=3), while fan_in stays
// at its default unless a caller sets it.
AtlasProject project(std::string id, std::string name, std::string area, uint32_t layer, Strings refs = {}) {
    AtlasProject p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.area = std::move(area);
    p.layer = layer;
    p.project_refs = std::move(refs);
    p.fan_out = p.project_refs.size();
    return p;
}

// Tests -> App -> Core -> Data, App -> Data; Shop.Admin -> Core stays outside App's neighbourhood.
Atlas shop() {
    // Tests sits above App, while Core and Data sit below it, so one hop each way from App gathers
    // four projects; Admin only references Core and is reached from App in neither direction.
    Atlas atlas;
    atlas.projects.push_back(project("Admin", "Shop.Admin", "web", 2, {"Core"}));
    atlas.projects.push_back(project("App", "Shop.App", "web", 2, {"Core", "Data"}));
    atlas.projects.push_back(project("Core", "Shop.Core", "domain", 1, {"Data"}));
    atlas.projects.push_back(project("Data", "Shop.Data", "infra", 0));
    atlas.projects.push_back(project("Tests", "Shop.Tests", "tests", 3, {"App"}));
    // fan_in is set by hand, and only on App, whose header is the one checked with a nonzero
    // count; the writers print the stored field, so Data still shows fan_in=0 although App and
    // Core reference it.
    atlas.projects[1].fan_in = 1;
    return atlas;
}

TEST(FocusViews, SmallAtlas) {
    const Atlas atlas = shop();
    // Up reaches Tests and down reaches Core and Data; the four edges are every reference among
    // those four projects, including Core -> Data, which is two hops from App.
    const FocusView view = focus_neighbourhood(atlas, "App", 1, 1);
    // The header comes from the focus record and the counts from the view; the two lists hold only
    // direct dependents and direct references, each shown by name with area and layer.
    EXPECT_EQ(write_focus_text(view),
              "focus: Shop.App\n"
              "  area=web  layer=2  fan_in=1  fan_out=2\n"
              "\n"
              "nodes: 4  edges: 4  (up=1 down=1)\n"
              "\n"
              "depended on by (depth 1, 1 shown):\n"
              "  \u2190 Shop.Tests [tests L3]\n"
              "\n"
              "depends on (depth 1, 2 shown):\n"
              "  \u2192 Shop.Core [domain L1]\n"
              "  \u2192 Shop.Data [infra L0]\n");
    // Nodes appear in the view's order, keyed by display id and labelled with name, layer and
    // area; only the focus carries the fill, and edges follow view.edges.
    EXPECT_EQ(write_focus_dot(view),
              "digraph focus {\n"
              "  rankdir=LR;\n"
              "  node [shape=box, style=rounded];\n"
              "  \"Data\" [label=\"Shop.Data\\nL0 \u00b7 infra\"];\n"
              "  \"Core\" [label=\"Shop.Core\\nL1 \u00b7 domain\"];\n"
              "  \"App\" [label=\"Shop.App\\nL2 \u00b7 web\", style=\"filled,rounded\", fillcolor=\"#ffd966\"];\n"
              "  \"Tests\" [label=\"Shop.Tests\\nL3 \u00b7 tests\"];\n"
              "  \"App\" -> \"Core\";\n"
              "  \"App\" -> \"Data\";\n"
              "  \"Core\" -> \"Data\";\n"
              "  \"Tests\" -> \"App\";\n"
              "}\n");
    // Mermaid nodes get positional ids n0, n1, ... by their place in the view, so edges use those
    // indices rather than display ids; the focus class is defined once, after the edges.
    EXPECT_EQ(write_focus_mermaid(view),
              "flowchart LR\n"
              "  n0[\"Shop.Data<br/>L0 \u00b7 infra\"]\n"
              "  n1[\"Shop.Core<br/>L1 \u00b7 domain\"]\n"
              "  n2[\"Shop.App<br/>L2 \u00b7 web\"]:::focus\n"
              "  n3[\"Shop.Tests<br/>L3 \u00b7 tests\"]\n"
              "  n2 --> n1\n"
              "  n2 --> n0\n"
              "  n1 --> n0\n"
              "  n3 --> n2\n"
              "  classDef focus fill:#ffd966,stroke:#c08000,stroke-width:2px;\n");
    // The keys come out alphabetically (edges, focus, nodes), indented by two spaces and with no
    // trailing newline, unlike the other three forms.
    EXPECT_EQ(write_focus_json(view), R"({
  "edges": [
    [
      "App",
      "Core"
    ],
    [
      "App",
      "Data"
    ],
    [
      "Core",
      "Data"
    ],
    [
      "Tests",
      "App"
    ]
  ],
  "focus": "App",
  "nodes": [
    "Data",
    "Core",
    "App",
    "Tests"
  ]
})");
}

TEST(FocusViews, FocusAlone) {
    const Atlas atlas = shop();
    // Data references nothing and up is 0, so the view holds Data alone and has no edges.
    const FocusView view = focus_neighbourhood(atlas, "Data", 0, 0);
    // Both list sections are still printed when empty, and their headings say depth 1 whatever up
    // and down were.
    EXPECT_EQ(write_focus_text(view),
              "focus: Shop.Data\n"
              "  area=infra  layer=0  fan_in=0  fan_out=0\n"
              "\n"
              "nodes: 1  edges: 0  (up=0 down=0)\n"
              "\n"
              "depended on by (depth 1, 0 shown):\n"
              "\n"
              "depends on (depth 1, 0 shown):\n");
    EXPECT_EQ(write_focus_dot(view),
              "digraph focus {\n"
              "  rankdir=LR;\n"
              "  node [shape=box, style=rounded];\n"
              "  \"Data\" [label=\"Shop.Data\\nL0 \u00b7 infra\", style=\"filled,rounded\", fillcolor=\"#ffd966\"];\n"
              "}\n");
    EXPECT_EQ(write_focus_mermaid(view),
              "flowchart LR\n"
              "  n0[\"Shop.Data<br/>L0 \u00b7 infra\"]:::focus\n"
              "  classDef focus fill:#ffd966,stroke:#c08000,stroke-width:2px;\n");
    EXPECT_EQ(write_focus_json(view), "{\n  \"edges\": [],\n  \"focus\": \"Data\",\n  \"nodes\": [\n    \"Data\"\n  ]\n}");
    // Only the text form shows the hops asked for.
    const FocusView wider = focus_neighbourhood(atlas, "Data", 0, 7);
    // Seven hops down from Data still find nothing, so the graph forms match byte for byte; the
    // text differs only because its counts line prints down=7.
    EXPECT_EQ(write_focus_dot(wider), write_focus_dot(view));
    EXPECT_EQ(write_focus_mermaid(wider), write_focus_mermaid(view));
    EXPECT_EQ(write_focus_json(wider), write_focus_json(view));
    EXPECT_NE(write_focus_text(wider), write_focus_text(view));
}

TEST(FocusViews, SelfAndRepeatedReferencesInTheText) {
    // The focus references itself and Lib twice: one entry per reference, by name.
    Atlas atlas;
    atlas.projects.push_back(project("Lib", "Lib", "core", 0));
    atlas.projects.push_back(project("Me", "Me", "app", 1, {"Lib", "Me", "Lib"}));
    const FocusView view = focus_neighbourhood(atlas, "Me", 1, 1);
    // The self reference makes Me its own dependent. The depends-on list keeps one line per
    // reference but puts Lib, Lib before Me, which was listed second, so it does not follow
    // reference order.
    EXPECT_EQ(write_focus_text(view),
              "focus: Me\n"
              "  area=app  layer=1  fan_in=0  fan_out=3\n"
              "\n"
              "nodes: 2  edges: 3  (up=1 down=1)\n"
              "\n"
              "depended on by (depth 1, 1 shown):\n"
              "  \u2190 Me [app L1]\n"
              "\n"
              "depends on (depth 1, 3 shown):\n"
              "  \u2192 Lib [core L0]\n"
              "  \u2192 Lib [core L0]\n"
              "  \u2192 Me [app L1]\n");
    // Unlike the text list, Mermaid edges follow reference order and keep the repeat, so n1 --> n0
    // appears twice.
    EXPECT_EQ(write_focus_mermaid(view),
              "flowchart LR\n"
              "  n0[\"Lib<br/>L0 \u00b7 core\"]\n"
              "  n1[\"Me<br/>L1 \u00b7 app\"]:::focus\n"
              "  n1 --> n0\n"
              "  n1 --> n1\n"
              "  n1 --> n0\n"
              "  classDef focus fill:#ffd966,stroke:#c08000,stroke-width:2px;\n");
}

TEST(FocusViews, NamesAreEscapedForEachForm) {
    // Quotes, brackets, "#", a backslash and an escape character in a name, an id and an area.
    const std::string name = "Say \"Hi\" [x] #1 \\ \x1b!";
    // The escape character shows as the UTF-8 replacement character U+FFFD in the text, DOT and
    // Mermaid forms, as does the bell in Dep's area.
    const std::string shown = "Say \"Hi\" [x] #1 \\ \xEF\xBF\xBD!";
    Atlas atlas;
    atlas.projects.push_back(project("Dep", "Dep", "a\"]#\x07", 0));
    atlas.projects.push_back(project(name, name, "we\"b]#", 1, {"Dep"}));
    const FocusView view = focus_neighbourhood(atlas, name, 0, 1);

    // Plain text escapes nothing: quotes, brackets, '#' and the backslash print as given.
    EXPECT_EQ(write_focus_text(view),
              "focus: " + shown + "\n"
              "  area=we\"b]#  layer=1  fan_in=0  fan_out=1\n"
              "\n"
              "nodes: 2  edges: 1  (up=0 down=1)\n"
              "\n"
              "depended on by (depth 1, 0 shown):\n"
              "\n"
              "depends on (depth 1, 1 shown):\n"
              "  \u2192 Dep [a\"]#\xEF\xBF\xBD L0]\n");
    // DOT escapes quotes and backslashes with a backslash, in node ids and labels alike, and
    // leaves brackets and '#' unchanged.
    EXPECT_EQ(write_focus_dot(view),
              "digraph focus {\n"
              "  rankdir=LR;\n"
              "  node [shape=box, style=rounded];\n"
              "  \"Dep\" [label=\"Dep\\nL0 \u00b7 a\\\"]#\xEF\xBF\xBD\"];\n"
              "  \"Say \\\"Hi\\\" [x] #1 \\\\ \xEF\xBF\xBD!\" [label=\"Say \\\"Hi\\\" [x] #1 \\\\ \xEF\xBF\xBD!\\nL1 \u00b7 "
              "we\\\"b]#\", style=\"filled,rounded\", fillcolor=\"#ffd966\"];\n"
              "  \"Say \\\"Hi\\\" [x] #1 \\\\ \xEF\xBF\xBD!\" -> \"Dep\";\n"
              "}\n");
    // Mermaid writes a quote as #quot; and keeps the backslash, brackets and '#'; because its node
    // ids are positional, the raw display id never appears.
    EXPECT_EQ(write_focus_mermaid(view),
              "flowchart LR\n"
              "  n0[\"Dep<br/>L0 \u00b7 a#quot;]#\xEF\xBF\xBD\"]\n"
              "  n1[\"Say #quot;Hi#quot; [x] #1 \\ \xEF\xBF\xBD!<br/>L1 \u00b7 we#quot;b]#\"]:::focus\n"
              "  n1 --> n0\n"
              "  classDef focus fill:#ffd966,stroke:#c08000,stroke-width:2px;\n");
    // JSON carries the ids as they are, escaped as JSON strings.
    const auto json = nlohmann::json::parse(write_focus_json(view));
    // Parsing the JSON back yields the name with its escape character intact, so the replacement
    // applies only to the three display forms.
    EXPECT_EQ(json["focus"], name);
    EXPECT_EQ(json["nodes"], nlohmann::json::array({"Dep", name}));
    EXPECT_EQ(json["edges"], nlohmann::json::array({nlohmann::json::array({name, "Dep"})}));
}

}  // namespace
}  // namespace ombrix::atlas

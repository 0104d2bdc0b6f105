// The area and rule spec files: their decoders, their loaders and the check of rule area names.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "atlas/spec_files.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace ombrix::atlas {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;
using List = std::optional<Strings>;
using analysis::AreaRule;

TEST(ParseAreasSpec, Accepted) {
    struct Case {
        const char* text;
        std::map<std::string, Strings> areas;
    };
    // An empty value counts as an empty map or list, so 'areas:' and 'Web:' with nothing after
    // them are accepted, while the Rejected cases refuse an explicit ~ or null for the same keys.
    const std::vector<Case> cases = {
        {"", {}},
        {"# comments only\n# more\n", {}},
        {"---\n", {}},
        {"# seeded\nareas: {}\n", {}},
        {"areas:\n", {}},
        {"areas:\n  Web:\n", {{"Web", {}}}},
        {"areas:\n  Web: []\n", {{"Web", {}}}},
        {"areas:\n  Web:\n    - src/Web\n    - 'src/Web*'\n", {{"Web", {"src/Web", "src/Web*"}}}},
        // Names sort by bytes, whatever the file's order.
        {"areas:\n  b: [x]\n  B: [y]\n  a: [z]\n", {{"B", {"y"}}, {"a", {"z"}}, {"b", {"x"}}}},
        // An area named twice keeps its later list.
        {"areas:\n  Web: [a, b]\n  Core: [c]\n  Web: [d]\n", {{"Core", {"c"}}, {"Web", {"d"}}}},
        // Other keys are skipped whatever they hold, repeated too.
        {"version: [1, {x: y}]\nversion: ~\nareas:\n  Web: [w]\n", {{"Web", {"w"}}}},
        // Names and entries are texts as written.
        {"areas:\n  'true': [2024, '1.0', \"a b\"]\n", {{"true", {"2024", "1.0", "a b"}}}},
    };
    for (const auto& c : cases) {
        auto spec = parse_areas_spec(c.text);
        // ASSERT stops the test on failure, so spec-> is never read from a failed result; joined()
        // gives the whole error text.
        ASSERT_TRUE(spec.ok()) << c.text << spec.error().joined();
        EXPECT_EQ(spec->areas, c.areas) << c.text;
    }
}

TEST(ParseAreasSpec, Rejected) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Each message starts with the path to the offending value (areas.Web[1] for the second list
    // entry) and ends with its 1-based line and column; a mistake at the top level has no path.
    const std::vector<Case> cases = {
        {"~\n", "invalid type: null, expected struct AreasSpec at line 1 column 1"},
        {"- src\n", "invalid type: a sequence, expected struct AreasSpec at line 1 column 1"},
        {"areas\n", "invalid type: a string, expected struct AreasSpec at line 1 column 1"},
        {"areas: ~\n", "areas: invalid type: null, expected a map at line 1 column 8"},
        {"areas: null\n", "areas: invalid type: null, expected a map at line 1 column 8"},
        {"areas: [a]\n", "areas: invalid type: a sequence, expected a map at line 1 column 8"},
        {"areas:\n  Web: src/Web\n", "areas.Web: invalid type: a string, expected a sequence at line 2 column 8"},
        {"areas:\n  Web: ~\n", "areas.Web: invalid type: null, expected a sequence at line 2 column 8"},
        {"areas:\n  Web: {a: b}\n", "areas.Web: invalid type: a map, expected a sequence at line 2 column 8"},
        {"areas:\n  Web: [a, [b]]\n", "areas.Web[1]: invalid type: a sequence, expected a string at line 2 column 12"},
        {"areas:\n  Web: [a, ~]\n", "areas.Web[1]: invalid type: null, expected a string at line 2 column 12"},
        {"areas:\n  [Web]: [a]\n", "areas: invalid type: a sequence, expected a string at line 2 column 3"},
        {"areas: {}\nareas: {}\n", "duplicate field `areas` at line 2 column 1"},
        {"? [areas]\n: {}\n", "invalid type: a sequence, expected field identifier at line 1 column 3"},
        {"areas: {}\n---\nareas: {}\n", "more than one document (the second starts at line 2 column 1)"},
    };
    for (const auto& c : cases) {
        auto spec = parse_areas_spec(c.text);
        ASSERT_FALSE(spec.ok()) << c.text;
        // A repeated areas key is an error, whereas a repeated area name inside the map simply
        // replaces the earlier one, as the Accepted cases show.
        EXPECT_EQ(spec.error().joined(), c.error) << c.text;
    }
}

TEST(ParseRulesSpec, Accepted) {
    struct Case {
        const char* text;
        std::vector<AreaRule> rules;
    };
    // allow and deny stay absent when missing, empty, ~, null or NULL, but [] gives a present
    // empty list, which is kept apart from absent. Keys other than area, allow and deny are
    // ignored, at the top level and inside a rule.
    const std::vector<Case> cases = {
        {"", {}},
        {"# seeded\nrules: []\n", {}},
        {"rules:\n", {}},
        {"rules:\n  - area: Api\n", {{"Api", std::nullopt, std::nullopt}}},
        {"rules:\n  - area: Api\n    allow:\n    deny: ~\n", {{"Api", std::nullopt, std::nullopt}}},
        {"rules:\n  - area: Api\n    allow: null\n    deny: NULL\n", {{"Api", std::nullopt, std::nullopt}}},
        {"rules:\n  - area: Api\n    allow: []\n", {{"Api", List{Strings{}}, std::nullopt}}},
        {"rules:\n  - area: Api\n    allow: [Core, Data]\n    deny: [Web]\n    why: [anything]\n",
         {{"Api", List{{"Core", "Data"}}, List{{"Web"}}}}},
        {"owner: team\nrules:\n  - {area: B}\n  - {area: A, deny: [B]}\n",
         {{"B", std::nullopt, std::nullopt}, {"A", std::nullopt, List{{"B"}}}}},
    };
    for (const auto& c : cases) {
        auto spec = parse_rules_spec(c.text);
        ASSERT_TRUE(spec.ok()) << c.text << spec.error().joined();
        EXPECT_EQ(spec->rules, c.rules) << c.text;
    }
}

TEST(ParseRulesSpec, Rejected) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"null\n", "invalid type: null, expected struct RulesSpec at line 1 column 1"},
        {"- area: Api\n", "invalid type: a sequence, expected struct RulesSpec at line 1 column 1"},
        {"rules: ~\n", "rules: invalid type: null, expected a sequence at line 1 column 8"},
        {"rules: Api\n", "rules: invalid type: a string, expected a sequence at line 1 column 8"},
        {"rules:\n  - allow: [Core]\n", "rules[0]: missing field `area` at line 2 column 5"},
        {"rules:\n  - area: A\n  -\n", "rules[1]: missing field `area` at line 3 column 4"},
        {"rules:\n  - Api\n", "rules[0]: invalid type: a string, expected struct AreaRule at line 2 column 5"},
        {"rules:\n  - area: Api\n    area: Web\n", "rules[0]: duplicate field `area` at line 3 column 5"},
        {"rules:\n  - area: Api\n    deny: []\n    deny: [x]\n", "rules[0]: duplicate field `deny` at line 4 column 5"},
        {"rules:\n  - area: ~\n", "rules[0].area: invalid type: null, expected a string at line 2 column 11"},
        {"rules:\n  - area: [Api]\n", "rules[0].area: invalid type: a sequence, expected a string at line 2 column 11"},
        {"rules:\n  - area: Api\n    allow: Core\n", "rules[0].allow: invalid type: a string, expected a sequence at line 3 column 12"},
        {"rules:\n  - area: Api\n    deny: ['']\n    allow: [[x]]\n",
         "rules[0].allow[0]: invalid type: a sequence, expected a string at line 4 column 13"},
        {"rules:\n  - area: Api\n    {x: 1}: y\n", "rules[0]: invalid type: a map, expected field identifier at line 3 column 5"},
        {"rules: []\nrules: []\n", "duplicate field `rules` at line 2 column 1"},
        {"rules: []\n--- \nrules: []\n", "more than one document (the second starts at line 2 column 1)"},
    };
    for (const auto& c : cases) {
        auto spec = parse_rules_spec(c.text);
        ASSERT_FALSE(spec.ok()) << c.text;
        // '--- ' with a trailing space still marks a second document, reported at the line where
        // it starts.
        EXPECT_EQ(spec.error().joined(), c.error) << c.text;
    }
}

TEST(LoadSpecFiles, NothingThereIsNoSpec) {
    // An empty temporary folder has no .ombrix folder, which both loaders treat as an empty spec
    // rather than an error.
    const testing::TempDir dir("spec-none");
    auto areas = load_areas_spec(dir.path());
    ASSERT_TRUE(areas.ok());
    EXPECT_TRUE(areas->areas.empty());
    auto rules = load_rules_spec(dir.path());
    ASSERT_TRUE(rules.ok());
    // The rules loader returns the rule list itself, while the areas loader returns a struct
    // holding the map.
    EXPECT_TRUE(rules->empty());
    // .ombrix is a file, so there is no spec folder.
    dir.write(".ombrix", "x");
    EXPECT_TRUE(load_areas_spec(dir.path()).ok());
    EXPECT_TRUE(load_rules_spec(dir.path()).ok());
}

TEST(LoadSpecFiles, ReadsBothFiles) {
    const testing::TempDir dir("spec-read");
    // The areas file starts with a UTF-8 byte order mark, which the loader skips before parsing.
    dir.write(".ombrix/spec/areas.yaml", "\xEF\xBB\xBF" "areas:\n  Web: [src/Web]\n");
    dir.write(".ombrix/spec/rules.yaml", "rules:\n  - area: Web\n    deny: [Data]\n");
    auto areas = load_areas_spec(dir.path());
    ASSERT_TRUE(areas.ok()) << areas.error().joined();
    EXPECT_EQ(areas->areas, (std::map<std::string, Strings>{{"Web", {"src/Web"}}}));
    auto rules = load_rules_spec(dir.path());
    ASSERT_TRUE(rules.ok()) << rules.error().joined();
    EXPECT_EQ(*rules, (std::vector<AreaRule>{{"Web", std::nullopt, List{{"Data"}}}}));
}

TEST(LoadSpecFiles, FilesThatAreThereButUnusableNameThemselves) {
    const testing::TempDir dir("spec-bad");
    const stdfs::path areas = dir.path() / ".ombrix/spec/areas.yaml";
    const stdfs::path rules = dir.path() / ".ombrix/spec/rules.yaml";
    stdfs::create_directories(areas.parent_path());

    // A dangling symlink counts as a file that is there, so the failed read is an error naming the
    // path rather than an absent spec.
    stdfs::create_symlink("missing-target.yaml", areas);
    EXPECT_EQ(load_areas_spec(dir.path()).error().joined(), "reading " + areas.string() + ": No such file or directory");
    stdfs::remove(areas);
    // A folder in the file's place fails the read the same way, with the system's message after
    // the path.
    stdfs::create_directory(areas);
    EXPECT_EQ(load_areas_spec(dir.path()).error().joined(), "reading " + areas.string() + ": Is a directory");

    // Bytes that are not valid UTF-8 fail at the reading step, before any YAML is decoded.
    dir.write(rules, "rules: [\xff]\n");
    EXPECT_EQ(load_rules_spec(dir.path()).error().joined(), "reading " + rules.string() + ": stream did not contain valid UTF-8");
    // A decoding failure is prefixed with 'parsing' and the path, followed by the decoder's own
    // message and location.
    dir.write(rules, "rules:\n  - allow: [Core]\n");
    EXPECT_EQ(load_rules_spec(dir.path()).error().joined(),
              "parsing " + rules.string() + ": rules[0]: missing field `area` at line 2 column 5");
}

// Root enters every folder, so the load runs as the user "nobody".
TEST(LoadSpecFiles, AFolderThatMayNotBeSearchedIsNotAbsent) {
    const testing::TempDir dir("spec-perm");
    // The test needs an unprivileged user to reach the temporary folder at all; otherwise it is
    // skipped rather than failed.
    if (!test::reachable_by_anyone(dir.path())) GTEST_SKIP() << dir.path() << " is not reachable by an unprivileged user";
    dir.write(".ombrix/spec/rules.yaml", "rules: []\n");
    const stdfs::path spec = dir.path() / ".ombrix/spec";
    // Only the owner may enter the spec folder, so the other user cannot look inside it, and the
    // loader must report that as a read error rather than as a missing file.
    stdfs::permissions(spec, stdfs::perms::owner_all);

    // The lambda runs in a child process as an unprivileged user and returns its text; an empty
    // result means the child itself failed.
    const auto text = test::in_unprivileged_child([&] {
        auto rules = load_rules_spec(dir.path());
        return rules.ok() ? std::string("loaded") : rules.error().joined();
    });
    ASSERT_TRUE(text) << "the unprivileged child failed";
    EXPECT_EQ(*text, "reading " + (spec / "rules.yaml").string() + ": Permission denied");
}

// Warnings follow rule order. For each rule an unknown area name comes first, then unknown allow
// entries, then unknown deny entries, each in list order, all prefixed with spec/rules.yaml.
TEST(ValidateRules, UnknownAreasInRuleOrder) {
    const std::set<std::string> known = {"Api", "Core"};
    struct Case {
        std::vector<AreaRule> rules;
        Strings warnings;
    };
    const std::vector<Case> cases = {
        {{{"Api", List{{"Core"}}, std::nullopt}, {"Core", std::nullopt, std::nullopt}}, {}},
        {{{"Ghost", std::nullopt, List{{"Elf", "Orc"}}}},
         {"spec/rules.yaml: rule references unknown area `Ghost`",
          "spec/rules.yaml: rule for `Ghost` lists unknown area `Elf` under `deny`",
          "spec/rules.yaml: rule for `Ghost` lists unknown area `Orc` under `deny`"}},
        {{{"Api", List{{"Core", "Data"}}, List{{"Data"}}}},
         {"spec/rules.yaml: rule for `Api` lists unknown area `Data` under `allow`",
          "spec/rules.yaml: rule for `Api` lists unknown area `Data` under `deny`"}},
        // Exact names: core is not Core; a repeated name warns each time.
        {{{"core", List{{"Api", "X", "X"}}, std::nullopt}},
         {"spec/rules.yaml: rule references unknown area `core`",
          "spec/rules.yaml: rule for `core` lists unknown area `X` under `allow`",
          "spec/rules.yaml: rule for `core` lists unknown area `X` under `allow`"}},
    };
    // Names are compared exactly against known, and a name listed twice, or in both lists, warns
    // every time it appears.
    for (const auto& c : cases) EXPECT_EQ(validate_rules(c.rules, known), c.warnings);
}

}  // namespace
}  // namespace ombrix::atlas

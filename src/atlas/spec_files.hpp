#pragma once
// The two hand-written spec files in .ombrix/spec/ under the root: areas.yaml, which claims project
// files for named areas, and rules.yaml, which says which areas may depend on which.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/area_rules.hpp"
#include "core/error.hpp"

namespace ombrix::atlas {

// areas.yaml: area name (ascending by bytes) to its entries in file order. An entry names project
// files relative to the root: a literal path, or a glob when it holds `*`, `?`, `[` or `{`.
struct AreasSpec {
    std::map<std::string, std::vector<std::string>> areas;
    bool operator==(const AreasSpec&) const = default;
};

// rules.yaml: the rules in file order.
struct RulesSpec {
    std::vector<analysis::AreaRule> rules;
    bool operator==(const RulesSpec&) const = default;
};

// Reads the text of an areas file. A text without a document is the empty spec. The top level is
// a mapping whose key `areas` holds a mapping from area name to a sequence of strings; `areas:` or
// an area with nothing written reads as empty; an area named twice keeps its later list; other keys
// are ignored. Errors name what was expected ("struct AreasSpec", "a map", "a sequence", "a
// string", "field identifier") and where, e.g. "areas.Web: invalid type: a string `src`, expected a
// sequence at line 2 column 8"; "duplicate field `areas` at line {} column {}"; and the YAML
// reader's own errors (a second document, too deep nesting, too many alias nodes).
Result<AreasSpec> parse_areas_spec(std::string_view text);

// Reads the text of a rules file. A text without a document gives no rules. The top level is a
// mapping whose key `rules` holds a sequence of rule mappings with `area` (a string, required),
// `allow` and `deny` (sequences of strings; nothing written or a core-schema null reads as absent,
// `[]` as present and empty); `rules:` with nothing written gives no rules; other keys are ignored.
// Errors as parse_areas_spec's, with "struct RulesSpec", "struct AreaRule" and "missing field `area`".
Result<RulesSpec> parse_rules_spec(std::string_view text);

// <root>/.ombrix/spec/areas.yaml and <root>/.ombrix/spec/rules.yaml.
std::filesystem::path areas_spec_path(const std::filesystem::path& root);
std::filesystem::path rules_spec_path(const std::filesystem::path& root);

// The areas file under `root` (normalised). No file there (or no spec folder) is the empty spec.
// Errors: "reading {path}" over the read error (a dangling link, no permission, a folder, not UTF-8,
// too large), or "parsing {path}" over the parse error.
Result<AreasSpec> load_areas_spec(const std::filesystem::path& root);

// The rules of the rules file under `root`; none when there is no file. Errors as load_areas_spec's.
Result<std::vector<analysis::AreaRule>> load_rules_spec(const std::filesystem::path& root);

// Warnings, in rule order, for names that are not in `known_areas` (compared exactly):
//   "spec/rules.yaml: rule references unknown area `{area}`"
//   "spec/rules.yaml: rule for `{area}` lists unknown area `{name}` under `{allow|deny}`"
// Nothing is removed from the rules.
std::vector<std::string> validate_rules(const std::vector<analysis::AreaRule>& rules,
                                        const std::set<std::string>& known_areas);

}  // namespace ombrix::atlas

#include "atlas/spec_files.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/yaml_reader.hpp"

namespace ombrix::atlas {

namespace {

using yaml::Node;

// What a node is, as an error names it.
std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::null: return "null";
        case Node::Kind::sequence: return "a sequence";
        case Node::Kind::mapping: return "a map";
        case Node::Kind::scalar: break;
    }
    switch (node.scalar_type()) {
        case yaml::ScalarType::null: return "null";
        case yaml::ScalarType::boolean: return "a boolean";
        case yaml::ScalarType::integer: return "an integer";
        case yaml::ScalarType::floating: return "a float";
        case yaml::ScalarType::string: break;
    }
    return "a string";
}

// `where` names the place in the document ("areas.Web[2]"); empty for the top level.
Error located(std::string_view where, std::string what, const Node& node) {
    std::string message = where.empty() ? std::move(what) : fmt::format("{}: {}", where, what);
    return make_error("{} at line {} column {}", message, node.line, node.column);
}

Error invalid_type(const Node& node, std::string_view where, std::string_view expected) {
    return located(where, fmt::format("invalid type: {}, expected {}", describe(node), expected), node);
}

// A name or entry: any scalar but a null one, as written.
Result<std::string> string_of(const Node& node, std::string_view where) {
    if (!node.is_scalar() || node.is_null()) return invalid_type(node, where, "a string");
    return node.text;
}

Result<std::vector<std::string>> strings_of(const Node& node, std::string_view where) {
    if (!node.is_sequence()) return invalid_type(node, where, "a sequence");
    std::vector<std::string> out;
    out.reserve(node.items.size());
    for (size_t i = 0; i < node.items.size(); ++i) {
        OMBRIX_TRY_BIND(auto text, string_of(node.items[i], fmt::format("{}[{}]", where, i)));
        out.push_back(std::move(text));
    }
    return out;
}

// Calls on_field(name, value) for each entry of a record's mapping whose key is one of `known`;
// other keys are skipped whatever they hold, but a key that is a collection, or a known key given
// twice, is an error.
template <typename F>
Status for_each_field(const Node& mapping, std::string_view where, std::initializer_list<std::string_view> known,
                      F&& on_field) {
    std::vector<std::string_view> seen;
    for (const auto& entry : mapping.entries) {
        if (entry.key.is_sequence() || entry.key.is_mapping()) return invalid_type(entry.key, where, "field identifier");
        const std::string& name = entry.key.text;
        if (std::find(known.begin(), known.end(), name) == known.end()) continue;
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            return located(where, fmt::format("duplicate field `{}`", name), entry.key);
        }
        seen.push_back(name);
        OMBRIX_TRY(on_field(name, entry.value));
    }
    return {};
}

Status decode_areas(const Node& value, AreasSpec& spec) {
    if (value.kind == Node::Kind::null) return {};  // `areas:` with nothing behind it
    if (!value.is_mapping()) return invalid_type(value, "areas", "a map");
    for (const auto& entry : value.entries) {
        OMBRIX_TRY_BIND(auto name, string_of(entry.key, "areas"));
        std::vector<std::string> entries;
        if (entry.value.kind != Node::Kind::null) {
            OMBRIX_TRY_BIND(auto list, strings_of(entry.value, fmt::format("areas.{}", name)));
            entries = std::move(list);
        }
        // An area named twice keeps its later list.
        spec.areas[std::move(name)] = std::move(entries);
    }
    return {};
}

// `allow` / `deny`: nothing written or a core-schema null is no list at all.
Status decode_optional_list(const Node& value, std::string_view where, std::optional<std::vector<std::string>>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    OMBRIX_TRY_BIND(auto list, strings_of(value, where));
    out = std::move(list);
    return {};
}

Result<analysis::AreaRule> decode_rule(const Node& node, std::string_view where) {
    if (!node.is_null() && !node.is_mapping()) return invalid_type(node, where, "struct AreaRule");
    analysis::AreaRule rule;
    bool has_area = false;
    OMBRIX_TRY(for_each_field(node, where, {"area", "allow", "deny"}, [&](std::string_view field, const Node& value) -> Status {
        const std::string at = fmt::format("{}.{}", where, field);
        if (field == "allow") return decode_optional_list(value, at, rule.allow);
        if (field == "deny") return decode_optional_list(value, at, rule.deny);
        OMBRIX_TRY_BIND(auto area, string_of(value, at));
        rule.area = std::move(area);
        has_area = true;
        return {};
    }));
    // An empty item reads as a rule with no fields at all.
    if (!has_area) return located(where, "missing field `area`", node);
    return rule;
}

Status decode_rules(const Node& value, RulesSpec& spec) {
    if (value.kind == Node::Kind::null) return {};  // `rules:` with nothing behind it
    if (!value.is_sequence()) return invalid_type(value, "rules", "a sequence");
    spec.rules.reserve(value.items.size());
    for (size_t i = 0; i < value.items.size(); ++i) {
        OMBRIX_TRY_BIND(auto rule, decode_rule(value.items[i], fmt::format("rules[{}]", i)));
        spec.rules.push_back(std::move(rule));
    }
    return {};
}

// A spec file's text: no document is the empty spec; otherwise a mapping (`what` names the expected
// record in the error) whose one known key `key` `decode` reads into the spec.
template <typename Spec, typename Decode>
Result<Spec> parse_spec(std::string_view text, std::string_view what, std::string_view key, Decode decode) {
    OMBRIX_TRY_BIND(auto doc, yaml::parse(text));
    Spec spec;
    if (doc.kind == Node::Kind::null) return spec;
    if (!doc.is_mapping()) return invalid_type(doc, "", what);
    OMBRIX_TRY(for_each_field(doc, "", {key}, [&](std::string_view, const Node& value) { return decode(value, spec); }));
    return spec;
}

// The file's text; none when nothing is there (no file, or no spec folder). A dangling link or a
// folder that may not be searched is something there that cannot be read.
Result<std::optional<std::string>> read_spec_file(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) {
        return std::optional<std::string>();
    }
    auto text = fs::read_utf8_file(file, fs::max_text_file);
    if (!text) return std::move(text).error().context(fmt::format("reading {}", file.string()));
    return std::optional<std::string>(std::move(*text));
}

// The spec in `file` as `parse` reads it; the empty spec when nothing is there.
template <typename Spec>
Result<Spec> load_spec(const std::filesystem::path& file, Result<Spec> (*parse)(std::string_view)) {
    OMBRIX_TRY_BIND(auto text, read_spec_file(file));
    if (!text) return Spec{};
    return parse(*text).context(fmt::format("parsing {}", file.string()));
}

}  // namespace

Result<AreasSpec> parse_areas_spec(std::string_view text) {
    return parse_spec<AreasSpec>(text, "struct AreasSpec", "areas", decode_areas);
}

Result<RulesSpec> parse_rules_spec(std::string_view text) {
    return parse_spec<RulesSpec>(text, "struct RulesSpec", "rules", decode_rules);
}

std::filesystem::path areas_spec_path(const std::filesystem::path& root) {
    return root / ".ombrix" / "spec" / "areas.yaml";
}

std::filesystem::path rules_spec_path(const std::filesystem::path& root) {
    return root / ".ombrix" / "spec" / "rules.yaml";
}

Result<AreasSpec> load_areas_spec(const std::filesystem::path& root) {
    return load_spec(areas_spec_path(root), parse_areas_spec);
}

Result<std::vector<analysis::AreaRule>> load_rules_spec(const std::filesystem::path& root) {
    OMBRIX_TRY_BIND(auto spec, load_spec(rules_spec_path(root), parse_rules_spec));
    return std::move(spec.rules);
}

std::vector<std::string> validate_rules(const std::vector<analysis::AreaRule>& rules,
                                        const std::set<std::string>& known_areas) {
    std::vector<std::string> warnings;
    for (const auto& rule : rules) {
        if (known_areas.count(rule.area) == 0) {
            warnings.push_back(fmt::format("spec/rules.yaml: rule references unknown area `{}`", rule.area));
        }
        for (const auto& [key, list] : {std::pair{"allow", &rule.allow}, std::pair{"deny", &rule.deny}}) {
            if (!*list) continue;
            for (const auto& name : **list) {
                if (known_areas.count(name) != 0) continue;
                warnings.push_back(
                    fmt::format("spec/rules.yaml: rule for `{}` lists unknown area `{}` under `{}`", rule.area, name, key));
            }
        }
    }
    return warnings;
}

}  // namespace ombrix::atlas

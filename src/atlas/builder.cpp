#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "atlas/area_claims.hpp"
#include "atlas/atlas.hpp"
#include "atlas/measures.hpp"
#include "binding_redirects/checks.hpp"
#include "atlas/spec_files.hpp"
#include "analysis/check_step.hpp"
#include "core/terminal_text.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "graph/project_graph.hpp"
#include "model/path_compare.hpp"
#include "core/paths.hpp"
#include "model/path_identity.hpp"

namespace ombrix::atlas {

namespace {

// The graph needs no type records; copying those of a large repository would cost more than the
// whole build. The checks read the usings and declared namespaces.
model::Project graph_copy(const model::Project& p, bool check) {
    model::Project copy;
    copy.id = p.id;
    copy.path = p.path;
    copy.name = p.name;
    copy.sdk_style = p.sdk_style;
    copy.target_frameworks = p.target_frameworks;
    copy.package_refs = p.package_refs;
    copy.project_refs = p.project_refs;
    copy.assembly_refs = p.assembly_refs;
    copy.framework_refs = p.framework_refs;
    if (check) {
        copy.usings = p.usings;
        copy.declared_namespaces = p.declared_namespaces;
    }
    return copy;
}

// A spec file that is there but unusable is left out, and said so once: a broken rules file must
// not pass for a clean check.
void warn(const std::string& text) { fmt::print(stderr, "warning: {}\n", text::terminal_safe(text)); }

// Loads the areas file and matches it against the projects' paths, in id order.
AreaAssignment claimed_areas(const graph::ProjectGraph& g, const std::filesystem::path& root) {
    auto spec = load_areas_spec(root);
    if (!spec) warn(spec.error().joined());
    // Without areas nothing is claimed: the paths need not be looked at again.
    if (!spec || spec->areas.empty()) return AreaAssignment{};
    std::vector<std::filesystem::path> claim_paths;
    claim_paths.reserve(g.projects.size());
    for (const auto& [id, p] : g.projects) claim_paths.push_back(paths::normalize_path(p.path));
    return assign_areas(*spec, root, claim_paths);
}

// The findings of every check, the rules file's problems printed on the way.
analysis::Findings run_checks(const graph::ProjectGraph& g, const AreaTables& areas, const std::filesystem::path& root) {
    auto rules = load_rules_spec(root);
    if (!rules) warn(rules.error().joined());
    const std::vector<analysis::AreaRule> no_rules;
    const auto& used = rules ? *rules : no_rules;

    std::set<std::string> known;
    for (const auto& [id, area] : areas.area_of) known.insert(area);
    for (const auto& warning : validate_rules(used, known)) warn(warning);

    return analysis::check_findings(g, areas.area_of, used, binding_redirects::binding_redirect_findings(g, root));
}

std::vector<ExternalRef> external_refs(const model::Project& p) {
    std::vector<ExternalRef> refs;
    refs.reserve(p.package_refs.size() + p.assembly_refs.size());
    for (const auto& package : p.package_refs) refs.push_back(ExternalRef{package.name, package.version});
    for (const auto& assembly : p.assembly_refs) refs.push_back(ExternalRef{assembly, std::nullopt});
    std::stable_sort(refs.begin(), refs.end(),
                     [](const ExternalRef& a, const ExternalRef& b) { return a.name < b.name; });
    refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
    return refs;
}

bool ends_with_csproj(std::string_view name) {
    constexpr std::string_view kSuffix = ".csproj";
    return name.size() >= kSuffix.size() && text::iequals_ascii(name.substr(name.size() - kSuffix.size()), kSuffix);
}

// infer_area with both paths already normalised.
InferredArea infer_normalized_area(const std::filesystem::path& p, const std::filesystem::path& r) {
    if (!model::lies_under(p, r)) return InferredArea{"unmapped", r};

    std::vector<std::string_view> below = model::path_components(p.native());
    below.erase(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(model::path_components(r.native()).size()));
    // Discovery takes a project file in any letter case, so App.CSPROJ is a file, not a folder.
    if (!below.empty() && ends_with_csproj(below.back())) below.pop_back();

    std::filesystem::path folder = r;
    if (!below.empty()) {
        const std::string first = unicode::to_lower(below.front());
        if (first == "src" || first == "source" || first == "sources") {
            folder /= std::string(below.front());
            below.erase(below.begin());
        }
    }
    if (below.empty()) return InferredArea{"root", folder};
    folder /= std::string(below.front());
    return InferredArea{unicode::to_utf8_lossy(below.front()), folder};
}

}  // namespace

InferredArea infer_area(const std::filesystem::path& project_path, const std::filesystem::path& root) {
    return infer_normalized_area(paths::normalize_path(project_path), paths::normalize_path(root));
}

Atlas build_atlas(const std::vector<model::Project>& projects, const std::filesystem::path& root, bool check) {
    return build_atlas(projects, paths::classify_input_path(root), check);
}

Atlas build_atlas(const std::vector<model::Project>& projects, const paths::InputPath& root, bool check) {
    Atlas atlas;
    // A .sln or .csproj PATH roots everything at its folder.
    atlas.root = model::document_root(root);

    std::vector<model::Project> copies;
    copies.reserve(projects.size());
    // Like the graph's map, a later project with the same id replaces an earlier one.
    std::unordered_map<uint64_t, const model::Project*> original;
    for (const auto& p : projects) {
        copies.push_back(graph_copy(p, check));
        original[p.id] = &p;
    }
    const graph::ProjectGraph g = graph::build_project_graph(std::move(copies), false);

    const auto display = display_ids(g);

    AreaTables areas;
    // Project paths were normalised when discovery read them.
    for (const auto& [id, p] : g.projects) {
        InferredArea inferred = infer_normalized_area(p.path, atlas.root);
        areas.folder_of.emplace(inferred.name, std::move(inferred.folder));
        areas.area_of[id] = std::move(inferred.name);
    }
    apply_area_claims(claimed_areas(g, atlas.root), g.projects, areas);

    const auto fans = fan_counts(g);
    const auto cycles = graph::find_cycles(g);
    const auto in_cycle = cycle_set(cycles);
    const auto layers = project_layers(g);
    const auto refs = resolved_refs(g);

    atlas.projects.reserve(g.projects.size());
    for (const auto& [id, p] : g.projects) {
        AtlasProject a;
        a.id = display.at(id);
        a.name = p.name;
        a.path = model::root_relative(p.path, atlas.root);
        a.area = areas.area_of.at(id);
        a.sdk_style = p.sdk_style;
        a.target_frameworks = p.target_frameworks;
        a.project_refs = display_ids_of(refs.at(id), display);
        a.refs = external_refs(p);
        a.fan_in = fans.at(id).in;
        a.fan_out = fans.at(id).out;
        a.layer = layers.at(id);
        a.in_cycle = in_cycle.count(id) != 0;
        const model::Project& scanned = *original.at(id);
        if (!scanned.type_metrics.empty()) a.weight = model::sum_totals(scanned);
        atlas.projects.push_back(std::move(a));
    }
    std::stable_sort(atlas.projects.begin(), atlas.projects.end(),
                     [](const AtlasProject& a, const AtlasProject& b) { return a.name < b.name; });

    std::map<std::string, std::vector<std::string>> members;
    for (const auto& p : atlas.projects) members[p.area].push_back(p.id);
    atlas.areas.reserve(members.size());
    for (auto& [name, ids] : members) {
        AtlasArea area;
        area.name = name;
        area.root = model::root_relative(areas.folder_of.at(name), atlas.root);
        area.project_count = ids.size();
        area.projects = std::move(ids);
        atlas.areas.push_back(std::move(area));
    }

    atlas.cycles.reserve(cycles.size());
    for (const auto& cycle : cycles) atlas.cycles.push_back(display_ids_of(cycle, display));
    atlas.orphans = display_ids_of(graph::find_orphans(g), display);
    atlas.composition_roots = composition_root_ids(atlas.projects);
    std::sort(atlas.composition_roots.begin(), atlas.composition_roots.end());
    for (const auto& u : g.unresolved) atlas.unresolved.push_back(UnresolvedRef{display.at(u.from), u.target});
    if (check) atlas.findings = run_checks(g, areas, atlas.root);
    return atlas;
}

}  // namespace ombrix::atlas

/*
 * Resolves the area spec against the project files. assign_areas tries each literal or glob entry
 * on every project path, keeps the most specific claim per project and collects warnings in the
 * order found. apply_area_claims then prints those warnings and writes the claimed areas into the
 * builder's tables. Literal entries compare paths by components through the model helpers. Glob
 * entries match '/'-joined text below the root, which below_root builds once per project.
 */
#include "atlas/area_claims.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/glob.hpp"
#include "core/paths.hpp"
#include "core/terminal_text.hpp"

namespace ombrix::atlas {

namespace {

// The best claim found so far for one project. specificity is the number of bytes before the
// entry's first glob character, or the whole entry length for a literal.
struct Claim {
    size_t specificity = 0;
    std::string area;
};

// The path of `p` below `root_components` leading components, joined by `/`, and the lengths of
// that text at each of its folders (nearest parent first), so a glob can be tried on each.
struct Below {
    std::string text;
    std::vector<size_t> folder_lengths;
};
// For a path whose components below the root are "src", "App", "App.csproj", text is
// "src/App/App.csproj". folder_lengths starts as {3, 7} and is reversed to {7, 3}, so the prefixes
// "src/App" and then "src" are tried. The full text is tried separately.
Below below_root(const std::filesystem::path& p, size_t root_components) {
    Below below;
    const auto components = model::path_components(p.native());
    for (size_t i = root_components; i < components.size(); ++i) {
        // The length is recorded before the separator is added, so each folder prefix ends without
        // a trailing '/'.
        if (i > root_components) {
            below.folder_lengths.push_back(below.text.size());
            below.text += '/';
        }
        below.text += components[i];
    }
    std::reverse(below.folder_lengths.begin(), below.folder_lengths.end());
    return below;
}

}  // namespace

AreaAssignment assign_areas(const AreasSpec& spec, const std::filesystem::path& root,
                            const std::vector<std::filesystem::path>& projects) {
    AreaAssignment result;
    // The root is normalised here, while the project paths are compared as the caller gives them,
    // so those paths must already be normalised.
    const std::filesystem::path r = paths::normalize_path(root);
    const size_t root_components = model::path_components(r.native()).size();

    // Computed once: a glob entry is tried on every project's path below the root.
    std::vector<std::optional<Below>> below(projects.size());
    for (size_t i = 0; i < projects.size(); ++i) {
        // A project outside the root gets no Below, so no glob entry can ever claim it.
        if (model::lies_under(projects[i], r)) below[i] = below_root(projects[i], root_components);
    }

    std::vector<std::optional<Claim>> claims(projects.size());
    for (const auto& [area, entries] : spec.areas) {
        for (const auto& entry : entries) {
            const size_t first_glob = entry.find_first_of("*?[{");
            const bool is_glob = first_glob != std::string::npos;
            const size_t specificity = is_glob ? first_glob : entry.size();

            glob::Pattern pattern;
            std::filesystem::path literal;
            if (is_glob) {
                auto compiled = glob::compile(entry);
                if (!compiled) {
                    result.warnings.push_back(fmt::format("spec/areas.yaml: area `{}` entry `{}`: invalid glob: {}", area,
                                                          entry, compiled.error().joined()));
                    // The invalid entry is skipped before counting, so it never also produces the
                    // "matched no csproj" warning.
                    continue;
                }
                pattern = std::move(*compiled);
            } else {
                literal = r / entry;
            }

            size_t matches = 0;
            for (size_t i = 0; i < projects.size(); ++i) {
                bool hit = false;
                if (!is_glob) {
                    hit = model::lies_under(projects[i], literal);
                } else if (below[i]) {
                    const std::string_view text = below[i]->text;
                    hit = pattern.matches(text);
                    // Folder prefixes are tried nearest first and the loop stops at the first hit.
                    // "src/Bil?ing" fails on "src/Billing/Api/Api.csproj" but matches the prefix
                    // "src/Billing".
                    for (size_t n = 0; !hit && n < below[i]->folder_lengths.size(); ++n) {
                        hit = pattern.matches(text.substr(0, below[i]->folder_lengths[n]));
                    }
                }
                if (!hit) continue;
                ++matches;
                auto& claim = claims[i];
                // Only a strictly higher specificity replaces a claim. At a tie the area met first
                // in spec.areas keeps the project. Two entries of the same area that tie give no
                // warning.
                if (!claim || claim->specificity < specificity) {
                    claim = Claim{specificity, area};
                } else if (claim->specificity == specificity && claim->area != area) {
                    result.warnings.push_back(fmt::format(
                        "spec/areas.yaml: csproj {} is claimed by both `{}` and `{}` at equal specificity; picking `{}`",
                        projects[i].string(), claim->area, area, claim->area));
                }
            }
            // matches counts every hit, including ones that lost to a more specific claim, so this
            // warning means the entry hit no project at all.
            if (matches == 0) {
                result.warnings.push_back(fmt::format("spec/areas.yaml: `{}` under area `{}` matched no csproj", entry, area));
            }
        }
    }

    for (size_t i = 0; i < projects.size(); ++i) {
        // Unclaimed projects get no entry. The area text is moved out because claims is not read
        // again.
        if (claims[i]) result.by_csproj.emplace(projects[i], std::move(claims[i]->area));
    }
    return result;
}

void apply_area_claims(const std::optional<AreaAssignment>& claims,
                       const std::map<uint64_t, model::Project>& projects, AreaTables& tables) {
    // With no assignment at all, the tables stay untouched and nothing is printed.
    if (!claims) return;
    // Warnings are printed even when no project ended up claimed.
    for (const auto& warning : claims->warnings) fmt::print(stderr, "warning: {}\n", text::terminal_safe(warning));
    if (claims->by_csproj.empty()) return;
    for (const auto& [id, project] : projects) {
        // The project path is normalised the same way as the keys, which assign_areas received
        // normalised.
        auto hit = claims->by_csproj.find(paths::normalize_path(project.path));
        if (hit == claims->by_csproj.end()) continue;
        tables.area_of[id] = hit->second;
        // emplace never overwrites. An area that already has a folder, inferred or claimed, keeps
        // it. Otherwise the lowest project id claimed for the area sets its folder.
        tables.folder_of.emplace(hit->second, project.path.parent_path());
    }
}

}  // namespace ombrix::atlas

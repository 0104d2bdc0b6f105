/*
 * Turns free text into a project's display id and cuts a neighbourhood around that project from
 * the atlas. resolve_project_query lowers the query and every name once, then runs one
 * index-collecting matcher through exact, suffix and substring stages. focus_neighbourhood builds
 * forward and backward adjacency from each project's references, walks down and then up through
 * one shared visited set, and gathers the references among the visited projects. The returned
 * nodes point into the atlas, so the atlas must outlive the view.
 */
#include "atlas/focus.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/unicode.hpp"

namespace ombrix::atlas {

namespace {

// Every failure of resolve_project_query is built here, so each one carries kind selection.
Error selection_error(std::string text) { return Error(std::move(text), Error::Kind::selection); }

// The listed names come from atlas.projects, not from the lowered copies, so they keep their
// original case.
Error ambiguous(const Atlas& atlas, const std::vector<size_t>& matches) {
    std::string text = "ambiguous project query, candidates:\n";
    for (size_t i : matches) text += fmt::format("  {}\n", atlas.projects[i].name);
    return selection_error(std::move(text));
}

}  // namespace

Result<std::string> resolve_project_query(const Atlas& atlas, std::string_view query) {
    // Only a query with "#" (the mark of a repeated name's display id, Core#2) is tried as an id,
    // so "Core" stays a name query even though it is also the first Core's display id.
    if (query.find('#') != std::string_view::npos) {
        // A "#" query that equals no display id falls through and is matched as a name in the
        // stages below.
        for (const auto& p : atlas.projects) {
            if (p.id == query) return p.id;
        }
    }

    // names[i] stays aligned with atlas.projects[i], so an index returned by matches picks out
    // both the name and the project.
    const std::string q = unicode::to_lower(query);
    std::vector<std::string> names;
    names.reserve(atlas.projects.size());
    for (const auto& p : atlas.projects) names.push_back(unicode::to_lower(p.name));

    // Returns, in atlas order, the index of every lowered name that passes the predicate.
    auto matches = [&](auto&& passes) {
        std::vector<size_t> out;
        for (size_t i = 0; i < names.size(); ++i) {
            if (passes(std::string_view(names[i]))) out.push_back(i);
        }
        return out;
    };

    // For projects "Core" and "Core.Api" and the query "core", the exact stage finds only "Core"
    // and selects it, before the substring stage could find both.
    const auto exact = matches([&](std::string_view name) { return name == q; });
    if (exact.size() == 1) return atlas.projects[exact[0]].id;
    if (exact.size() > 1) return ambiguous(atlas, exact);

    // An empty query ends every name, so with a single project it selects that project. Every
    // suffix match is also a substring match, so more than 20 suffix matches always end in the
    // "refine the query" error.
    const auto suffix = matches([&](std::string_view name) { return name.ends_with(q); });
    if (suffix.size() == 1) return atlas.projects[suffix[0]].id;
    if (suffix.size() > 1 && suffix.size() <= kQueryCandidateLimit) return ambiguous(atlas, suffix);

    const auto substring = matches([&](std::string_view name) { return name.find(q) != std::string_view::npos; });
    if (substring.empty()) return selection_error("no project matched");
    if (substring.size() == 1) return atlas.projects[substring[0]].id;
    if (substring.size() <= kQueryCandidateLimit) return ambiguous(atlas, substring);
    return selection_error(fmt::format("{} projects matched; refine the query", substring.size()));
}

FocusView focus_neighbourhood(const Atlas& atlas, const std::string& focus_id, uint32_t up, uint32_t down) {
    // Keyed by display id; iteration order never reaches the result.
    std::unordered_map<std::string_view, const AtlasProject*> by_id;
    std::unordered_map<std::string_view, std::vector<std::string_view>> forward;
    std::unordered_map<std::string_view, std::vector<std::string_view>> backward;
    by_id.reserve(atlas.projects.size());
    for (const auto& p : atlas.projects) {
        by_id.emplace(p.id, &p);
        for (const auto& r : p.project_refs) {
            forward[p.id].push_back(r);
            backward[r].push_back(p.id);
        }
    }
    static const std::vector<std::string_view> kNone;
    auto lookup = [](const auto& adjacency) {
        return [&adjacency](std::string_view id) -> const std::vector<std::string_view>& {
            const auto it = adjacency.find(id);
            return it == adjacency.end() ? kNone : it->second;
        };
    };

    std::unordered_set<std::string_view> visited;
    // The focus is marked first, so neither walk adds it again, even through a cycle. An unknown
    // focus_id gives no nodes and no edges.
    visited.insert(focus_id);
    // Level by level from the focus; ends after `levels` levels or when a level adds nothing.
    auto walk = [&visited](std::string_view start, uint32_t levels, auto&& neighbours) {
        // For up=0 and down=1, only the downward walk runs, and it adds just the focus's direct
        // references.
        if (levels == 0) return;
        std::vector<std::string_view> frontier{start};
        for (uint32_t level = 1;; ++level) {
            std::vector<std::string_view> next;
            for (std::string_view id : frontier) {
                for (std::string_view r : neighbours(id)) {
                    // insert().second is true only the first time an id is seen, so each project
                    // is expanded at most once across both walks.
                    if (visited.insert(r).second) next.push_back(r);
                }
            }
            // With levels=2, level 1 collects the direct neighbours, they become the frontier, and
            // level 2 collects their neighbours and returns.
            if (next.empty() || level == levels) return;
            frontier = std::move(next);
        }
    };
    walk(focus_id, down, lookup(forward));
    walk(focus_id, up, lookup(backward));

    FocusView view;
    for (const auto& p : atlas.projects) {
        if (!visited.contains(p.id)) continue;
        // A reference between two gathered projects is kept even if neither walk followed it, such
        // as one between two dependencies of the focus.
        for (const auto& r : p.project_refs) {
            if (visited.contains(r)) view.edges.emplace_back(p.id, r);
        }
    }
    for (std::string_view id : visited) {
        const auto it = by_id.find(id);
        if (it != by_id.end()) view.nodes.push_back(it->second);
    }
    // The comparisons give one fixed order, whatever order the hash set holds its ids in.
    std::sort(view.nodes.begin(), view.nodes.end(), [](const AtlasProject* a, const AtlasProject* b) {
        if (a->layer != b->layer) return a->layer < b->layer;
        if (a->name != b->name) return a->name < b->name;
        return a->id < b->id;
    });
    view.focus = focus_id;
    view.up = up;
    view.down = down;
    return view;
}

}  // namespace ombrix::atlas

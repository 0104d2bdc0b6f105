#include "graph/project_graph.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "sln/paths.hpp"

namespace ombrix::graph {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const std::string kUnknown = "<unknown>";

}  // namespace

std::string path_match_key(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::string key;
    size_t i = 0;
    // A leading pair of separators before a name marks a UNC share; keep it apart from a plain root.
    if (text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) && !is_separator(text[2])) {
        key.append(2, '/');
        i = 2;
    } else if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
        key.push_back(static_cast<char>(text[0] | 0x20));
        key.push_back(':');
        i = 2;
        if (i < text.size() && is_separator(text[i])) key.push_back('/');
    } else if (!text.empty() && is_separator(text[0])) {
        key.push_back('/');
    }
    const size_t prefix_len = key.size();
    bool first = true;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !is_separator(text[j])) ++j;
        if (j == i) break;
        std::string_view part(text.data() + i, j - i);
        // "." counts only at the very start of a relative path.
        bool keep = part != "." || (first && prefix_len == 0);
        if (keep) {
            if (key.size() > prefix_len) key.push_back('/');
            key.append(part);
        }
        first = false;
        i = j;
    }
    return key;
}

const std::string& project_name(const std::map<uint64_t, sln::Project>& projects, uint64_t id) {
    auto it = projects.find(id);
    return it == projects.end() ? kUnknown : it->second.name;
}

std::string node_key(const NodeKind& node) {
    if (node.is_project()) return fmt::format("p{}", node.project_id);
    return fmt::format("k:{}", node.package_name);
}

std::string node_label(const std::map<uint64_t, sln::Project>& projects, const NodeKind& node) {
    if (node.is_project()) return project_name(projects, node.project_id);
    return fmt::format("\xF0\x9F\x93\xA6 {}", node.package_name);
}

ProjectGraph build_project_graph(std::vector<sln::Project> projects, bool include_packages) {
    ProjectGraph g;
    std::unordered_map<std::string, uint64_t> id_by_path;
    for (auto& project : projects) {
        const uint64_t id = project.id;
        g.project_nodes[id] = g.graph.add_node(NodeKind::project(id));
        id_by_path[path_match_key(project.path)] = id;
        g.projects.insert_or_assign(id, std::move(project));
    }
    projects.clear();

    for (const auto& [id, project] : g.projects) {
        const uint32_t source = g.project_nodes.at(id);
        for (const auto& ref : project.project_refs) {
            std::filesystem::path normalized = sln::normalize_path(ref);
            auto hit = id_by_path.find(path_match_key(normalized));
            if (hit != id_by_path.end()) {
                g.graph.add_edge(source, g.project_nodes.at(hit->second), EdgeKind::ProjectRef);
            } else {
                g.unresolved.push_back(UnresolvedRef{id, std::move(normalized)});
            }
        }
        if (!include_packages) continue;
        for (const auto& package : project.package_refs) {
            auto it = g.package_nodes.find(package.name);
            if (it == g.package_nodes.end()) {
                it = g.package_nodes.emplace(package.name, g.graph.add_node(NodeKind::package(package.name))).first;
            }
            g.graph.add_edge(source, it->second, EdgeKind::PackageRef);
        }
    }
    return g;
}

std::vector<std::vector<uint64_t>> find_cycles(const ProjectGraph& g) {
    // A project-only graph, node i holding the i-th smallest id.
    DiGraph<uint64_t, char> projects_only;
    std::unordered_map<uint64_t, uint32_t> node_of;
    for (const auto& entry : g.projects) node_of[entry.first] = projects_only.add_node(entry.first);
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        if (edge.value != EdgeKind::ProjectRef) continue;
        const NodeKind& from = g.graph.node(edge.source);
        const NodeKind& to = g.graph.node(edge.target);
        if (!from.is_project() || !to.is_project()) continue;
        auto a = node_of.find(from.project_id);
        auto b = node_of.find(to.project_id);
        if (a == node_of.end() || b == node_of.end()) continue;
        projects_only.add_edge(a->second, b->second, 0);
    }

    std::vector<std::vector<uint64_t>> cycles;
    for (const auto& component : projects_only.strongly_connected_components()) {
        bool is_cycle = component.size() >= 2;
        if (!is_cycle) {
            const uint32_t v = component.front();
            projects_only.for_each_out_edge(v, [&](uint32_t e) {
                if (projects_only.edge(e).target == v) is_cycle = true;
            });
        }
        if (!is_cycle) continue;
        std::vector<uint64_t> ids;
        ids.reserve(component.size());
        for (uint32_t v : component) ids.push_back(projects_only.node(v));
        cycles.push_back(std::move(ids));
    }
    return cycles;
}

std::vector<uint64_t> find_orphans(const ProjectGraph& g) {
    std::unordered_set<uint32_t> linked;
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        if (edge.value != EdgeKind::ProjectRef) continue;
        linked.insert(edge.source);
        linked.insert(edge.target);
    }
    std::vector<uint64_t> orphans;
    for (const auto& [id, node] : g.project_nodes) {
        if (!linked.count(node)) orphans.push_back(id);
    }
    // Ties of equal names are broken by id so the order never depends on hash order.
    std::sort(orphans.begin(), orphans.end(), [&](uint64_t a, uint64_t b) {
        const std::string& na = project_name(g.projects, a);
        const std::string& nb = project_name(g.projects, b);
        if (na != nb) return na < nb;
        return a < b;
    });
    return orphans;
}

}  // namespace ombrix::graph

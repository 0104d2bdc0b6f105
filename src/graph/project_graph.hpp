#pragma once
// The project dependency graph: one node per project (and, on request, per package), project- and
// package-reference edges, and the project references that name no discovered project.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/digraph.hpp"
#include "model/project.hpp"

namespace ombrix::graph {

// The value of a node: a project (by id) or a package (by name, as the reference spells it).
struct NodeKind {
    enum class Tag : uint8_t { Project, Package };
    Tag tag = Tag::Project;
    uint64_t project_id = 0;   // Project nodes
    std::string package_name;  // Package nodes

    static NodeKind project(uint64_t id) { return NodeKind{Tag::Project, id, {}}; }
    static NodeKind package(std::string name) { return NodeKind{Tag::Package, 0, std::move(name)}; }
    bool is_project() const { return tag == Tag::Project; }
};

enum class EdgeKind : uint8_t { ProjectRef, PackageRef };

struct UnresolvedRef {
    uint64_t from = 0;               // id of the referencing project
    std::filesystem::path target;    // the referenced path after normalisation
};

struct ProjectGraph {
    DiGraph<NodeKind, EdgeKind> graph;
    std::unordered_map<uint64_t, uint32_t> project_nodes;  // only looked up
    std::map<std::string, uint32_t> package_nodes;
    std::map<uint64_t, model::Project> projects;              // ascending id
    std::vector<UnresolvedRef> unresolved;                  // in the order met
};

// Where one project reference leads: the position of the project it names in the list, when it
// names one, and the reference as normalize_path gives it.
struct ResolvedRef {
    std::optional<size_t> target;
    std::filesystem::path normalized;
};

// For every project, in list order, its `project_refs` resolved in order: a reference names a project
// when its normalised path equals that project's path under model::path_match_key (a later project
// of the same path wins). The one place where reference paths are normalised.
std::vector<std::vector<ResolvedRef>> resolve_project_refs(const std::vector<model::Project>& projects);

// Takes the project list over. With `include_packages`, adds package nodes and PackageRef edges.
ProjectGraph build_project_graph(std::vector<model::Project> projects, bool include_packages);

// Dependency cycles, each a list of project ids, in strongly-connected-component order.
std::vector<std::vector<uint64_t>> find_cycles(const ProjectGraph& graph);

// Ids of the projects with no ProjectRef edge in or out, by name, equal names by id.
std::vector<uint64_t> find_orphans(const ProjectGraph& graph);

struct EdgeKeys {
    std::string from;  // node key of the source
    std::string to;    // node key of the target
    EdgeKind kind;
};

// Every edge in edge index order, with the keys of its ends.
std::vector<EdgeKeys> graph_edge_keys(const ProjectGraph& graph);

// "p{id}" for a project node, "k:{name}" for a package node.
std::string node_key(const NodeKind& node);
// The project's name ("<unknown>" when `projects` lacks it), or "📦 {name}" for a package.
std::string node_label(const std::map<uint64_t, model::Project>& projects, const NodeKind& node);
// The name of a project id, "<unknown>" when `projects` lacks it.
const std::string& project_name(const std::map<uint64_t, model::Project>& projects, uint64_t id);

}  // namespace ombrix::graph

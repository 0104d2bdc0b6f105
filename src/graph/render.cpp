/*
 * Renders the project graph as DOT, Mermaid or JSON text, and the project list as a JSON array.
 * Every graph renderer walks nodes and edges in index order, so output order follows the order
 * build_project_graph added them. node_key gives the identifiers edges refer to and node_label the
 * shown names. The JSON writers fill an ordered_json tree, whose keys keep insertion order, check
 * every path for valid UTF-8 and return an error on the first bad one, then serialise through
 * dump_pretty.
 */
#include "graph/render.hpp"

#include <exception>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/unicode.hpp"
#include "documents/type_metrics.hpp"

namespace ombrix::graph {

namespace {

using Json = nlohmann::ordered_json;

Error invalid_path_error() { return Error("path contains invalid UTF-8 characters"); }

// A path as JSON text, or the invalid-UTF-8 error.
Result<Json> path_json(const std::filesystem::path& path) {
    const std::string& text = path.native();
    // A bad path fails the document rather than reaching dump's replace handler, which would
    // silently alter it.
    if (!unicode::is_valid_utf8(text)) return invalid_path_error();
    return Json(text);
}

// Paths are checked before this point; other texts (names) that are not UTF-8 are written lossily
// rather than failing the whole document.
Result<std::string> dump_pretty(const Json& doc) {
    try {
        // Indent of two spaces; ensure_ascii false leaves non-ASCII text as UTF-8, and `replace`
        // substitutes invalid sequences instead of throwing. The catch turns any other exception
        // into an Error.
        return doc.dump(2, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

std::string dot_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Only quote and backslash are escaped, as needed inside DOT double-quoted strings: a"b
        // becomes a\"b; other characters pass through unchanged.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string mermaid_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A quote would end the quoted Mermaid label, so it becomes the #quot; code: say "x" gives
        // say #quot;x#quot;.
        if (c == '"') out += "#quot;";
        else out.push_back(c);
    }
    return out;
}

// Keys appear in the output in the order they are assigned here. A path in path, project_refs or
// source_files that fails the UTF-8 check aborts the whole project; a missing version or
// private_assets becomes null.
Result<Json> project_json(const sln::Project& p) {
    Json o = Json::object();
    o["id"] = p.id;
    auto path = path_json(p.path);
    if (!path) return std::move(path).error();
    o["path"] = std::move(*path);
    o["name"] = p.name;
    o["sdk_style"] = p.sdk_style;
    o["target_frameworks"] = Json::array();
    for (const auto& tf : p.target_frameworks) o["target_frameworks"].push_back(tf);
    Json packages = Json::array();
    for (const auto& r : p.package_refs) {
        Json pr = Json::object();
        pr["name"] = r.name;
        pr["version"] = r.version ? Json(*r.version) : Json(nullptr);
        pr["private_assets"] = r.private_assets ? Json(*r.private_assets) : Json(nullptr);
        packages.push_back(std::move(pr));
    }
    o["package_refs"] = std::move(packages);
    Json refs = Json::array();
    for (const auto& r : p.project_refs) {
        auto text = path_json(r);
        if (!text) return std::move(text).error();
        refs.push_back(std::move(*text));
    }
    o["project_refs"] = std::move(refs);
    o["assembly_refs"] = Json::array();
    for (const auto& a : p.assembly_refs) o["assembly_refs"].push_back(a);
    o["usings"] = Json::array();
    for (const auto& u : p.usings) o["usings"].push_back(u);
    o["declared_namespaces"] = Json::array();
    for (const auto& n : p.declared_namespaces) o["declared_namespaces"].push_back(n);
    Json declared = Json::object();
    for (const auto& [kind, names] : p.declared_types) {
        Json list = Json::array();
        for (const auto& n : names) list.push_back(n);
        declared[std::string(source_scan::type_kind_word(kind))] = std::move(list);
    }
    o["declared_types"] = std::move(declared);
    Json metrics;
    documents::serialize_type_metrics_map(p.type_metrics, metrics);
    o["type_metrics"] = std::move(metrics);
    // referenced_types and source_files are written only when non-empty, while the other arrays
    // always appear, empty or not.
    if (!p.referenced_types.empty()) {
        o["referenced_types"] = Json::array();
        for (const auto& t : p.referenced_types) o["referenced_types"].push_back(t);
    }
    if (!p.source_files.empty()) {
        Json files = Json::array();
        for (const auto& f : p.source_files) {
            auto text = path_json(f);
            if (!text) return std::move(text).error();
            files.push_back(std::move(*text));
        }
        o["source_files"] = std::move(files);
    }
    return o;
}

}  // namespace

// Used by write_mermaid and write_graph_json to get each edge's end keys in edge index order.
std::vector<EdgeKeys> graph_edge_keys(const ProjectGraph& g) {
    std::vector<EdgeKeys> out;
    out.reserve(g.graph.edge_count());
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        out.push_back(EdgeKeys{node_key(g.graph.node(edge.source)), node_key(g.graph.node(edge.target)), edge.value});
    }
    return out;
}

std::string write_dot(const ProjectGraph& g) {
    // rankdir=LR lays the graph out left to right; the default node style is a rounded box, which
    // package nodes override below.
    std::string out = "digraph projects {\n  rankdir=LR;\n  node [shape=box, style=rounded];\n";
    for (uint32_t n = 0; n < g.graph.node_count(); ++n) {
        const NodeKind& node = g.graph.node(n);
        const char* attrs = node.is_project()
                                ? ""
                                : ", shape=ellipse, style=\"filled,rounded\", fillcolor=\"#eeeeee\"";
        // DOT node ids are the keys, not the labels, so two projects with the same name remain
        // separate nodes and edges can name them by key.
        out += fmt::format("  \"{}\" [label=\"{}\"{}];\n", dot_escape(node_key(node)),
                           dot_escape(node_label(g.projects, node)), attrs);
    }
    for (uint32_t e = 0; e < g.graph.edge_count(); ++e) {
        const auto& edge = g.graph.edge(e);
        // ProjectRef edges stay solid; PackageRef edges are drawn dashed and gray.
        const char* attrs = edge.value == EdgeKind::ProjectRef ? "" : " [style=dashed, color=gray]";
        out += fmt::format("  \"{}\" -> \"{}\"{};\n", dot_escape(node_key(g.graph.node(edge.source))),
                           dot_escape(node_key(g.graph.node(edge.target))), attrs);
    }
    out += "}\n";
    return out;
}

std::string write_mermaid(const ProjectGraph& g) {
    std::string out = "flowchart LR\n";
    std::unordered_map<std::string, std::string> ident_by_key;
    for (uint32_t n = 0; n < g.graph.node_count(); ++n) {
        const NodeKind& node = g.graph.node(n);
        // Identifiers come from the node index (n0, n1, ...), and ident_by_key maps each key back
        // so edges, given as keys, find them.
        std::string ident = fmt::format("n{}", n);
        out += fmt::format("  {}[\"{}\"]\n", ident, mermaid_escape(node_label(g.projects, node)));
        ident_by_key[node_key(node)] = std::move(ident);
    }
    for (const auto& edge : graph_edge_keys(g)) {
        const char* arrow = edge.kind == EdgeKind::ProjectRef ? "-->" : "-.->";
        // operator[] would insert an empty identifier for an unknown key, but every edge end is a
        // node registered in the loop above.
        out += fmt::format("  {} {} {}\n", ident_by_key[edge.from], arrow, ident_by_key[edge.to]);
    }
    return out;
}

Result<std::string> write_graph_json(const ProjectGraph& g) {
    Json doc = Json::object();
    Json nodes = Json::array();
    for (uint32_t n = 0; n < g.graph.node_count(); ++n) {
        const NodeKind& node = g.graph.node(n);
        Json o = Json::object();
        o["key"] = node_key(node);
        o["label"] = node_label(g.projects, node);
        o["kind"] = node.is_project() ? "project" : "package";
        nodes.push_back(std::move(o));
    }
    doc["nodes"] = std::move(nodes);
    Json edges = Json::array();
    for (auto& edge : graph_edge_keys(g)) {
        Json o = Json::object();
        o["from"] = std::move(edge.from);
        o["to"] = std::move(edge.to);
        o["kind"] = edge.kind == EdgeKind::ProjectRef ? "ProjectRef" : "PackageRef";
        edges.push_back(std::move(o));
    }
    doc["edges"] = std::move(edges);
    Json cycles = Json::array();
    // Cycles and orphans are written as project names, in the order find_cycles and find_orphans
    // return, while unresolved entries keep the referencing project's id.
    for (const auto& cycle : find_cycles(g)) {
        Json names = Json::array();
        for (uint64_t id : cycle) names.push_back(project_name(g.projects, id));
        cycles.push_back(std::move(names));
    }
    doc["cycles"] = std::move(cycles);
    Json orphans = Json::array();
    for (uint64_t id : find_orphans(g)) orphans.push_back(project_name(g.projects, id));
    doc["orphans"] = std::move(orphans);
    Json unresolved = Json::array();
    for (const auto& u : g.unresolved) {
        Json o = Json::object();
        o["from"] = u.from;
        auto target = path_json(u.target);
        // A single non-UTF-8 target aborts the whole graph document.
        if (!target) return std::move(target).error();
        o["target"] = std::move(*target);
        unresolved.push_back(std::move(o));
    }
    doc["unresolved"] = std::move(unresolved);
    return dump_pretty(doc);
}

// Projects are written in the given order; the first project that fails stops the array and its
// error is returned.
Result<std::string> render_scan_json(const std::vector<sln::Project>& projects) {
    Json doc = Json::array();
    for (const auto& p : projects) {
        auto o = project_json(p);
        if (!o) return std::move(o).error();
        doc.push_back(std::move(*o));
    }
    return dump_pretty(doc);
}

}  // namespace ombrix::graph

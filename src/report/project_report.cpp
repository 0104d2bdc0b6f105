/*
 * Builds the scan and graph text reports. render_scan_table first puts one summary row per project
 * through render_table with kFullBorders, then repeats the projects as detail blocks with their
 * path, packages and project references. render_graph_text lists each project's outgoing edge
 * targets sorted by label, followed by cycle, orphan and unresolved-reference sections that appear
 * only when non-empty. All text taken from the projects passes through shown or shown_path.
 */
#include "report/project_report.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/terminal_text.hpp"
#include "core/unicode.hpp"
#include "report/style.hpp"
#include "report/table.hpp"

namespace ombrix::report {

namespace {

const char* const kSquare = "\xE2\x96\xA0";  // "■"
const char* const kArrow = "\xE2\x86\x92";   // "→"

// Names and paths come from files we did not write: shown with control characters replaced.
std::string shown(std::string_view text) { return text::terminal_safe(text); }
std::string shown_path(const std::filesystem::path& path) { return text::terminal_safe(path.native()); }

std::string heading(const std::string& name) { return fmt::format("{} {}\n", style::cyan(kSquare), style::bold(shown(name))); }

}  // namespace

std::string render_scan_table(const std::vector<model::Project>& projects) {
    std::string out = fmt::format("{} {} project(s)\n\n", style::bold_green("Found"), projects.size());

    std::vector<std::vector<std::string>> rows;
    rows.reserve(projects.size());
    for (const auto& p : projects) {
        // The frameworks are joined with ", " before conversion, so the whole list is one cell;
        // the rows follow the order of `projects`, as do the detail blocks below.
        rows.push_back({shown(p.name), p.sdk_style ? "sdk" : "legacy", shown(fmt::format("{}", fmt::join(p.target_frameworks, ", "))),
                        std::to_string(p.package_refs.size()), std::to_string(p.project_refs.size())});
    }
    out += render_table(kFullBorders, {"Project", "SDK", "TargetFramework(s)", "Pkgs", "ProjRefs"}, rows);

    for (const auto& p : projects) {
        out += "\n";
        out += heading(p.name);
        out += fmt::format("  path: {}\n", shown_path(p.path));
        if (!p.package_refs.empty()) {
            out += "  packages:\n";
            for (const auto& r : p.package_refs) {
                // A package reference without a version is shown as "<cpm>".
                out += fmt::format("    - {} {}\n", shown(r.name), style::dim(r.version ? shown(*r.version) : "<cpm>"));
            }
        }
        if (!p.project_refs.empty()) {
            out += "  project refs:\n";
            for (const auto& r : p.project_refs) out += fmt::format("    - {}\n", shown_path(r));
        }
    }
    return out;
}

std::string render_graph_text(const graph::ProjectGraph& g) {
    std::string out = fmt::format("{} {} project(s), {} edge(s)\n\n", style::bold_green("Graph:"), g.projects.size(),
                                  g.graph.edge_count());

    for (const auto& [id, project] : g.projects) {
        out += heading(project.name);
        auto node = g.project_nodes.find(id);
        // A project with no node in the graph still gets its heading but no edge lines.
        if (node == g.project_nodes.end()) continue;
        std::vector<std::string> labels;
        g.graph.for_each_out_edge(node->second, [&](uint32_t e) {
            labels.push_back(graph::node_label(g.projects, g.graph.node(g.graph.edge(e).target)));
        });
        // Sorting by label keeps the edge lines in the same order whatever order the edges were
        // added in.
        std::stable_sort(labels.begin(), labels.end());
        for (const auto& label : labels) out += fmt::format("    {} {}\n", kArrow, shown(label));
    }

    auto cycles = graph::find_cycles(g);
    if (!cycles.empty()) {
        out += fmt::format("\n{}\n", style::bold_red("Cycles:"));
        for (const auto& cycle : cycles) {
            std::vector<std::string> names;
            // Cycle members are ids, mapped to names through project_name and joined with the
            // arrow.
            for (uint64_t id : cycle) names.push_back(shown(graph::project_name(g.projects, id)));
            out += fmt::format("  - {}\n", fmt::join(names, fmt::format(" {} ", kArrow)));
        }
    }
    auto orphans = graph::find_orphans(g);
    if (!orphans.empty()) {
        out += fmt::format("\n{}\n", style::bold_yellow("Orphans:"));
        for (uint64_t id : orphans) out += fmt::format("  - {}\n", shown(graph::project_name(g.projects, id)));
    }
    if (!g.unresolved.empty()) {
        out += fmt::format("\n{}\n", style::bold_yellow("Unresolved project refs:"));
        for (const auto& u : g.unresolved) {
            out += fmt::format("  - {} {} {}\n", shown(graph::project_name(g.projects, u.from)), kArrow, shown_path(u.target));
        }
    }
    return out;
}

}  // namespace ombrix::report

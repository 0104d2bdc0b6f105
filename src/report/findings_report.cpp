/*
 * Turns analysis findings into coloured text lines and renders the binding-redirect causes
 * section. render_findings_text counts severities with analysis::finding_severity, then hands each
 * finding to finding_lines, which picks a format by the variant alternative it holds and, for an
 * inconsistent redirect, appends version_groups. Names, paths and versions go through safe or
 * safe_path before formatting, and the style helpers then add ANSI codes around the already
 * converted text.
 */
#include "report/findings_report.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "analysis/findings.hpp"
#include "core/terminal_text.hpp"
#include "dotnet_dll/assembly.hpp"
#include "report/style.hpp"

namespace ombrix::report {

namespace {

constexpr std::string_view kArrow = " \u2192 ";
constexpr std::string_view kIndent = "           ";  // eleven blanks: under the text of a finding's line

std::string safe(std::string_view t) { return text::terminal_safe(t); }
// Uses the path's native string form, not a generic or normalised one.
std::string safe_path(const std::filesystem::path& p) { return text::terminal_safe(p.native()); }

// Each item is converted on its own and the separator is inserted as given, so an arrow or comma
// separator passes unchanged; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += safe(items[i]);
    }
    return out;
}

// Seven characters each, the blanks inside the style.
std::string label(model::Severity severity) {
    // Info breaks out of the switch, so the dim label after it also covers any value outside the
    // three enumerators.
    switch (severity) {
        case model::Severity::Error: return style::red("ERROR  ");
        case model::Severity::Warning: return style::yellow("WARN   ");
        case model::Severity::Info: break;
    }
    return style::dim("INFO   ");
}

// The config files of an inconsistent redirect grouped by the version they redirect to.
std::string version_groups(const model::InconsistentRedirect& f, bool full) {
    // The map key is the version text, and each group keeps its config paths in the order of
    // f.versions.
    std::map<std::string, std::vector<const std::filesystem::path*>> by_version;
    for (const auto& [path, version] : f.versions) by_version[version].push_back(&path);
    // The groups hold pointers into by_version, so they are only valid while the map lives;
    // sorting pointer pairs avoids copying the path lists.
    std::vector<std::pair<const std::string*, const std::vector<const std::filesystem::path*>*>> groups;
    for (const auto& [version, paths] : by_version) groups.emplace_back(&version, &paths);
    // The map gives the version order; a stable sort by size keeps it among equal sizes.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.second->size() > b.second->size(); });
    std::string out;
    for (const auto& [version, paths] : groups) {
        // Example: with full false, a version redirected by three configs lists all three lines,
        // while one redirected by four prints a single summary line naming the count and the first
        // config. Versions 1.0 (one config) and 2.0 (two configs) come out with 2.0 first.
        if (full || paths->size() < 4) {
            for (const std::filesystem::path* path : *paths) {
                out += fmt::format("{}{}: {}\n", kIndent, safe_path(*path), safe(*version));
            }
        } else {
            out += fmt::format("{}{}: {} configs (e.g. {})\n", kIndent, safe(*version), paths->size(),
                               safe_path(*paths->front()));
        }
    }
    return out;
}

// The label is computed once for all kinds. The final std::get takes DuplicateRedirect as the only
// alternative left, so a new Finding kind needs its own get_if branch above it.
std::string finding_lines(const model::Finding& finding, bool full) {
    const std::string l = label(analysis::finding_severity(finding));
    if (auto* f = std::get_if<model::Cycle>(&finding)) {
        return fmt::format("{} cycle: {}\n", l, joined(f->projects, kArrow));
    }
    if (auto* f = std::get_if<model::OrphanProject>(&finding)) {
        return fmt::format("{} orphan: {}\n", l, safe(f->project));
    }
    if (auto* f = std::get_if<model::UnresolvedProjectRef>(&finding)) {
        return fmt::format("{} unresolved ref: {}{}{}\n", l, safe(f->project), kArrow, safe_path(f->target));
    }
    if (auto* f = std::get_if<model::VersionConflict>(&finding)) {
        std::string out = fmt::format("{} version conflict: {}\n", l, safe(f->package));
        // The versions are listed in their stored order, one indented line per project.
        for (const auto& [project, version] : f->versions) {
            out += fmt::format("{}{}: {}\n", kIndent, safe(project), safe(version));
        }
        return out;
    }
    if (auto* f = std::get_if<model::UnusedPackageRef>(&finding)) {
        return fmt::format("{} unused package: {}{}{}\n", l, safe(f->project), kArrow, safe(f->package));
    }
    if (auto* f = std::get_if<model::UndeclaredUsage>(&finding)) {
        return fmt::format("{} undeclared usage: {} imports `{}`\n", l, safe(f->project), safe(f->namespace_name));
    }
    if (auto* f = std::get_if<model::ForbiddenAreaEdge>(&finding)) {
        return fmt::format("{} forbidden area edge: {} [{}]{}{} [{}] \u2014 {}\n", l, safe(f->from_project),
                           safe(f->from_area), kArrow, safe(f->to_project), safe(f->to_area), safe(f->reason));
    }
    if (auto* f = std::get_if<model::InvertedRedirect>(&finding)) {
        return fmt::format("{} inverted binding redirect: {} {} oldVersion={} newVersion={}\n", l,
                           safe_path(f->config_path), safe(f->assembly_name), safe(f->old_version), safe(f->new_version));
    }
    if (auto* f = std::get_if<model::InconsistentRedirect>(&finding)) {
        // Only this kind passes `full` on; its first line is followed by the grouped config lines.
        return fmt::format("{} inconsistent binding redirect: {}\n", l, safe(f->assembly_name)) + version_groups(*f, full);
    }
    const auto& f = std::get<model::DuplicateRedirect>(finding);
    return fmt::format("{} duplicate binding redirect: {} {}{}[{}]\n", l, safe_path(f.config_path), safe(f.assembly_name),
                       kArrow, joined(f.versions, ", "));
}

}  // namespace

std::string render_findings_text(const std::vector<model::Finding>& findings, bool full) {
    // An empty list returns here, so no header with zero counts is printed.
    if (findings.empty()) return fmt::format("{} no findings\n", style::bold_green("\u2713"));
    // Counting is a separate pass because the header with the totals comes before the finding
    // lines.
    size_t errors = 0, warnings = 0, infos = 0;
    for (const model::Finding& f : findings) {
        switch (analysis::finding_severity(f)) {
            case model::Severity::Error: ++errors; break;
            case model::Severity::Warning: ++warnings; break;
            case model::Severity::Info: ++infos; break;
        }
    }
    std::string out = fmt::format("{} {} error(s), {} warning(s), {} info\n\n", style::bold("Findings:"),
                                  style::red(std::to_string(errors)), style::yellow(std::to_string(warnings)),
                                  style::dim(std::to_string(infos)));
    for (const model::Finding& f : findings) out += finding_lines(f, full);
    return out;
}

std::string render_redirect_causes(const std::vector<binding_redirects::RedirectCause>& causes,
                                   const std::vector<binding_redirects::UnusedRedirect>& unused) {
    // The heading is always written, even when both lists are empty.
    std::string out = fmt::format("\n{}\n", style::bold("Binding redirect causes:"));
    if (causes.empty()) out += "  (none of the scanned DLLs reference a redirected assembly)\n";
    for (const binding_redirects::RedirectCause& c : causes) {
        out += fmt::format("  {} {} {}{}needed by {}\n", style::green("CAUSE  "), safe(c.assembly_name),
                           dotnet_dll::format_assembly_version(c.referenced_version), kArrow, safe_path(c.referencing_dll));
    }
    // The unused section and its heading are left out entirely when there is nothing to list.
    if (unused.empty()) return out;
    out += fmt::format("\n{}\n", style::bold_yellow("Redirects with no matching reference in the scanned DLLs:"));
    for (const binding_redirects::UnusedRedirect& u : unused) {
        out += fmt::format("  {} {} {} oldVersion={} newVersion={}\n", style::yellow("UNUSED "), safe_path(u.config_path),
                           safe(u.assembly_name), safe(u.old_version), safe(u.new_version));
    }
    return out;
}

}  // namespace ombrix::report

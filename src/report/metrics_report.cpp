/*
 * Formats per-project metrics as a fixed-column text table and lists the most complex methods
 * across projects. render_metrics_table sums each project with model::sum_totals, sorts the rows,
 * sizes the name column from the widest converted name and accumulates a saturating TOTAL;
 * render_top_methods flattens every method of the selected projects into pointer records, sorts
 * them and prints the first `top`. Width is counted in code points, not display columns.
 */
#include "report/metrics_report.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/terminal_text.hpp"
#include "model/totals.hpp"

namespace ombrix::report {

namespace {

constexpr size_t kMinNameWidth = 12;
// The name column's width is a 16-bit number; a longer name is printed whole instead.
constexpr size_t kMaxNameWidth = std::numeric_limits<uint16_t>::max();
// The four number columns and their separators: 2 + 6 + 2 + 7 + 2 + 7 + 2 + 10.
constexpr size_t kNumberColumnsWidth = 38;

struct Row {
    // Stored already converted, so width measurement and sorting both use the shown text.
    std::string name;  // terminal-safe
    model::Totals totals;
};

// Characters of valid UTF-8 text: the bytes that start a code point.
size_t code_points(std::string_view text) {
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx): a two-byte character
    // counts once, plain ASCII one per byte.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// `text` padded with spaces to `width` characters, or whole when it is longer.
std::string pad_right(const std::string& text, size_t width) {
    const size_t n = code_points(text);
    // No truncation: a name longer than width is returned as is and pushes that line's numbers to
    // the right.
    return n >= width ? text : text + std::string(width - n, ' ');
}

std::string table_line(const std::string& name, size_t width, std::string_view types, std::string_view loc,
                       std::string_view members, std::string_view complexity) {
    // Numbers are right-aligned in 6, 7, 7 and 10 columns; a value wider than its column widens
    // only that line.
    return fmt::format("{}  {:>6}  {:>7}  {:>7}  {:>10}\n", pad_right(name, width), types, loc, members, complexity);
}

std::string table_line(const std::string& name, size_t width, const model::Totals& t) {
    return table_line(name, width, std::to_string(t.types), std::to_string(t.loc), std::to_string(t.members),
                      std::to_string(t.complexity));
}

// Pointers into the caller's projects, so the vector must not change while the records are used;
// names are not copied.
struct Method {
    const std::string* project;
    const std::string* type;
    const model::MethodMetrics* method;
};

}  // namespace

std::string render_metrics_table(const std::vector<model::Project>& projects) {
    std::vector<Row> rows;
    rows.reserve(projects.size());
    for (const auto& p : projects) rows.push_back({text::terminal_safe(p.name), model::sum_totals(p)});
    // Stable, so rows with equal complexity and equal name keep the input order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.totals.complexity != b.totals.complexity) return a.totals.complexity > b.totals.complexity;
        return a.name < b.name;
    });

    size_t width = kMinNameWidth;
    for (const auto& r : rows) width = std::max(width, code_points(r.name));
    // Example: with every name at most 12 characters, each rule is 12 + 38 = 50 dashes.
    width = std::min(width, kMaxNameWidth);
    const std::string rule = std::string(width + kNumberColumnsWidth, '-') + "\n";

    model::Totals total;
    std::string out = table_line("project", width, "types", "loc", "members", "complexity");
    out += rule;
    for (const auto& r : rows) {
        out += table_line(r.name, width, r.totals);
        // saturating_add keeps each total at its maximum instead of wrapping when the sum
        // overflows.
        total.types = model::saturating_add(total.types, r.totals.types);
        total.loc = model::saturating_add(total.loc, r.totals.loc);
        total.members = model::saturating_add(total.members, r.totals.members);
        total.complexity = model::saturating_add(total.complexity, r.totals.complexity);
    }
    out += rule;
    out += table_line("TOTAL", width, total);
    return out;
}

std::string render_top_methods(const std::vector<model::Project>& projects, uint64_t top,
                               const std::optional<std::string>& project) {
    if (top == 0) return {};
    std::vector<Method> methods;
    for (const auto& p : projects) {
        // A substring match, not equality: the filter "Core" selects both "App.Core" and
        // "Core.Tests", and an empty filter selects every project.
        if (project && p.name.find(*project) == std::string::npos) continue;
        for (const auto& [type, metrics] : p.type_metrics) {
            for (const auto& m : metrics.methods) methods.push_back({&p.name, &type, &m});
        }
    }
    // Nothing selected means no heading either.
    if (methods.empty()) return {};
    std::stable_sort(methods.begin(), methods.end(), [](const Method& a, const Method& b) {
        if (a.method->complexity != b.method->complexity) return a.method->complexity > b.method->complexity;
        if (a.method->loc != b.method->loc) return a.method->loc > b.method->loc;
        return *a.project < *b.project;
    });
    // Compares names, so methods from two projects that share a name still drop the prefix.
    const bool one_project = std::all_of(methods.begin(), methods.end(),
                                         [&](const Method& m) { return *m.project == *methods.front().project; });

    // Example: top 10 with 3 selected methods prints the heading "top 3" and three lines.
    const size_t shown = static_cast<size_t>(std::min<uint64_t>(top, methods.size()));
    std::string out = project ? fmt::format("\ntop {} methods by complexity in {}:\n", shown, text::terminal_safe(*project))
                              : fmt::format("\ntop {} methods by complexity:\n", shown);
    for (size_t i = 0; i < shown; ++i) {
        const Method& m = methods[i];
        const std::string prefix = one_project ? std::string() : text::terminal_safe(*m.project) + "::";
        out += fmt::format("  {:>10}  {:>5}  {}{}.{}\n", m.method->complexity, m.method->loc, prefix,
                           text::terminal_safe(*m.type), text::terminal_safe(m.method->name));
    }
    return out;
}

}  // namespace ombrix::report

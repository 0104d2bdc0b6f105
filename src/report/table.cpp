// Own table renderer: the exact border layout is fixed, and the library tables available either
// add wrapping to the terminal width or draw other borders.
#include "report/table.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "core/unicode.hpp"

namespace ombrix::report {

namespace {

// Indices of the border pieces in a preset: the preset's n-th character is part n, in this order.
enum Part {
    kLeft, kRight, kTop, kBottom, kHeadLeft, kHeadRule, kHeadCross, kHeadRight, kCellSep, kRowRule,
    kRowCross, kRowLeft, kRowRight, kTopCross, kBottomCross, kTopLeft, kTopRight, kBottomLeft,
    kBottomRight, kPartCount
};

// Splits UTF-8 text into its characters.
std::vector<std::string> split_chars(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        // An undecodable byte becomes a one-byte piece, so the loop always advances.
        size_t len = n > 0 ? static_cast<size_t>(n) : 1;
        out.emplace_back(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// Sums terminal column widths from utf8proc_charwidth: a wide character counts 2, a zero or
// negative width counts 0, and each undecodable byte counts 1.
size_t display_width(std::string_view text) {
    size_t width = 0;
    size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {
            width += 1;  // shown as U+FFFD
            i += 1;
            continue;
        }
        int w = utf8proc_charwidth(cp);
        width += w > 0 ? static_cast<size_t>(w) : 0;
        i += static_cast<size_t>(n);
    }
    return width;
}

std::string render_table(std::string_view preset, const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows) {
    // Split by character, so a multi-byte border glyph is one part; a preset shorter than
    // kPartCount is filled with spaces.
    std::vector<std::string> b = split_chars(preset);
    b.resize(kPartCount, " ");

    const size_t columns = header.size();
    // A missing cell is empty, and cells beyond the header's column count are never read.
    auto cell = [](const std::vector<std::string>& row, size_t c) {
        return c < row.size() ? unicode::to_utf8_lossy(row[c]) : std::string();
    };
    std::vector<size_t> widths(columns, 0);
    for (size_t c = 0; c < columns; ++c) {
        // Widths are measured on the converted text, the same text content() prints.
        widths[c] = display_width(cell(header, c));
        for (const auto& row : rows) widths[c] = std::max(widths[c], display_width(cell(row, c)));
    }

    auto rule = [&](Part left, Part fill, Part cross, Part right) {
        std::string line = b[left];
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) line += b[cross];
            // The extra 2 covers the single space on each side of a cell's text.
            line += repeat(b[fill], widths[c] + 2);
        }
        return line + b[right];
    };
    auto content = [&](const std::vector<std::string>& row) {
        std::string line = b[kLeft];
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) line += b[kCellSep];
            std::string text = cell(row, c);
            // Example: column width 5 and text "ab" give " ab" plus four spaces, seven columns,
            // matching the rule's 5 + 2.
            line += " " + text + std::string(widths[c] - display_width(text) + 1, ' ');
        }
        return line + b[kRight];
    };

    std::string out = rule(kTopLeft, kTop, kTopCross, kTopRight) + "\n";
    out += content(header) + "\n";
    out += rule(kHeadLeft, kHeadRule, kHeadCross, kHeadRight) + "\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        // Row rules go only between rows, so a table with one row or none has no row rule.
        if (r > 0) out += rule(kRowLeft, kRowRule, kRowCross, kRowRight) + "\n";
        out += content(rows[r]) + "\n";
    }
    out += rule(kBottomLeft, kBottom, kBottomCross, kBottomRight) + "\n";
    return out;
}

}  // namespace ombrix::report

#pragma once
// A terminal table: a header row and rows of text cells, drawn with a border preset.

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::report {

// The border preset of the scan table. Its 19 characters, in order: left border, right border,
// top border, bottom border, header-rule left end, header rule, header-rule crossing, header-rule
// right end, cell separator, row rule, row-rule crossing, row-rule left end, row-rule right end,
// top crossing, bottom crossing, then the corners top-left, top-right, bottom-left, bottom-right.
inline constexpr std::string_view kFullBorders = "││──╞═╪╡┆╌┼├┤┬┴┌┐└┘";

// Each cell gets one space either side, left-aligned, never wrapped or cut; a column is as wide as
// its widest cell in terminal display width. The lines are joined by newlines and end with one.
// `preset` must hold 19 characters; rows shorter than the header are padded with empty cells.
std::string render_table(std::string_view preset, const std::vector<std::string>& header,
                         const std::vector<std::vector<std::string>>& rows);

// Terminal display width of UTF-8 text (wide characters count 2, combining marks 0).
size_t display_width(std::string_view text);

}  // namespace ombrix::report

/*
 * Reads a solution file and keeps the project entries whose second quoted field names a .csproj
 * file, as name and path pairs in file order. read_solution loads the file as UTF-8 text within a
 * size limit and adds the path to any read error. It then passes the file's folder to
 * parse_solution_text, which checks each line and splits the part after its '=' with
 * quoted_fields.
 */
#include "sln/solution.hpp"

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "sln/detail.hpp"

namespace ombrix::sln {

namespace {

// The quoted fields after the '=' of a project line; a last field without its closing quote
// runs to the end of the line.
std::vector<std::string_view> quoted_fields(std::string_view rest) {
    // Each search resumes after the previous closing quote, so the text between fields is skipped:
    // for `"A", "b\c.csproj"` the fields are A and b\c.csproj.
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (true) {
        const size_t open = rest.find('"', pos);
        if (open == std::string_view::npos) break;
        const size_t close = rest.find('"', open + 1);
        if (close == std::string_view::npos) {
            fields.push_back(rest.substr(open + 1));
            break;
        }
        fields.push_back(rest.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return fields;
}

}  // namespace

std::vector<SolutionProject> parse_solution_text(std::string_view text, const std::filesystem::path& folder) {
    std::vector<SolutionProject> out;
    size_t pos = 0;
    // With `<=`, a last line without a newline is still read; text ending in '\n' yields one more
    // empty line, which fails the prefix test.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = unicode::trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        // On a line shorter than eight characters substr returns the whole line, which cannot
        // equal the prefix.
        if (line.substr(0, 8) != "Project(") continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::vector<std::string_view> fields = quoted_fields(line.substr(eq + 1));
        // The name and the relative path are both needed; a line with fewer fields is skipped.
        if (fields.size() < 2) continue;
        const std::string relative = detail::to_posix_separators(fields[1]);
        const auto name = detail::last_name(relative);
        if (!name) continue;
        const auto ext = detail::name_extension(*name);
        // Extensions are compared ignoring ASCII case, so .CSPROJ matches; any other extension is
        // skipped.
        if (!ext || !detail::iequals_ascii(*ext, "csproj")) continue;
        out.push_back(SolutionProject{std::string(fields[0]), folder / relative});
    }
    return out;
}

Result<std::vector<SolutionProject>> read_solution(const std::filesystem::path& path) {
    auto text = detail::read_utf8_file(path, fs::max_text_file);
    if (!text.ok()) return std::move(text).error().context(fmt::format("reading {}", path.string()));
    // A path with no parent folder makes entries relative to ".".
    const std::filesystem::path folder = detail::parent_of(path).value_or(std::filesystem::path("."));
    return parse_solution_text(*text, folder);
}

}  // namespace ombrix::sln

#include "artifacts/init_setup.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/terminal_text.hpp"
#include "core/unicode.hpp"

namespace ombrix::artifacts {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Lines that already ignore the whole working folder, generated folders included.
constexpr std::array<std::string_view, 3> folder_lines{".ombrix", ".ombrix/", "/.ombrix/"};

std::string_view strip_slashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
    return text;
}

constexpr std::string_view areas_template =
    "# areas.yaml — hand-authored area assignments.\n"
    "#\n"
    "# Keys are area names; values are lists of paths (relative to repo root). A\n"
    "# path names either one `.csproj` or a folder, which claims every `.csproj`\n"
    "# below it. The projects it matches move to this area, overriding the inferred\n"
    "# area (the first path segment after `src/`).\n"
    "#\n"
    "# Unlisted csprojs keep their inferred area. `ombrix init` / `ombrix atlas`\n"
    "# warn about entries that match no project, so stale paths show up quickly.\n"
    "#\n"
    "# Example:\n"
    "# areas:\n"
    "#   Billing:\n"
    "#     - src/Legacy/OddOne\n"
    "#     - src/Shared/Pipeline.csproj\n"
    "#   Platform:\n"
    "#     - src/Common\n"
    "\n"
    "areas: {}\n";

constexpr std::string_view rules_template =
    "# rules.yaml — area-to-area dependency guardrails, checked by\n"
    "# `ombrix atlas --check` (emits `forbidden_area_edge` findings).\n"
    "#\n"
    "# Per area you may set:\n"
    "#   allow: [Area1, Area2, ...]   outgoing edges may only land in these areas\n"
    "#                                (same-area edges are always allowed).\n"
    "#   deny:  [AreaX, ...]          additional targeted prohibitions.\n"
    "#\n"
    "# An area without a rule entry is unconstrained. A rule naming an area that\n"
    "# `areas.yaml` does not define produces a warning.\n"
    "#\n"
    "# Example:\n"
    "# rules:\n"
    "#   - area: Shared\n"
    "#     allow: []               # Shared must not depend on anything internal\n"
    "#   - area: Billing\n"
    "#     allow: [Shared, Ingest]\n"
    "#   - area: Inventory\n"
    "#     deny: [Billing]\n"
    "\n"
    "rules: []\n";

Status seed_spec_file(const std::filesystem::path& root, const std::string& name, std::string_view text) {
    OMBRIX_TRY_BIND(auto folder, fs::open_folder_below(root, std::filesystem::path(".ombrix") / "spec"));
    // Whatever is there, even a link to nothing, is the user's: it is neither replaced nor
    // written through.
    if (folder.holds(name)) return {};
    return write_seed(folder, name, text);
}

}  // namespace

std::vector<std::string_view> gitignore_trimmed_lines(std::string_view text) {
    text = without_bom(text);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        lines.push_back(unicode::trim(line));
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::vector<std::string_view> gitignore_missing_entries(std::span<const std::string_view> wanted,
                                                        std::span<const std::string_view> lines) {
    std::vector<std::string_view> missing;
    for (std::string_view entry : wanted) {
        bool present = false;
        for (std::string_view line : lines) {
            if (line == entry || strip_slashes(line) == strip_slashes(entry)) {
                present = true;
                break;
            }
        }
        if (!present) missing.push_back(entry);
    }
    return missing;
}

GitignoreAddition gitignore_addition(std::string_view text) {
    GitignoreAddition add;
    const std::vector<std::string_view> lines = gitignore_trimmed_lines(text);
    for (std::string_view line : lines) {
        for (std::string_view folder : folder_lines) {
            if (line == folder) return add;
        }
    }
    add.entries = gitignore_missing_entries(gitignore_wanted_entries, lines);
    if (add.entries.empty()) return add;
    const std::string_view content = without_bom(text);
    if (!content.empty() && content.back() != '\n') add.bytes += '\n';
    for (std::string_view entry : add.entries) {
        add.bytes += entry;
        add.bytes += '\n';
    }
    return add;
}

Status write_seed(const fs::Folder& spec, const std::string& name, std::string_view text) {
    const std::filesystem::path file = spec.path() / name;
    auto created = fs::create_file_exclusive(spec, name, text);
    if (!created) return std::move(created).error().context(fmt::format("writing {}", file.string()));
    // Not created: the file appeared since the caller looked, as when another `init` runs at the
    // same time. It is then already seeded, exactly as if it had been there before.
    if (*created) fmt::print(stderr, "seeded {}\n", text::terminal_safe(file.string()));
    return {};
}

Status add_gitignore_entries(const std::filesystem::path& root) {
    const std::filesystem::path file = root / ".gitignore";
    // A second round only when something is at the name by the time of our create although our
    // look found nothing: another run created the file meanwhile, and it is then read and completed
    // like any existing file. A dangling link looks like nothing each time, and ends as "File exists".
    for (int round = 0; round < 2; ++round) {
        std::error_code ec;
        // Follows links: a link to nothing counts as no file here, and the exclusive create below
        // then refuses to write through it.
        const bool exists = std::filesystem::status(file, ec).type() != std::filesystem::file_type::not_found;
        std::string held;
        if (exists) {
            auto read = fs::read_utf8_file(file, fs::max_text_file);
            if (!read) return std::move(read).error().context(fmt::format("reading {}", file.string()));
            held = std::move(*read);
        }
        const GitignoreAddition add = gitignore_addition(held);
        if (add.entries.empty()) return {};
        // Appending never rewrites the user's text, and neither call follows a symbolic link: git
        // does not read a `.gitignore` that is one, and writing through it could reach any file.
        std::vector<std::string_view> added = add.entries;
        if (exists) {
            // Decided again under the file's lock: a run at the same time may have appended since.
            auto done = fs::append_file(file, fs::max_text_file, [&](std::string_view current) {
                GitignoreAddition now = gitignore_addition(current);
                added = std::move(now.entries);
                return std::move(now.bytes);
            });
            if (!done) return std::move(done).error().context(fmt::format("writing {}", file.string()));
        } else {
            auto created = fs::create_file_exclusive(file, add.bytes);
            if (!created) return std::move(created).error().context(fmt::format("writing {}", file.string()));
            if (!*created) continue;
        }
        if (!added.empty()) {
            fmt::print(stderr, "added {} to {}\n", fmt::join(added, ", "), text::terminal_safe(file.string()));
        }
        return {};
    }
    return os_error(EEXIST).context(fmt::format("writing {}", file.string()));
}

std::string_view areas_yaml_template() { return areas_template; }
std::string_view rules_yaml_template() { return rules_template; }

Status seed_areas_yaml(const std::filesystem::path& root) { return seed_spec_file(root, "areas.yaml", areas_template); }
Status seed_rules_yaml(const std::filesystem::path& root) { return seed_spec_file(root, "rules.yaml", rules_template); }

}  // namespace ombrix::artifacts

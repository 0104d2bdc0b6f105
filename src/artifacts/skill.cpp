/*
 * Holds the built-in text of the agent skill file and installs it. skill_md_text turns the
 * line-feed source into CR LF text once, skill_file_path names where the file goes under a base
 * folder, skill_base_folder picks that base (the current directory or HOME), and
 * install_skill_file creates the folder and writes the text atomically. Callers take the base from
 * skill_base_folder and pass it to install_skill_file. install_skill_file derives its relative
 * path from skill_file_path with an empty base, so the two always name the same place.
 */
#include "artifacts/skill.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/fs.hpp"

namespace ombrix::artifacts {
namespace {

// Kept here with line feeds so it reads like the file it becomes; skill_md_text() gives every line
// the CR LF end that the installed file always has.
constexpr std::string_view skill_source = R"skill(---
name: ombrix
description: Answers questions about the structure of a C# codebase (types, methods, references, dependencies) without reading source files. Use it to find where a type is declared, what calls it, what a file holds, which classes derive from it or how complex a class is, and for any question about a large .NET solution where opening single .cs files would be costly. Needs `ombrix init` to have been run at the repository root.
---

# ombrix

`ombrix` is a command-line tool that indexes a C# solution into YAML/JSON artifacts under `.ombrix/gen/`, so structural questions get a quick answer without searching or reading `.cs` files.

## When to reach for `ombrix lookup`

Whenever the question is about structure, call `ombrix lookup` before reaching for the `Read` or `Grep` tools.

- **Where is a type declared?** `ombrix lookup Foo` gives its project, namespace, file and line range; a simple name declared in several projects lists every match.
- **What does a type hold?** Its members, the method signatures with their line ranges, its base types and its complexity.
- **Who uses a type?** `referenced_by` names the projects that reference it (project level, not individual call sites).
- **What derives from a type?** `subclasses` lists the full names of the types whose `bases` include it.
- **What does a file hold?** `ombrix lookup --file Customer.cs` matches the path by its ending.
- **Is a type an HTTP endpoint?** Look under its `endpoint` key.

Read the source only when you need the body of the code itself, and even then ask `ombrix lookup` first for the exact file and line range.

## Common commands

```bash
# Once per repository, and again after large changes: walks the solutions and projects, parses the C# files with tree-sitter and writes
# .ombrix/gen/{atlas,classes,metrics,references,endpoints,checks,tips}.yaml
# plus build-deps.json and build-plan.json.
ombrix init

# A type by simple or full name; the atlas folder is found by walking up from the current folder.
ombrix lookup Customer
ombrix lookup Contoso.Billing.Customer

# Several names and files in one call, answered as one YAML document.
ombrix lookup OrderService InvoiceService --file Customer.cs

# Skip re-parsing method signatures (for sources that changed since the last init).
ombrix lookup Foo --no-sig

# Bare method names with line ranges: drops the loc=/cx= counters and the endpoint users:,
# keeps the type-level metrics.
ombrix lookup Foo --min

# The dependency neighbourhood of one project (text, dot, mermaid or json).
ombrix focus . MyProject --up 2 --down 1

# Size and complexity summary of the whole repository.
ombrix metrics .

# The project-to-project dependency graph.
ombrix graph .

# Binding-redirect check of app.config and web.config files; needs no init.
ombrix check-bindings .
```

## How the artifacts fit together

- `atlas.yaml` — projects, areas, edges, layers.
- `classes.yaml` — declared types per project.
- `metrics.yaml` — members, methods with name and line range, bases, complexity and endpoint data per type.
- `references.yaml` — which projects reference which, with buckets for ambiguous names.
- `endpoints.yaml` — the HTTP endpoints.
- `build-deps.json` and `build-plan.json` — what to rebuild after a change (reverse transitive lists) and the parallel build waves.

`ombrix lookup` joins these files for you; they are plain YAML/JSON, so read them directly when you need the raw data.

## Lookup output shape

Each match lists its `methods:` as one-line strings; when all of them lie in one file, the path is written once instead of on every line.

- **Shared file**: a sibling key `methods_file: <path>` is set, and each method line is `Name  L<start>-<end>  loc=N  cx=N`.
- **Mixed files** (partial classes whose methods cross files): no `methods_file`, each line carries its own `path:start-end`.

With `--min` no signatures are read, the trailing `  loc=N  cx=N` goes away and any `endpoint.users:` map is left out, so lines read `Name  L<start>-<end>`: a good fit for cheap overview queries.

## Troubleshooting

- **"no `.ombrix/gen` found"**: run `ombrix init` at the repository root, or pass `--atlas-dir <path>`.
- **Stale results**: run `ombrix init` again; the source-scan cache is incremental, so a rerun is fast.
- **Method signatures look wrong**: the sources changed since `init`; rerun it, or add `--no-sig`.
- **Type not found**: try its full name; otherwise its project may have failed to parse, which the standard-error output of the last `ombrix init` shows.
)skill";

}  // namespace

std::string_view skill_md_text() {
    // A function-local static is built on the first call only, and that first build is thread-safe
    // by the language rules. It lives until the program ends, so every returned view points into
    // the same string and stays valid.
    static const std::string text = [] {
        std::string out;
        // One byte is added per line feed, so the hundred spare bytes let the loop below run
        // without regrowing for a text of up to a hundred lines. A longer text only costs a
        // reallocation.
        out.reserve(skill_source.size() + 100);
        for (char c : skill_source) {
            // A CR goes in before each LF, so "a\nb\n" becomes "a\r\nb\r\n". The final line gets
            // its CR LF too, because the raw source ends with a line feed.
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }();
    return text;
}

std::filesystem::path skill_file_path(const std::filesystem::path& base) {
    // With an empty base, the result is the relative ".claude/skills/ombrix/SKILL.md". Appending
    // to an empty path adds no separator, and install_skill_file depends on that.
    return base / ".claude" / "skills" / "ombrix" / "SKILL.md";
}

Result<std::filesystem::path> skill_base_folder(bool project) {
    if (project) {
        std::error_code ec;
        // The error_code overload turns a failure, such as a current folder that no longer exists,
        // into a returned error instead of an exception.
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) return os_error(ec.value()).context("getting current directory");
        return cwd;
    }
    // An empty HOME would put the skill under the current folder while the user asked for the
    // user-wide place; it is refused like an unset one.
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return Error("HOME not set; cannot locate ~/.claude");
    // HOME is taken as given: it is not normalised and not checked to exist. install_skill_file
    // creates whatever folders are missing below it.
    return std::filesystem::path(home);
}

Result<std::filesystem::path> install_skill_file(const std::filesystem::path& base, bool follow_links) {
    // skill_file_path({}) gives ".claude/skills/ombrix/SKILL.md". Its parent
    // ".claude/skills/ombrix" is the folder to open, and "SKILL.md" is the name written inside it.
    const std::filesystem::path relative_file = skill_file_path({});
    const std::filesystem::path relative = relative_file.parent_path();
    // With follow_links, the joined path is opened as one path. Without it, open_folder_below
    // walks the relative part step by step under base, so a link inside the tree is refused
    // instead of followed.
    OMBRIX_TRY_BIND(auto folder,
                    follow_links ? fs::open_folder(base / relative) : fs::open_folder_below(base, relative));
    const std::string name = relative_file.filename().string();
    // The full path is built from the opened folder, for the error message and for the caller, who
    // can print where the skill landed.
    const std::filesystem::path file = folder.path() / name;
    // The write goes through the opened folder handle and replaces any existing SKILL.md as a
    // whole. The error context names the file, not the folder.
    OMBRIX_TRY(fs::write_file_atomic(folder, name, skill_md_text()).context(fmt::format("writing {}", file.string())));
    return file;
}

}  // namespace ombrix::artifacts

/*
 * Holds the fixed texts that describe the artifact set, and maps each ArtifactDocument to its file
 * stem and YAML header. In atlas_run, write_set asks for a stem for every document it writes, and
 * a header too in YAML runs only; it writes AGENTS.md last, from agents_md_text. agents_md_text
 * walks kAgentsLines by position, so that array and the enumerators of ArtifactDocument must keep
 * the same order and count.
 */
#include "artifacts/headers.hpp"

#include <iterator>

namespace ombrix::artifacts {

namespace {

// Agents and people read these headers instead of a schema: each names its file and explains the
// keys and the compact notations of its document; a key list keeps one description column.
constexpr std::string_view kAtlasHeader =
    "# atlas.yaml — structural snapshot of this codebase.\n"
    "#\n"
    "# Top-level keys:\n"
    "#   root                 repo root (absolute).\n"
    "#   composition_roots    entry-point projects (depended on by none).\n"
    "#   areas                top-level project groupings (first-path-segment).\n"
    "#   projects             one entry per csproj; includes id, path, area,\n"
    "#                        target_frameworks, project_refs (ids), external\n"
    "#                        refs, fan_in/out, layer (depth in ref DAG),\n"
    "#                        in_cycle, and `weight` (aggregate type metrics).\n"
    "#   cycles               lists of project ids forming cycles.\n"
    "#   orphans              projects with neither dependents nor dependencies.\n"
    "#   unresolved           project_refs that point to missing csprojs.\n"
    "#   findings             populated only with --check.\n"
    "#\n"
    "# For AI queries prefer `ombrix lookup` over grepping this file.\n";

// Each header is handed out as a string_view into its constant, so no header text is built at run
// time; write_artifact inserts the view at the front of the body.
constexpr std::string_view kClassesHeader =
    "# classes.yaml — types declared per project, grouped by namespace/kind.\n"
    "#\n"
    "# Shape: projects[].namespaces[<ns>][<kind>] = [local_name, ...].\n"
    "# `kind` is one of: class, interface, struct, record, record_struct,\n"
    "# enum, delegate. `<global>` is the fallback namespace key.\n"
    "# Nested types appear with their dotted local path (e.g. Outer.Inner).\n"
    "#\n"
    "# No metrics or line numbers here — see metrics.yaml for those.\n";

// The f<id> index it describes is a flat position over sorted directories, then sorted basenames,
// so a change to how metrics.yaml orders source_files has to be reflected in this text.
constexpr std::string_view kMetricsHeader =
    "# metrics.yaml — per-type and per-method structural metrics with source\n"
    "# spans, as extracted by the tree-sitter scan.\n"
    "#\n"
    "# Per project:\n"
    "#   totals          aggregate types/loc/members/complexity.\n"
    "#   source_files    mapping of `parent_dir -> [basename, ...]`. Flat index\n"
    "#                   order is (sorted dir, then sorted basename); that index\n"
    "#                   is what `f<id>` below refers to.\n"
    "#   namespaces      <ns> -> <kind> -> <local_name> -> TypeMetrics.\n"
    "#\n"
    "# Compact string encodings (parse them back via `ombrix lookup`):\n"
    "#   spans:    f<file_id>:<line_start>-<line_end>           (one per partial)\n"
    "#   methods:  <name> L<line_start>-<line_end> loc=<N> cx=<N> [f=<id>] [A,B,..]\n"
    "#             Trailing `f=<id>` only appears on methods of partial classes\n"
    "#             whose file differs from the type's primary (first) span. The\n"
    "#             `[A,B,..]` slot carries method attributes when present\n"
    "#             (e.g. `[HttpGet, Route('{id}')]`).\n"
    "#\n"
    "# `bases:` is the simple names from the type's base list (class + ifaces).\n"
    "# `attributes:` is the list of attributes applied to the type, with the\n"
    "# `Attribute` suffix stripped and arguments rendered as `Name(args)` (C#\n"
    "# `\"` becomes `'`, so each entry stays a plain YAML scalar).\n";

// Goes before checks.yaml, which write_set writes only in runs with check; the keys named here
// describe what render_checks emits, each left out when its bucket is empty.
constexpr std::string_view kChecksHeader =
    "# checks.yaml — findings from `atlas --check`, bucketed by kind.\n"
    "#\n"
    "# Top-level keys (each omitted when empty):\n"
    "#   cycles                   [[project, ...], ...]  project-ref cycles.\n"
    "#   orphan_projects          [project, ...]         no dependents, no deps.\n"
    "#   unresolved_project_refs  [{project, target}]    dangling csproj refs.\n"
    "#   version_conflicts        [{package, versions: [[project, version]]}]\n"
    "#   unused_package_refs      {project: [package, ...]}   declared but unseen\n"
    "#                                                        in source `using`s.\n"
    "#   undeclared_usages        {project: [namespace, ...]} used in source but\n"
    "#                                                        no declared source.\n"
    "#   forbidden_area_edges     [{from_project, from_area, to_project, to_area,\n"
    "#                              reason}]  project-ref violating `spec/rules.yaml`.\n";

// Goes before references.yaml, which is written only when the run asks for references, so this
// header appears only in those runs.
constexpr std::string_view kReferencesHeader =
    "# references.yaml — cross-project type references.\n"
    "#\n"
    "# For each project, the simple type names it uses in type-position syntax\n"
    "# are sorted into three buckets:\n"
    "#   resolved_cross_project  {declaring_project: [name, ...]}\n"
    "#                           exactly one other project declares the name and\n"
    "#                           it is visible via a `using` or own namespaces.\n"
    "#   ambiguous               {name: [project, ...]}\n"
    "#                           two or more projects declare the name.\n"
    "#   external                [name, ...]\n"
    "#                           no project of the load declares the name.\n"
    "#\n"
    "# No per-class detail: the scan works per project.\n";

// Tips are written in every output-folder run, with or without check, so this header is always
// part of the YAML set.
constexpr std::string_view kTipsHeader =
    "# tips.yaml — structural suggestions. Non-authoritative; consumed by humans\n"
    "# reviewing architecture, never automated gates.\n"
    "#\n"
    "# Buckets (each omitted when empty):\n"
    "#   merge_candidates    [{project, into, reason, confidence, loc}]\n"
    "#                       projects that look absorbable into their sole consumer.\n"
    "#   cluster_candidates  [{projects, consumed_by, total_loc, confidence}]\n"
    "#                       groups of projects sharing exactly the same consumer\n"
    "#                       set: likely one logical unit split too finely.\n"
    "#\n"
    "# `confidence` is one of: high, medium, low.\n";

// The endpoint kinds listed here are the values a reader will meet in endpoints.yaml; the header
// is plain comment text and is not checked against the detector.
constexpr std::string_view kEndpointsHeader =
    "# endpoints.yaml — types that expose or consume a remote interface,\n"
    "# derived from per-type attributes and base types in metrics.yaml.\n"
    "#\n"
    "# Per project entry:\n"
    "#   endpoints[]  one Endpoint per detected remote-interface type.\n"
    "#\n"
    "# Endpoint shape:\n"
    "#   kind       wcf-contract | wcf-client | webapi-controller | signalr-hub\n"
    "#              | remoting\n"
    "#   type       fully-qualified type name\n"
    "#   route      type-level Route prefix (Web API only)\n"
    "#   methods    [Submit, Cancel]                          (WCF / SignalR)\n"
    "#              [{name, verb, route?}, ...]               (Web API)\n"
    "#   users      { project: [type-local-name, ...], ... }  consumers that\n"
    "#              mention this endpoint anywhere in their bodies.\n"
    "#\n"
    "# Projects with no detected endpoints are omitted entirely. gRPC services\n"
    "# are not detected: the `*Base` heuristic is too noisy without the .proto\n"
    "# inputs.\n";

// Markdown, not a YAML comment: write_artifact writes AGENTS.md with an empty header in both YAML
// and JSON runs, so this head is the same whatever the extension.
constexpr std::string_view kAgentsHead =
    "# AGENTS.md — `.ombrix/gen/`\n"
    "\n"
    "Generated by `ombrix init` / `ombrix atlas --output-dir`: a structural\n"
    "snapshot of this repository for agents to query instead of reading\n"
    "sources. Regenerated on every run and ignored by git; never hand-edit.\n"
    "\n"
    "Prefer `ombrix lookup <TypeName>` (or `ombrix lookup --file <path>`) over\n"
    "reading these files directly: lookup resolves a type or file to its\n"
    "declaring project, namespace, metrics and cross-project callers in one go.\n"
    "Each file below also carries its own header comment describing its shape.\n"
    "\n"
    "Files:\n";

// Appended after the per-document lines with no extension slot, since write_set always writes
// these two files as JSON, whatever format the run uses.
constexpr std::string_view kAgentsTail =
    "- `build-deps.json` — always JSON; project build-dependency edges for build tooling.\n"
    "- `build-plan.json` — always JSON; suggested build order for build tooling.\n";

// One line per document of the set, "{}" standing for the extension.
constexpr std::string_view kAgentsLines[] = {
    "- `atlas.{}` — structural snapshot: areas, projects, refs, cycles, layers.\n",
    "- `classes.{}` — types declared per project, grouped by namespace/kind.\n",
    "- `metrics.{}` — per-type/per-method structural metrics with source spans.\n",
    "- `checks.{}` — findings from `atlas --check` (cycles, unresolved refs, version conflicts, ...).\n",
    "- `references.{}` — cross-project type references (resolved/ambiguous/external).\n",
    "- `tips.{}` — non-authoritative structural suggestions (merge/cluster candidates).\n",
    "- `endpoints.{}` — types exposing/consuming a remote interface (WCF/Web API/SignalR).\n",
};

}  // namespace

// Gives the stem that write_set joins with "yaml" or "json"; these names must stay equal to the
// file names in kAgentsLines and in the first line of each header.
std::string_view artifact_stem(ArtifactDocument document) {
    switch (document) {
        case ArtifactDocument::atlas: return "atlas";
        case ArtifactDocument::classes: return "classes";
        case ArtifactDocument::metrics: return "metrics";
        case ArtifactDocument::checks: return "checks";
        case ArtifactDocument::references: return "references";
        case ArtifactDocument::tips: return "tips";
        case ArtifactDocument::endpoints: return "endpoints";
    }
    // Reached only for a value outside the seven enumerators, such as a cast integer; an empty
    // stem would make write_set name the file ".yaml" or ".json".
    return "";
}

// Every enumerator has its own header; write_set passes an empty view instead of calling this in
// JSON runs, so JSON files begin directly with their body.
std::string_view artifact_header(ArtifactDocument document) {
    switch (document) {
        case ArtifactDocument::atlas: return kAtlasHeader;
        case ArtifactDocument::classes: return kClassesHeader;
        case ArtifactDocument::metrics: return kMetricsHeader;
        case ArtifactDocument::checks: return kChecksHeader;
        case ArtifactDocument::references: return kReferencesHeader;
        case ArtifactDocument::tips: return kTipsHeader;
        case ArtifactDocument::endpoints: return kEndpointsHeader;
    }
    // An empty view for an out-of-range value, so write_artifact would insert nothing before the
    // body.
    return "";
}

std::string agents_md_text(std::string_view extension, bool checks, bool references) {
    std::string text(kAgentsHead);
    // The index doubles as the enumerator: position 3 is checks and 4 is references, so reordering
    // either the array or the enum would pair a line with the wrong flag or file.
    for (size_t i = 0; i < std::size(kAgentsLines); ++i) {
        const auto document = static_cast<ArtifactDocument>(i);
        if (document == ArtifactDocument::checks && !checks) continue;
        if (document == ArtifactDocument::references && !references) continue;
        const std::string_view line = kAgentsLines[i];
        // Each line holds one "{}". For "- `atlas.{}` — …" with extension "yaml", slot is the
        // index of "{"; the text before it and the text from slot + 2 are kept, giving "-
        // `atlas.yaml` — …". Only the first "{}" is replaced.
        const size_t slot = line.find("{}");
        text.append(line.substr(0, slot)).append(extension).append(line.substr(slot + 2));
    }
    // The tail always comes last. With checks and references both off, the list reads atlas,
    // classes, metrics, tips and endpoints, then build-deps.json and build-plan.json.
    text.append(kAgentsTail);
    return text;
}

}  // namespace ombrix::artifacts

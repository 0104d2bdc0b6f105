#include "artifacts/atlas_run.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "artifacts/headers.hpp"
#include "atlas/atlas.hpp"
#include "atlas/atlas_document.hpp"
#include "atlas/tips.hpp"
#include "core/fs.hpp"
#include "core/terminal_text.hpp"
#include "core/paths.hpp"
#include "documents/build_docs.hpp"
#include "documents/checks_document.hpp"
#include "documents/classes.hpp"
#include "documents/endpoints_document.hpp"
#include "documents/metrics.hpp"
#include "documents/references_document.hpp"
#include "documents/tips.hpp"
#include "endpoints/endpoints.hpp"
#include "graph/build_plan.hpp"
#include "model/path_compare.hpp"
#include "model/path_identity.hpp"
#include "references/references.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"

namespace ombrix::artifacts {

namespace {

using Projects = std::vector<model::Project>;

// The atlas of the run; `check` asks for its findings.
atlas::Atlas atlas_of(const Projects& projects, const paths::InputPath& root, bool check) {
    return atlas::build_atlas(projects, root, check);
}

Status print_document(const AtlasRequest& request, Projects& projects, const paths::InputPath& root) {
    // The bare atlas needs no weights, so only checks and references pay for a source scan.
    if (request.check || request.references) OMBRIX_TRY(source_scan::scan_projects(projects, root));
    Result<std::string> text = request.references
        ? documents::render_references(references::resolve_references(projects, root), request.yaml, request.compact)
        : atlas::render_atlas(atlas_of(projects, root, request.check), request.yaml, request.compact);
    if (!text) return std::move(text).error();
    return fs::write_stdout(*text);
}

// The area that the atlas gives each project, found again from a project path as discovered. The
// atlas keeps one project per path key, so a second path with the same key takes that one's area.
endpoints::AreaOf areas_of(const atlas::Atlas& atlas, const Projects& projects) {
    std::unordered_map<std::string, const std::string*> by_path;
    for (const auto& p : atlas.projects) by_path.emplace(p.path.native(), &p.area);
    auto by_id = std::make_shared<std::unordered_map<uint64_t, std::string>>();
    for (const auto& p : projects) {
        auto it = by_path.find(model::root_relative(p.path, atlas.root).native());
        if (it != by_path.end()) by_id->emplace(model::path_key(p.path), *it->second);
    }
    return [by_id](const std::filesystem::path& project_path) {
        auto it = by_id->find(model::path_key(project_path));
        return it == by_id->end() ? std::string() : it->second;
    };
}

struct ArtifactSet {
    documents::ClassesReport classes;
    documents::MetricsReport metrics;
    std::optional<references::ReferencesReport> references;
    atlas::Atlas atlas;
    endpoints::EndpointsReport endpoints;
    graph::BuildDeps build_deps;
    graph::BuildPlan build_plan;
};

// Every document, before the first file is written. The atlas comes before the endpoints, which
// take each project's area from it; its spec warnings still precede every "wrote" line.
ArtifactSet build_set(const AtlasRequest& request, const Projects& projects, const paths::InputPath& root) {
    ArtifactSet set;
    set.classes = documents::build_classes_artifact(projects, root);
    set.metrics = documents::build_metrics_artifact(projects, root);
    if (request.references) set.references = references::resolve_references(projects, root);
    set.atlas = atlas_of(projects, root, request.check);
    set.endpoints = endpoints::detect_endpoints(projects, root, areas_of(set.atlas, projects));
    set.build_deps = graph::build_deps(projects, model::document_root(root));
    set.build_plan = graph::build_plan(projects);
    return set;
}

Status write_set(const AtlasRequest& request, const ArtifactSet& set, const fs::Folder& folder) {
    const std::string extension = request.yaml ? "yaml" : "json";
    auto write_document = [&](ArtifactDocument document, Result<std::string> text) -> Status {
        if (!text) return std::move(text).error();
        const std::string name = fmt::format("{}.{}", artifact_stem(document), extension);
        return write_artifact(folder, name, request.yaml ? artifact_header(document) : std::string_view(), std::move(*text));
    };
    const bool yaml = request.yaml;
    const bool compact = request.compact;

    OMBRIX_TRY(write_document(ArtifactDocument::atlas, atlas::render_atlas(set.atlas, yaml, compact)));
    OMBRIX_TRY(write_document(ArtifactDocument::classes, documents::render_classes(set.classes, yaml, compact)));
    OMBRIX_TRY(write_document(ArtifactDocument::metrics, documents::render_metrics(set.metrics, yaml, compact)));
    if (request.check) {
        OMBRIX_TRY(write_document(ArtifactDocument::checks, documents::render_checks(set.atlas.findings, yaml, compact)));
    }
    if (set.references) {
        OMBRIX_TRY(write_document(ArtifactDocument::references,
                                  documents::render_references(*set.references, yaml, compact)));
    }
    OMBRIX_TRY(write_document(ArtifactDocument::tips, documents::render_tips(atlas::compute_tips(set.atlas), yaml, compact)));
    OMBRIX_TRY(write_document(ArtifactDocument::endpoints, documents::render_endpoints(set.endpoints, yaml, compact)));

    OMBRIX_TRY_BIND(auto deps, compact ? documents::render_build_deps_compact(set.build_deps)
                                       : documents::render_build_deps(set.build_deps));
    OMBRIX_TRY(write_artifact(folder, "build-deps.json", {}, std::move(deps)));
    std::string plan =
        compact ? documents::render_build_plan_compact(set.build_plan) : documents::render_build_plan(set.build_plan);
    OMBRIX_TRY(write_artifact(folder, "build-plan.json", {}, std::move(plan)));
    return write_artifact(folder, "AGENTS.md", {}, agents_md_text(extension, request.check, set.references.has_value()));
}

// Both entry points: `output` is the folder the caller opened, or none to open request.output_dir
// here (after the scan, so that a failed discovery or scan creates nothing).
Status run(const AtlasRequest& request, const fs::Folder* output) {
    const paths::InputPath root = paths::classify_input_path(request.path);
    OMBRIX_TRY_BIND(auto projects, sln::discover_projects(root));
    if (output == nullptr && !request.output_dir) return print_document(request, projects, root);

    OMBRIX_TRY(source_scan::scan_projects(projects, root));
    fs::Folder opened;
    if (output == nullptr) {
        // The user named this folder: links on its way are followed.
        OMBRIX_TRY_BIND(auto folder, fs::open_folder(*request.output_dir));
        opened = std::move(folder);
        output = &opened;
    }
    const ArtifactSet set = build_set(request, projects, root);
    return write_set(request, set, *output);
}

}  // namespace

Status write_artifact(const fs::Folder& folder, const std::string& name, std::string_view header, std::string body) {
    // In place: the body of a large document usually has room to spare, so no second copy is made.
    body.insert(0, header);
    const std::filesystem::path path = folder.path() / name;
    OMBRIX_TRY(fs::write_file_atomic(folder, name, body).context(fmt::format("writing {}", path.string())));
    fmt::print(stderr, "wrote {}\n", text::terminal_safe(path.string()));
    return {};
}

Status run_atlas(const AtlasRequest& request) { return run(request, nullptr); }

Status run_atlas(const AtlasRequest& request, const fs::Folder& output) { return run(request, &output); }

}  // namespace ombrix::artifacts

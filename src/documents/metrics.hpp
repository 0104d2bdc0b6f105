#pragma once
// The metrics document: every project's totals, source files and per-type metrics by namespace
// and kind.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/paths.hpp"
#include "model/project.hpp"
#include "model/totals.hpp"

namespace ombrix::documents {

using LocalTypeMetrics = std::map<std::string, model::TypeMetrics>;

struct ProjectMetrics {
    std::string name;
    std::filesystem::path path;  // relative to the document root when it lies under it
    model::Totals totals;
    // The project's source files, each relative to the document root when it lies under it, in the
    // order in which a reader numbers the written "source_files": folder keys in byte order, the
    // files of one folder in scan order. The file ids of spans and methods count places in it.
    std::vector<std::filesystem::path> source_files;
    // Namespace -> kind (kind order) -> local name -> a copy of the type's metrics. Only namespaces
    // that hold a type; "<global>" for types outside every declared namespace.
    std::map<std::string, std::map<model::TypeKind, LocalTypeMetrics>> namespaces;
    bool operator==(const ProjectMetrics&) const = default;
};

struct MetricsReport {
    std::vector<ProjectMetrics> projects;  // one per project, by name
};

// One record per project, by name (byte by byte, stable). Each type record is filed under
// the last kind (in kind order) that declares its full name, class when none does, and under its
// namespace as build_classes_artifact files it. The source files are put in the written order
// (source_folder_key in byte order, stable) and every span and method file id is renumbered to
// match, so that a reader of the written document finds file id N at place N. Never fails.
MetricsReport build_metrics_artifact(const std::vector<model::Project>& projects, const paths::InputPath& root);

// The key under which "source_files" lists a file: its parent folder's text ("." when it has none),
// with invalid UTF-8 replaced by U+FFFD. Never fails.
std::string source_folder_key(const std::filesystem::path& file);
// The name under which "source_files" lists a file: its last component's text, invalid UTF-8
// replaced by U+FFFD (empty when there is none).
std::string source_file_name(const std::filesystem::path& file);

// The metrics document as YAML (`yaml`, whatever `compact` says), compact JSON (`compact`) or
// pretty JSON. Fails with "path contains invalid UTF-8 characters" on a project path that is not
// UTF-8.
Result<std::string> render_metrics(const MetricsReport& report, bool yaml, bool compact);

}  // namespace ombrix::documents

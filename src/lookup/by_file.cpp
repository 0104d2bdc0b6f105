#include "lookup/by_file.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/sort.hpp"
#include "lookup/artifact_readers.hpp"

namespace ombrix::lookup {

namespace stdfs = std::filesystem;

namespace {

std::string with_forward_slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The matches of one project entry, by ascending file id.
void match_project(const yaml::Node& project, std::string_view query, std::vector<FileMatch>& out) {
    const std::vector<std::string> files = read_source_file_list(project);
    std::map<std::uint32_t, std::vector<std::string>> types_by_id;
    for (size_t id = 0; id < files.size(); ++id) {
        if (ends_with(with_forward_slashes(files[id]), query)) types_by_id[static_cast<std::uint32_t>(id)];
    }
    // A project entry without namespaces lists no file.
    const yaml::Node* namespaces = project.find("namespaces");
    if (types_by_id.empty() || namespaces == nullptr || !namespaces->is_mapping()) return;
    for_each_metrics_type(project, [&](std::string_view ns, const yaml::Entry& type) {
        std::optional<std::string> full;
        for (const SpanTriple& span : read_span_list(type.value)) {
            auto it = types_by_id.find(span.file);
            if (it == types_by_id.end()) continue;
            if (!full) full = full_type_name(ns, type.key.text);
            it->second.push_back(fmt::format("{} L{}-{}", *full, span.line_start, span.line_end));
        }
    });
    const std::string name = string_value(project, "name");
    const std::string path = string_value(project, "path");
    for (auto& [id, types] : types_by_id) {
        sort_unique(types);
        out.push_back(FileMatch{files[id], name, path, std::move(types)});
    }
}

}  // namespace

Result<FileQueryResult> lookup_by_file(const stdfs::path& atlas_dir, const stdfs::path& query) {
    auto metrics = read_artifact_yaml(atlas_dir, "metrics.yaml");
    if (!metrics) return std::move(metrics).error();
    auto classes = read_artifact_yaml(atlas_dir, "classes.yaml");
    if (!classes) return std::move(classes).error();
    if (!*metrics && !*classes) return no_artifacts_error(atlas_dir);
    const yaml::Node& document = *metrics ? **metrics : **classes;

    FileQueryResult result;
    result.query = query;
    const std::string normalized = with_forward_slashes(json::path_text_lossy(query));
    for (const yaml::Node* project : artifact_projects(document)) match_project(*project, normalized, result.matches);
    return result;
}

}  // namespace ombrix::lookup

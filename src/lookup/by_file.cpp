#include "lookup/by_file.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/paths.hpp"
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

// What a query matches: the end of a path, or one whole path relative to the source root.
struct FileQuery {
    std::string text;
    bool whole_path = false;

    bool matches(std::string_view file) const { return whole_path ? file == text : ends_with(file, text); }
};

// The matches of one project entry, by ascending file id.
void match_project(const yaml::Node& project, const FileQuery& query, std::vector<FileMatch>& out) {
    const std::vector<std::string> files = read_source_file_list(project);
    std::map<std::uint32_t, std::vector<std::string>> types_by_id;
    for (size_t id = 0; id < files.size(); ++id) {
        if (query.matches(with_forward_slashes(files[id]))) types_by_id[static_cast<std::uint32_t>(id)];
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

bool starts_from_working_folder(std::string_view normalized) {
    return normalized.starts_with('/') || normalized.starts_with("./") || normalized.starts_with("../");
}

// The query as matched. A path from the working folder that lies under the source root becomes
// that one path relative to the root; anything else, a path outside the root included, is a suffix.
FileQuery file_query(const stdfs::path& query, const stdfs::path& atlas_dir, const stdfs::path& working_dir) {
    FileQuery q{with_forward_slashes(json::path_text_lossy(query)), false};
    if (!starts_from_working_folder(q.text)) return q;
    const std::string root = paths::clean_path_lexically(working_dir / source_root(atlas_dir)).native();
    const std::string resolved = paths::clean_path_lexically(working_dir / q.text).native();
    // Both are clean: no "." or "..", no doubled or trailing '/', so a text prefix ending at a '/'
    // is a prefix of whole components.
    const size_t start = root == "/" ? 1 : root.size() + 1;
    if (resolved.size() > start && resolved.starts_with(root) && resolved[start - 1] == '/') {
        q.text = json::path_text_lossy(stdfs::path(resolved.substr(start)));
        q.whole_path = true;
    }
    return q;
}

}  // namespace

bool names_file_from_working_folder(const stdfs::path& query) {
    return starts_from_working_folder(with_forward_slashes(json::path_text_lossy(query)));
}

Result<FileQueryResult> lookup_by_file(ArtifactSet& artifacts, const stdfs::path& query, const stdfs::path& working_dir) {
    OMBRIX_TRY_BIND(auto metrics, artifacts.document("metrics.yaml"));
    OMBRIX_TRY_BIND(auto classes, artifacts.document("classes.yaml"));
    if (metrics == nullptr && classes == nullptr) return no_artifacts_error(artifacts.dir());
    const yaml::Node& document = metrics != nullptr ? *metrics : *classes;

    FileQueryResult result;
    result.query = query;
    const FileQuery matched = file_query(query, artifacts.dir(), working_dir);
    for (const yaml::Node* project : artifact_projects(document)) match_project(*project, matched, result.matches);
    return result;
}

}  // namespace ombrix::lookup

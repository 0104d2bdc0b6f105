#pragma once
// The shape the per-project documents share: {"projects": [{"name", "path", ...}, ...]}, one record
// per project in name order.

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/document.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/paths.hpp"
#include "model/path_identity.hpp"
#include "model/project.hpp"

namespace ombrix::documents {

// One record per project, `make(project, document_root)` with model::document_root(root), stably
// sorted by name, byte by byte.
template <typename Record, typename Make>
std::vector<Record> project_records(const std::vector<model::Project>& projects, const paths::InputPath& root,
                                    Make make) {
    const std::filesystem::path document_root = model::document_root(root);
    std::vector<Record> records;
    records.reserve(projects.size());
    for (const auto& p : projects) records.push_back(make(p, document_root));
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.name < b.name; });
    return records;
}

// A root object whose "projects" holds one object per record in order: its "name", its "path"
// (invalid_path_error() when that is not valid UTF-8), then what `fill(record, object)` adds.
template <typename Record, typename Fill>
Result<json::Tree> projects_document(const std::vector<Record>& records, Fill fill) {
    json::Tree projects = json::Tree::array();
    for (const Record& r : records) {
        json::Tree o = json::Tree::object();
        o["name"] = r.name;
        OMBRIX_TRY_BIND(auto path, json::path_value(r.path));
        o["path"] = std::move(path);
        fill(r, o);
        projects.push_back(std::move(o));
    }
    json::Tree root = json::Tree::object();
    root["projects"] = std::move(projects);
    return root;
}

// The text of projects_document: YAML when `yaml` is set, else one-line JSON when `compact` is set,
// else pretty JSON.
template <typename Record, typename Fill>
Result<std::string> render_projects_document(const std::vector<Record>& records, Fill fill, bool yaml, bool compact) {
    OMBRIX_TRY_BIND(auto tree, projects_document(records, std::move(fill)));
    return document::render(tree, yaml, compact);
}

}  // namespace ombrix::documents

#pragma once
// The shape the per-project documents share: {"projects": [{"name", "path", ...}, ...]}.

#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace ombrix::documents {

// A root object whose "projects" holds one object per record in order: its "name", its "path"
// (invalid_path_error() when that is not valid UTF-8), then what `fill(record, object)` adds.
template <typename Record, typename Fill>
Result<json::Tree> projects_document(const std::vector<Record>& records, Fill fill) {
    json::Tree projects = json::Tree::array();
    for (const Record& r : records) {
        json::Tree o = json::Tree::object();
        o["name"] = r.name;
        auto path = json::path_value(r.path);
        if (!path) return std::move(path).error();
        o["path"] = std::move(*path);
        fill(r, o);
        projects.push_back(std::move(o));
    }
    json::Tree root = json::Tree::object();
    root["projects"] = std::move(projects);
    return root;
}

}  // namespace ombrix::documents

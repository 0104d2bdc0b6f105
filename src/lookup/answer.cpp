/*
 * Turns a lookup answer into JSON text and finds the generated-data directory from a starting
 * point. render_answer builds a tree with optional "types" and "files" sections, each filled by a
 * per-result helper. Empty lists and unset optional values are left out rather than written as
 * empty arrays or nulls. A file query path that json::path_text rejects aborts the whole answer.
 * find_atlas_dir climbs from a directory through its parents looking for .ombrix/gen.
 */
#include "lookup/answer.hpp"

#include <system_error>
#include <utility>

#include "core/document.hpp"
#include "core/json.hpp"

namespace ombrix::lookup {

namespace {

using Json = json::Tree;
namespace stdfs = std::filesystem;

// fqn, kind, project, project_path and namespace always appear; every other key only when set or
// non-empty, so readers must test for its presence.
Json type_match_tree(const TypeMatch& m) {
    Json o = Json::object();
    o["fqn"] = m.fqn;
    o["kind"] = m.kind;
    o["project"] = m.project;
    o["project_path"] = m.project_path;
    o["namespace"] = m.namespace_;
    if (!m.at.empty()) o["at"] = json::text_array(m.at);
    if (m.loc) o["loc"] = *m.loc;
    if (m.members) o["members"] = *m.members;
    if (m.complexity) o["complexity"] = *m.complexity;
    if (!m.bases.empty()) o["bases"] = json::text_array(m.bases);
    if (m.methods_file) o["methods_file"] = *m.methods_file;
    if (!m.methods.empty()) o["methods"] = json::text_array(m.methods);
    if (!m.referenced_by.empty()) o["referenced_by"] = json::text_array(m.referenced_by);
    if (m.endpoint) o["endpoint"] = *m.endpoint;
    return o;
}

Json type_result_tree(const TypeQueryResult& r) {
    Json o = Json::object();
    o["query"] = r.query;
    if (!r.matches.empty()) {
        Json matches = Json::array();
        for (const auto& m : r.matches) matches.push_back(type_match_tree(m));
        o["matches"] = std::move(matches);
    }
    if (!r.ambiguous_in.empty()) o["ambiguous_in"] = json::text_array(r.ambiguous_in);
    if (!r.subclasses.empty()) {
        Json by_project = Json::object();
        for (const auto& [project, names] : r.subclasses) by_project[project] = json::text_array(names);
        o["subclasses"] = std::move(by_project);
    }
    return o;
}

// Only the query is a path needing path_text, the one step here that can fail; the match fields
// are assigned directly.
Result<Json> file_result_tree(const FileQueryResult& r) {
    Json o = Json::object();
    OMBRIX_TRY_BIND(auto query, json::path_text(r.query));
    o["query"] = std::move(query);
    if (!r.matches.empty()) {
        Json matches = Json::array();
        for (const auto& m : r.matches) {
            Json f = Json::object();
            f["file"] = m.file;
            f["project"] = m.project;
            f["project_path"] = m.project_path;
            if (!m.types.empty()) f["types"] = json::text_array(m.types);
            matches.push_back(std::move(f));
        }
        o["matches"] = std::move(matches);
    }
    return o;
}

}  // namespace

Result<std::string> render_answer(const LookupAnswer& answer) {
    Json root = Json::object();
    if (!answer.types.empty()) {
        Json types = Json::array();
        for (const auto& r : answer.types) types.push_back(type_result_tree(r));
        root["types"] = std::move(types);
    }
    if (!answer.files.empty()) {
        Json files = Json::array();
        for (const auto& r : answer.files) {
            // The first file result that fails aborts the answer, so no partial text is returned.
            OMBRIX_TRY_BIND(auto tree, file_result_tree(r));
            files.push_back(std::move(tree));
        }
        root["files"] = std::move(files);
    }
    return document::render(root, true, false);
}

std::optional<stdfs::path> find_atlas_dir(const stdfs::path& start) {
    stdfs::path dir = start;
    for (;;) {
        stdfs::path candidate = dir / ".ombrix" / "gen";
        std::error_code ec;
        // An error from is_directory is treated like an absent directory, and the search moves on
        // to the parent.
        if (stdfs::is_directory(candidate, ec)) return candidate;
        stdfs::path parent = dir.parent_path();
        // Stops at a root, whose parent is itself, or when a relative path runs out: from "a/b" it
        // tries a/b/.ombrix/gen, then a/.ombrix/gen, then stops because the parent of "a" is
        // empty.
        if (parent.empty() || parent == dir) return std::nullopt;
        dir = std::move(parent);
    }
}

}  // namespace ombrix::lookup

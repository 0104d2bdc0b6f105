/*
 * Writes the references report as a projects document, adding each project's cross-project,
 * ambiguous and external references only when they hold something.
 */
#include "documents/references_document.hpp"

#include <utility>

#include "core/json.hpp"
#include "documents/project_list.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;

// The map's keys are unique and already sorted, so append_member can add them in that order
// without searching the object.
Json names_map(const std::map<std::string, std::vector<std::string>>& map) {
    Json o = Json::object();
    for (const auto& [key, names] : map) json::append_member(o, key, json::text_array(names));
    return o;
}

}  // namespace

Result<std::string> render_references(const references::ReferencesReport& report, bool yaml, bool compact) {
    return render_projects_document(report.projects, [](const references::ProjectReferences& p, Json& o) {
        if (!p.resolved_cross_project.empty()) o["resolved_cross_project"] = names_map(p.resolved_cross_project);
        if (!p.ambiguous.empty()) o["ambiguous"] = names_map(p.ambiguous);
        if (!p.external.empty()) o["external"] = json::text_array(p.external);
    }, yaml, compact);
}

}  // namespace ombrix::documents

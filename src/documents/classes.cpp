/*
 * Builds the classes report by grouping each project's declared types under namespace and kind,
 * then renders it through the shared project-list document. project_classes does the per-project
 * grouping and is handed to project_records, which makes the records. render_classes only adds the
 * namespaces member to each project object.
 */
#include "documents/classes.hpp"

#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "core/sort.hpp"
#include "documents/namespaces.hpp"
#include "documents/project_list.hpp"
#include "model/path_compare.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;

ProjectClasses project_classes(const model::Project& project, const std::filesystem::path& root) {
    ProjectClasses out;
    out.name = project.name;
    out.path = model::root_relative(project.path, root);

    // Namespaces are tried longest first, so a full name lands under the most specific namespace
    // it begins with: A.B.C.T goes to A.B.C rather than A.B.
    const std::vector<std::string_view> longest_first = namespaces_longest_first(project);
    // Declared namespaces that receive no type are not kept, so there is nothing to seed: a
    // namespace enters the map with its first type.
    for (const auto& [kind, names] : project.declared_types) {
        for (const auto& full_name : names) {
            const NamespaceSplit split = split_namespace(full_name, longest_first);
            out.namespaces[std::string(split.ns)][kind].emplace_back(split.local);
        }
    }
    for (auto& [ns, kinds] : out.namespaces) {
        // Sorting and deduplicating after the loop leaves each local name once per namespace and
        // kind, even when a type was listed twice.
        for (auto& [kind, locals] : kinds) sort_unique(locals);
    }
    return out;
}

}  // namespace

ClassesReport build_classes_artifact(const std::vector<model::Project>& projects, const paths::InputPath& root) {
    return ClassesReport{project_records<ProjectClasses>(projects, root, project_classes)};
}

Result<std::string> render_classes(const ClassesReport& report, bool yaml, bool compact) {
    return render_projects_document(
        report.projects,
        [](const ProjectClasses& p, Json& o) {
            // A project with no typed namespace gets no namespaces key rather than an empty
            // mapping.
            if (!p.namespaces.empty()) o["namespaces"] = namespaces_tree(p.namespaces, json::text_array);
        },
        yaml, compact);
}

}  // namespace ombrix::documents

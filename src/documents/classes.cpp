#include "documents/classes.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/document.hpp"
#include "core/json.hpp"
#include "core/sort.hpp"
#include "documents/namespaces.hpp"
#include "documents/project_list.hpp"
#include "model/path_compare.hpp"
#include "model/path_identity.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;

ProjectClasses project_classes(const model::Project& project, const std::filesystem::path& root) {
    ProjectClasses out;
    out.name = project.name;
    out.path = model::root_relative(project.path, root);

    std::vector<std::string_view> longest_first(project.declared_namespaces.begin(), project.declared_namespaces.end());
    sort_namespaces_by_length_desc(longest_first);
    // Declared namespaces that receive no type are not kept, so there is nothing to seed: a
    // namespace enters the map with its first type.
    for (const auto& [kind, names] : project.declared_types) {
        for (const auto& full_name : names) {
            const NamespaceSplit split = split_namespace(full_name, longest_first);
            out.namespaces[std::string(split.ns)][kind].emplace_back(split.local);
        }
    }
    for (auto& [ns, kinds] : out.namespaces) {
        for (auto& [kind, locals] : kinds) sort_unique(locals);
    }
    return out;
}

Result<Json> classes_tree(const ClassesReport& report) {
    return projects_document(report.projects, [](const ProjectClasses& p, Json& o) {
        if (!p.namespaces.empty()) o["namespaces"] = namespaces_tree(p.namespaces, json::text_array);
    });
}

}  // namespace

ClassesReport build_classes_artifact(const std::vector<model::Project>& projects, const paths::InputPath& root) {
    const std::filesystem::path document_root = model::document_root(root);
    ClassesReport report;
    report.projects.reserve(projects.size());
    for (const auto& p : projects) report.projects.push_back(project_classes(p, document_root));
    sort_classes_by_name(report.projects);
    return report;
}

void sort_classes_by_name(std::vector<ProjectClasses>& projects) {
    std::stable_sort(projects.begin(), projects.end(),
                     [](const ProjectClasses& a, const ProjectClasses& b) { return a.name < b.name; });
}

Result<std::string> render_classes(const ClassesReport& report, bool yaml, bool compact) {
    auto tree = classes_tree(report);
    if (!tree) return std::move(tree).error();
    return document::render(*tree, yaml, compact);
}

}  // namespace ombrix::documents

#include "documents/metrics.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "core/json.hpp"
#include "documents/namespaces.hpp"
#include "documents/project_list.hpp"
#include "documents/totals.hpp"
#include "documents/type_metrics.hpp"
#include "model/path_compare.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;
namespace stdfs = std::filesystem;

// The kind a type record is filed under: of the kinds that declare its full name, the last in kind
// order wins.
std::map<std::string_view, model::TypeKind> kind_by_name(const model::Project& project) {
    std::map<std::string_view, model::TypeKind> kinds;
    for (const auto& [kind, names] : project.declared_types) {
        for (const auto& n : names) kinds[n] = kind;
    }
    return kinds;
}

// Puts the source files in the order in which a reader numbers the written "source_files" (folder
// keys in byte order, the scan's order within a folder) and renumbers the file ids of the metrics
// to match. The scan orders folders component by component, which differs from the folder texts'
// byte order when a sibling's name continues with a byte below the separator ("A.B" and "A/Z") or
// when root files (".") sit beside a folder that sorts before ".".
void put_in_written_order(ProjectMetrics& record) {
    const size_t n = record.source_files.size();
    std::vector<std::string> keys;
    keys.reserve(n);
    for (const auto& f : record.source_files) keys.push_back(source_folder_key(f));
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    if (std::is_sorted(order.begin(), order.end())) return;

    std::vector<uint32_t> new_id(n);
    std::vector<stdfs::path> files(n);
    for (uint32_t place = 0; place < n; ++place) {
        new_id[order[place]] = place;
        files[place] = std::move(record.source_files[order[place]]);
    }
    record.source_files = std::move(files);
    // An id beyond the list names no file either way; it is left as the scan gave it.
    auto renumber = [&](uint32_t& id) {
        if (id < n) id = new_id[id];
    };
    for (auto& [ns, kinds] : record.namespaces) {
        for (auto& [kind, types] : kinds) {
            for (auto& [local, metrics] : types) {
                for (auto& span : metrics.spans) renumber(span.file);
                for (auto& method : metrics.methods) {
                    if (method.file) renumber(*method.file);
                }
            }
        }
    }
}

ProjectMetrics project_metrics(const model::Project& project, const stdfs::path& root) {
    ProjectMetrics out;
    out.name = project.name;
    out.path = model::root_relative(project.path, root);
    out.totals = model::sum_totals(project);
    out.source_files.reserve(project.source_files.size());
    for (const auto& f : project.source_files) out.source_files.push_back(model::root_relative(f, root));

    const std::vector<std::string_view> longest_first = namespaces_longest_first(project);
    const auto kinds = kind_by_name(project);
    for (const auto& [full_name, metrics] : project.type_metrics) {
        auto kind = kinds.find(full_name);
        const model::TypeKind k = kind == kinds.end() ? model::TypeKind::class_ : kind->second;
        const NamespaceSplit split = split_namespace(full_name, longest_first);
        out.namespaces[std::string(split.ns)][k].emplace(std::string(split.local), metrics);
    }
    put_in_written_order(out);
    return out;
}

// "source_files": folder key -> file names, keys in byte order, each list in list order.
Json source_files_tree(const std::vector<stdfs::path>& files) {
    std::map<std::string, std::vector<std::string>> by_folder;
    for (const auto& f : files) by_folder[source_folder_key(f)].push_back(source_file_name(f));
    Json o = Json::object();
    for (auto& [folder, names] : by_folder) json::append_member(o, folder, json::text_array(names));
    return o;
}

}  // namespace

MetricsReport build_metrics_artifact(const std::vector<model::Project>& projects, const paths::InputPath& root) {
    return MetricsReport{project_records<ProjectMetrics>(projects, root, project_metrics)};
}

std::string source_folder_key(const stdfs::path& file) {
    const stdfs::path parent = file.parent_path();
    if (parent.empty()) return ".";
    return json::path_text_lossy(parent);
}

std::string source_file_name(const stdfs::path& file) { return json::path_text_lossy(file.filename()); }

Result<std::string> render_metrics(const MetricsReport& report, bool yaml, bool compact) {
    return render_projects_document(
        report.projects,
        [](const ProjectMetrics& p, Json& o) {
            o["totals"] = serialize_totals(p.totals);
            if (!p.source_files.empty()) o["source_files"] = source_files_tree(p.source_files);
            if (!p.namespaces.empty()) {
                o["namespaces"] = namespaces_tree(p.namespaces, [](const LocalTypeMetrics& types) {
                    Json locals;
                    serialize_type_metrics_map(types, locals);
                    return locals;
                });
            }
        },
        yaml, compact);
}

}  // namespace ombrix::documents

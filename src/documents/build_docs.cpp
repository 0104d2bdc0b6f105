/*
 * Turns the build dependency graph and the build plan into JSON text, each in a pretty and a
 * compact form. The two renderers of each document share one tree builder and differ only in the
 * flag passed to json::dump. Only the dependency document converts paths, so only its renderers
 * can fail; the plan holds names and counts alone.
 */
#include "documents/build_docs.hpp"

#include <utility>

#include "core/json.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;

// Names keep their given order; nothing is sorted or deduplicated here.
Json names_json(const std::vector<std::string>& names) {
    Json a = Json::array();
    for (const auto& n : names) a.push_back(n);
    return a;
}

Result<Json> build_deps_json(const graph::BuildDeps& doc) {
    Json projects = Json::object();
    for (const auto& [name, e] : doc.projects) {
        // A path that cannot be converted fails the whole document, and no partial projects object
        // is returned.
        OMBRIX_TRY_BIND(auto path, json::path_text(e.path));
        Json o = Json::object();
        o["path"] = std::move(path);
        o["wave"] = e.wave;
        o["deps"] = names_json(e.deps);
        o["dependents"] = names_json(e.dependents);
        o["rebuild_on_change"] = names_json(e.rebuild_on_change);
        projects[name] = std::move(o);
    }
    Json root = Json::object();
    root["projects"] = std::move(projects);
    return root;
}

// The counts are copied from the plan as they stand, not derived from the waves or critical_path
// lists.
Json build_plan_json(const graph::BuildPlan& plan) {
    Json o = Json::object();
    o["total_projects"] = plan.total_projects;
    o["wave_count"] = plan.wave_count;
    o["critical_path_length"] = plan.critical_path_length;
    o["critical_path"] = names_json(plan.critical_path);
    Json waves = Json::array();
    // Waves become a list of lists: one inner list of project names per wave, in plan order.
    for (const auto& w : plan.waves) waves.push_back(names_json(w));
    o["waves"] = std::move(waves);
    return o;
}

}  // namespace

Result<std::string> render_build_deps(const graph::BuildDeps& doc) {
    OMBRIX_TRY_BIND(auto tree, build_deps_json(doc));
    // The flag selects the layout: false gives the pretty form, true the compact one, as the
    // paired renderers show.
    return json::dump(tree, false);
}

Result<std::string> render_build_deps_compact(const graph::BuildDeps& doc) {
    OMBRIX_TRY_BIND(auto tree, build_deps_json(doc));
    return json::dump(tree, true);
}

std::string render_build_plan(const graph::BuildPlan& plan) { return json::dump(build_plan_json(plan), false); }

std::string render_build_plan_compact(const graph::BuildPlan& plan) { return json::dump(build_plan_json(plan), true); }

}  // namespace ombrix::documents

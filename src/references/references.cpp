/*
 * Catalogs every type declared across the loaded projects by its simple name, then sorts each
 * project's referenced type names into external, resolved to one other project, or ambiguous among
 * several. A declaration counts only when the referencing project can see it through an empty
 * scope, its declared namespaces or its usings. The catalog's keys and scopes are views into the
 * projects' declared_types strings, so it must not outlive those projects or see them change.
 * Project paths are written relative to the document root.
 */
#include "references/references.hpp"

#include <algorithm>
#include <utility>

#include "core/sort.hpp"
#include "model/path_compare.hpp"
#include "model/path_identity.hpp"

namespace ombrix::references {

namespace {

using Catalog = std::map<std::string_view, std::vector<CatalogEntry>>;

// Every declaration of the load by simple name, in project order, then kind order, then list order.
Catalog build_catalog(const std::vector<model::Project>& projects) {
    Catalog catalog;
    for (const auto& p : projects) {
        for (const auto& [kind, names] : p.declared_types) {
            for (const auto& full_name : names) {
                // "Shop.Domain.Order" gives scope "Shop.Domain" and key "Order"; a name without
                // '.' has an empty scope and is visible everywhere.
                const std::string_view full(full_name);
                const size_t dot = full.rfind('.');
                const std::string_view scope = dot == std::string_view::npos ? std::string_view() : full.substr(0, dot);
                const std::string_view simple = dot == std::string_view::npos ? full : full.substr(dot + 1);
                catalog[simple].push_back(CatalogEntry{p.name, scope});
            }
        }
    }
    return catalog;
}

// A using nested anywhere inside `scope`: the usings are sorted, so the first one not below
// "scope." decides.
bool using_inside(std::string_view scope, const std::set<std::string_view>& usings) {
    std::string prefix(scope);
    prefix.push_back('.');
    // Strings starting with "scope." sort together at or after the prefix itself, so lower_bound
    // lands on the first of them if any exists: scope "Shop" with the using "Shop.Domain" gives
    // true, while "ShopX.Core" fails the prefix.
    auto it = usings.lower_bound(prefix);
    return it != usings.end() && it->starts_with(prefix);
}

ProjectReferences classify(const model::Project& p, const Catalog& catalog, const std::filesystem::path& root) {
    ProjectReferences out;
    out.name = p.name;
    out.path = model::root_relative(p.path, root);
    const std::set<std::string_view> declared(p.declared_namespaces.begin(), p.declared_namespaces.end());
    const std::set<std::string_view> usings(p.usings.begin(), p.usings.end());
    for (const auto& name : p.referenced_types) {
        auto it = catalog.find(name);
        // A name that no project declares, or whose declarations are all invisible here, is
        // external.
        if (it == catalog.end()) {
            out.external.push_back(name);
            continue;
        }
        const std::vector<CatalogEntry> visible = visible_declarations(it->second, declared, usings);
        if (visible.empty()) {
            out.external.push_back(name);
            continue;
        }
        // Projects are told apart by name: a project of the same name counts as this one.
        const bool own = std::any_of(visible.begin(), visible.end(),
                                     [&](const CatalogEntry& e) { return e.project == p.name; });
        if (own) continue;
        std::vector<std::string> declaring;
        for (const auto& e : visible) declaring.emplace_back(e.project);
        sort_unique(declaring);
        // declaring holds one project name per visible entry before sort_unique; a single
        // remaining project resolves the reference, and several make it ambiguous under that
        // project list.
        if (declaring.size() == 1) {
            out.resolved_cross_project[declaring.front()].push_back(name);
        } else {
            out.ambiguous[name] = std::move(declaring);
        }
    }
    sort_unique(out.external);
    for (auto& [project, names] : out.resolved_cross_project) sort_unique(names);
    return out;
}

}  // namespace

std::vector<CatalogEntry> visible_declarations(const std::vector<CatalogEntry>& entries,
                                               const std::set<std::string_view>& declared_namespaces,
                                               const std::set<std::string_view>& usings) {
    std::vector<CatalogEntry> visible;
    for (const auto& e : entries) {
        // Declared namespaces and usings must equal the scope exactly; only usings also count when
        // they lie nested inside it.
        if (e.scope.empty() || declared_namespaces.count(e.scope) || usings.count(e.scope) ||
            using_inside(e.scope, usings)) {
            visible.push_back(e);
        }
    }
    return visible;
}

ReferencesReport resolve_references(const std::vector<model::Project>& projects, const paths::InputPath& root) {
    const std::filesystem::path document_root = model::document_root(root);
    const Catalog catalog = build_catalog(projects);
    ReferencesReport report;
    report.projects.reserve(projects.size());
    for (const auto& p : projects) report.projects.push_back(classify(p, catalog, document_root));
    // The stable sort keeps projects of the same name in input order.
    sort_references_by_name(report.projects);
    return report;
}

void sort_references_by_name(std::vector<ProjectReferences>& projects) {
    std::stable_sort(projects.begin(), projects.end(),
                     [](const ProjectReferences& a, const ProjectReferences& b) { return a.name < b.name; });
}

}  // namespace ombrix::references

/*
 * Finds three kinds of problem in a flat list of binding redirects. The inverted check reads each
 * redirect on its own. The inconsistent check groups redirects by assembly key across all files,
 * and the duplicate check groups them by file, then by key. binding_redirect_findings collects the
 * redirects once and joins the three results in that order.
 */
#include "binding_redirects/checks.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "model/path_compare.hpp"

namespace ombrix::binding_redirects {

namespace stdfs = std::filesystem;

namespace {

// std::string and std::optional order byte by byte and put the absent token first.
using AssemblyKey = std::pair<std::string, std::optional<std::string>>;

AssemblyKey key_of(const BindingRedirect& r) { return {r.assembly_name, r.public_key_token}; }

// A range whose top equals this value is taken as covering every version, so a newVersion below it
// is not reported.
constexpr Version4 kEveryVersion{65535, 65535, 65535, 65535};

}  // namespace

std::vector<model::Finding> find_inverted_redirects(const std::vector<BindingRedirect>& redirects) {
    std::vector<model::Finding> out;
    for (const BindingRedirect& r : redirects) {
        const std::optional<Version4> high = parse_version4(split_version_range(r.old_version).high);
        const std::optional<Version4> target = parse_version4(r.new_version);
        if (!high || !target || *high == kEveryVersion) continue;
        if (*target < *high) {
            out.emplace_back(model::InvertedRedirect{r.config_path, r.assembly_name, r.old_version, r.new_version});
        }
    }
    return out;
}

void sort_redirect_pairs(std::vector<std::pair<stdfs::path, std::string>>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        const int by_path = model::compare_path_components(a.first, b.first);
        if (by_path != 0) return by_path < 0;
        return a.second < b.second;
    });
}

std::vector<model::Finding> find_inconsistent_redirects(const std::vector<BindingRedirect>& redirects) {
    std::map<AssemblyKey, std::vector<const BindingRedirect*>> groups;
    // The map keys assemblies across every file, so redirects of one assembly in different configs
    // share a group, kept in list order.
    for (const BindingRedirect& r : redirects) groups[key_of(r)].push_back(&r);

    std::vector<model::Finding> out;
    for (const auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        const std::string& first = members.front()->new_version;
        const bool differ = std::any_of(members.begin(), members.end(),
                                        [&](const BindingRedirect* r) { return r->new_version != first; });
        if (!differ) continue;
        std::vector<std::pair<stdfs::path, std::string>> pairs;
        pairs.reserve(members.size());
        for (const BindingRedirect* r : members) pairs.emplace_back(r->config_path, r->new_version);
        sort_redirect_pairs(pairs);
        // Sorting first puts equal pairs side by side, so unique drops a second redirect to the
        // same version in the same file; the path test uses the same component compare as the
        // sort.
        auto last = std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
            return model::compare_path_components(a.first, b.first) == 0 && a.second == b.second;
        });
        pairs.erase(last, pairs.end());
        out.emplace_back(model::InconsistentRedirect{key.first, std::move(pairs)});
    }
    return out;
}

std::vector<model::Finding> find_duplicate_redirects(const std::vector<BindingRedirect>& redirects) {
    // PathComponentLess decides which config paths share an entry; the inner map keeps assemblies
    // in key order within each file.
    std::map<stdfs::path, std::map<AssemblyKey, std::vector<const BindingRedirect*>>, model::PathComponentLess> files;
    for (const BindingRedirect& r : redirects) files[r.config_path][key_of(r)].push_back(&r);

    std::vector<model::Finding> out;
    for (const auto& [path, groups] : files) {
        for (const auto& [key, members] : groups) {
            if (members.size() < 2) continue;
            std::vector<std::string> versions;
            versions.reserve(members.size());
            for (const BindingRedirect* r : members) versions.push_back(r->new_version);
            // The path as the file's first redirect spells it.
            out.emplace_back(model::DuplicateRedirect{members.front()->config_path, key.first, std::move(versions)});
        }
    }
    return out;
}

std::vector<model::Finding> binding_redirect_findings(const graph::ProjectGraph& graph, const stdfs::path& root) {
    const std::vector<BindingRedirect> redirects = collect_binding_redirects(graph, root);
    std::vector<model::Finding> out = find_inverted_redirects(redirects);
    for (model::Finding& f : find_inconsistent_redirects(redirects)) out.push_back(std::move(f));
    for (model::Finding& f : find_duplicate_redirects(redirects)) out.push_back(std::move(f));
    return out;
}

}  // namespace ombrix::binding_redirects

/*
 * Derives merge and cluster suggestions from the atlas's project references. compute_tips first
 * builds a lookup from each display id to the projects that list it. It then walks the projects
 * twice: once for single-consumer merge candidates, and once to group projects by their
 * deduplicated consumer set into cluster candidates. is_test_or_installer_name filters both
 * passes, and the documents sort helpers put each list in document order before it is returned.
 */
#include "atlas/tips.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ombrix::atlas {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Clamps at the maximum instead of wrapping: 4294967290 + 10 gives 4294967295.
uint32_t saturating_add(uint32_t a, uint32_t b) {
    return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}

}  // namespace

bool is_test_or_installer_name(std::string_view name) {
    size_t start = 0;
    // The `<=` lets a name that is empty or ends in a dot yield a final empty piece, which is
    // skipped; after the last piece dot equals the size, so start moves past it and the loop ends.
    while (start <= name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) dot = name.size();
        std::string piece(name.substr(start, dot - start));
        for (char& c : piece) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (!piece.empty()) {
            // "tests" and "testing" are listed on their own because neither ends with "test".
            for (std::string_view word : {"test", "tests", "testing", "installer"}) {
                if (ends_with(piece, word)) return true;
            }
        }
        start = dot + 1;
    }
    return false;
}

documents::Tips compute_tips(const Atlas& atlas) {
    // Display id -> the projects that list it, in atlas order, once per listing. Only looked up,
    // so the hash order never reaches the document.
    std::unordered_map<std::string, std::vector<std::string>> consumers;
    for (const auto& t : atlas.projects) {
        for (const auto& r : t.project_refs) consumers[r].push_back(t.id);
    }
    auto consumers_of = [&](const AtlasProject& p) -> const std::vector<std::string>* {
        auto it = consumers.find(p.id);
        return it == consumers.end() || it->second.empty() ? nullptr : &it->second;
    };

    documents::Tips tips;
    for (const auto& p : atlas.projects) {
        if (p.in_cycle || p.fan_in != 1 || is_test_or_installer_name(p.name)) continue;
        const auto* list = consumers_of(p);
        // front() is the earliest consumer in atlas order, and its id is tested as a name too, so
        // nothing is merged into a test or installer project.
        if (list == nullptr || is_test_or_installer_name(list->front())) continue;
        documents::MergeCandidate m;
        m.project = p.id;
        m.into = list->front();
        m.reason = "single consumer";
        m.confidence = documents::Confidence::high;
        if (p.weight) m.loc = p.weight->loc;
        tips.merge_candidates.push_back(std::move(m));
    }
    documents::sort_merge_candidates(tips.merge_candidates);

    // Consumer set (sorted, each once) -> its projects in atlas order; std::map compares the keys
    // element by element, a shorter list first when it begins the other.
    std::map<std::vector<std::string>, std::vector<const AtlasProject*>> groups;
    for (const auto& p : atlas.projects) {
        if (p.in_cycle || is_test_or_installer_name(p.name)) continue;
        const auto* list = consumers_of(p);
        if (list == nullptr) continue;
        // Sorting and dropping repeats turns the key into a set: consumers listed as B, A, B give
        // the key A, B, the same key as a project consumed by A then B.
        std::vector<std::string> key = *list;
        std::sort(key.begin(), key.end());
        key.erase(std::unique(key.begin(), key.end()), key.end());
        groups[std::move(key)].push_back(&p);
    }
    for (auto& [key, members] : groups) {
        if (members.size() < 2) continue;
        documents::ClusterCandidate c;
        for (const AtlasProject* p : members) {
            c.projects.push_back(p->id);
            if (p->weight) c.total_loc = saturating_add(c.total_loc, p->weight->loc);
        }
        std::sort(c.projects.begin(), c.projects.end());
        c.consumed_by = key;
        c.confidence = members.size() == 2 ? documents::Confidence::medium : documents::Confidence::high;
        tips.cluster_candidates.push_back(std::move(c));
    }
    documents::sort_cluster_candidates(tips.cluster_candidates);
    return tips;
}

}  // namespace ombrix::atlas

/*
 * Sorts and writes the tips record: merge and cluster candidates become JSON objects that
 * document::render turns into YAML or JSON. Both sorts are stable, so candidates that compare
 * equal keep the order they arrived in. Rendering cannot fail because no field holds a path.
 */
#include "documents/tips.hpp"

#include <algorithm>
#include <utility>

#include "core/document.hpp"
#include "core/json.hpp"

namespace ombrix::documents {

namespace {

using Json = json::Tree;

Json merge_tree(const MergeCandidate& m) {
    Json o = Json::object();
    o["project"] = m.project;
    o["into"] = m.into;
    o["reason"] = m.reason;
    o["confidence"] = std::string(confidence_word(m.confidence));
    // An absent loc is left out rather than written as null.
    if (m.loc) o["loc"] = *m.loc;
    return o;
}

Json cluster_tree(const ClusterCandidate& c) {
    Json o = Json::object();
    o["projects"] = json::text_array(c.projects);
    o["consumed_by"] = json::text_array(c.consumed_by);
    o["total_loc"] = c.total_loc;
    o["confidence"] = std::string(confidence_word(c.confidence));
    return o;
}

}  // namespace

std::string_view confidence_word(Confidence confidence) {
    switch (confidence) {
        case Confidence::high: return "high";
        case Confidence::medium: return "medium";
        // Any code outside high and medium falls through to "low".
        default: return "low";
    }
}

void sort_merge_candidates(std::vector<MergeCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MergeCandidate& a, const MergeCandidate& b) { return a.project < b.project; });
}

void sort_cluster_candidates(std::vector<ClusterCandidate>& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const ClusterCandidate& a, const ClusterCandidate& b) {
        // More projects come first, and on equal counts the smaller total_loc does: three projects
        // sort before two, and at two each, 500 lines sort before 800.
        if (a.projects.size() != b.projects.size()) return a.projects.size() > b.projects.size();
        if (a.total_loc != b.total_loc) return a.total_loc < b.total_loc;
        // The sizes are equal here: both lists are empty (a tie) or both have a first entry.
        if (a.projects.empty()) return false;
        // Only the first display id is compared, so clusters that share their first entry tie and
        // keep their order.
        return a.projects.front() < b.projects.front();
    });
}

std::string render_tips(const Tips& tips, bool yaml, bool compact) {
    Json root = Json::object();
    // An empty list leaves its key out, so a record with no tips at all renders as an empty
    // mapping.
    if (!tips.merge_candidates.empty()) {
        Json list = Json::array();
        for (const auto& m : tips.merge_candidates) list.push_back(merge_tree(m));
        root["merge_candidates"] = std::move(list);
    }
    if (!tips.cluster_candidates.empty()) {
        Json list = Json::array();
        for (const auto& c : tips.cluster_candidates) list.push_back(cluster_tree(c));
        root["cluster_candidates"] = std::move(list);
    }
    return document::render(root, yaml, compact);
}

}  // namespace ombrix::documents

#pragma once
// The tips document: projects that look absorbable into their only consumer, and groups of
// projects that share exactly the same consumers. Advisory only; nothing acts on it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::documents {

enum class Confidence : uint8_t { high = 0, medium = 1, low = 2 };

// "high", "medium", and "low" for every other code.
std::string_view confidence_word(Confidence confidence);

struct MergeCandidate {
    std::string project;           // display id of the absorbable project
    std::string into;              // display id of its single consumer
    std::string reason;
    Confidence confidence = Confidence::high;
    std::optional<uint32_t> loc;   // absent when the project has no types
    bool operator==(const MergeCandidate&) const = default;
};

struct ClusterCandidate {
    std::vector<std::string> projects;     // display ids, ascending
    std::vector<std::string> consumed_by;  // display ids, ascending, each once
    uint32_t total_loc = 0;
    Confidence confidence = Confidence::medium;
    bool operator==(const ClusterCandidate&) const = default;
};

struct Tips {
    std::vector<MergeCandidate> merge_candidates;
    std::vector<ClusterCandidate> cluster_candidates;
    bool operator==(const Tips&) const = default;
};

// Stable sort by project, byte by byte.
void sort_merge_candidates(std::vector<MergeCandidate>& candidates);
// Stable sort: more projects first, then smaller total_loc, then the first project byte by byte
// (an empty project list before any other).
void sort_cluster_candidates(std::vector<ClusterCandidate>& candidates);

// YAML (`yaml`, whatever `compact` says), compact JSON (`compact`) or pretty JSON:
// "merge_candidates" and "cluster_candidates", each only when not empty, so that no suggestion at
// all is an empty mapping. A merge candidate has "project", "into", "reason", "confidence" and,
// when present, "loc"; a cluster "projects", "consumed_by", "total_loc", "confidence". The lists
// are written in the order the record holds them. Holds no path, so it cannot fail.
std::string render_tips(const Tips& tips, bool yaml, bool compact);

}  // namespace ombrix::documents

#pragma once
// One architecture check result: a record of one of ten kinds, each with fields of its own.
// Producers (the dependency and package checks, the area rule check, the binding-redirect checks)
// make them; the findings buckets and the written forms read them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ombrix::model {

// Projects are named by their `name`, "<unknown>" for an id without a project record.
struct Cycle {
    std::vector<std::string> projects;  // in the order of the cycle as found
    bool operator==(const Cycle&) const = default;
};
struct OrphanProject {
    std::string project;
    bool operator==(const OrphanProject&) const = default;
};
struct UnresolvedProjectRef {
    std::string project;            // the referencing project
    std::filesystem::path target;   // the project file referenced and not found
    bool operator==(const UnresolvedProjectRef&) const = default;
};
struct VersionConflict {
    std::string package;
    std::vector<std::pair<std::string, std::string>> versions;  // (project, version)
    bool operator==(const VersionConflict&) const = default;
};
struct UnusedPackageRef {
    std::string project;
    std::string package;
    bool operator==(const UnusedPackageRef&) const = default;
};
struct UndeclaredUsage {
    std::string project;
    std::string namespace_name;  // the namespace of a using directive
    bool operator==(const UndeclaredUsage&) const = default;
};
struct ForbiddenAreaEdge {
    std::string from_project;
    std::string from_area;
    std::string to_project;
    std::string to_area;
    std::string reason;
    bool operator==(const ForbiddenAreaEdge&) const = default;
};
struct InvertedRedirect {
    std::filesystem::path config_path;
    std::string assembly_name;
    std::string old_version;
    std::string new_version;
    bool operator==(const InvertedRedirect&) const = default;
};
struct InconsistentRedirect {
    std::string assembly_name;
    std::vector<std::pair<std::filesystem::path, std::string>> versions;  // (config file, new version)
    bool operator==(const InconsistentRedirect&) const = default;
};
struct DuplicateRedirect {
    std::filesystem::path config_path;
    std::string assembly_name;
    std::vector<std::string> versions;  // the new versions of the repeated redirects
    bool operator==(const DuplicateRedirect&) const = default;
};

// The alternatives stand in the order of FindingKind.
using Finding = std::variant<Cycle, OrphanProject, UnresolvedProjectRef, VersionConflict, UnusedPackageRef,
                             UndeclaredUsage, ForbiddenAreaEdge, InvertedRedirect, InconsistentRedirect,
                             DuplicateRedirect>;

enum class FindingKind : uint8_t {
    cycle,
    orphan_project,
    unresolved_project_ref,
    version_conflict,
    unused_package_ref,
    undeclared_usage,
    forbidden_area_edge,
    binding_redirect_inverted,
    binding_redirect_inconsistent,
    duplicate_binding_redirect,
};

inline FindingKind finding_kind(const Finding& finding) { return static_cast<FindingKind>(finding.index()); }

// The kind's name as the flat written form tags it: "cycle", "orphan_project", ...
inline std::string_view kind_text(FindingKind kind) {
    static constexpr std::string_view kTexts[] = {
        "cycle",
        "orphan_project",
        "unresolved_project_ref",
        "version_conflict",
        "unused_package_ref",
        "undeclared_usage",
        "forbidden_area_edge",
        "binding_redirect_inverted",
        "binding_redirect_inconsistent",
        "duplicate_binding_redirect",
    };
    return kTexts[static_cast<size_t>(kind)];
}

// How grave a finding is, gravest first.
enum class Severity : uint8_t { Error, Warning, Info };

}  // namespace ombrix::model

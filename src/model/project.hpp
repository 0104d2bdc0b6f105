#pragma once
// The central record: one discovered project file and everything known about it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/scan_records.hpp"

namespace ombrix::model {

struct PackageReference {
    std::string name;
    std::optional<std::string> version;         // absent under central package management without a pin
    std::optional<std::string> private_assets;
    bool operator==(const PackageReference&) const = default;
};

struct Project {
    uint64_t id = 0;                      // path_key(path)
    std::filesystem::path path;           // normalize_path of the project file
    std::string name;
    bool sdk_style = false;
    std::vector<std::string> target_frameworks;
    std::vector<PackageReference> package_refs;
    std::vector<std::filesystem::path> project_refs;
    std::vector<std::string> assembly_refs;
    // Shared frameworks the project builds against: its FrameworkReference items, and
    // Microsoft.AspNetCore.App for the web SDK, which references it implicitly.
    std::vector<std::string> framework_refs;
    // Scan fields, filled once by the source scan.
    std::vector<std::string> usings;
    std::vector<std::string> declared_namespaces;
    std::map<TypeKind, std::vector<std::string>> declared_types;
    std::map<std::string, TypeMetrics> type_metrics;
    std::vector<std::string> referenced_types;
    std::vector<std::filesystem::path> source_files;
};

}  // namespace ombrix::model

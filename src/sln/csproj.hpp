#pragma once
// Reads a project file (.csproj) into a Project record, and the central package versions of the
// nearest "Directory.Packages.props". No build evaluation: properties, conditions, imports and
// item updates are not interpreted; only the pieces named below are taken, as written.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "sln/project.hpp"
#include "sln/xml.hpp"

namespace ombrix::sln {

// The nearest "Directory.Packages.props" and its versions (package name exactly as written,
// case-sensitive, to version text).
struct CentralPackageVersions {
    std::filesystem::path path;
    std::map<std::string, std::string> versions;
};

// The item lists a project file's ItemGroups feed, each in document order.
struct ItemLists {
    std::vector<PackageReference> package_refs;
    std::vector<std::string> assembly_refs;
    std::vector<std::string> project_ref_texts;  // raw "Include" texts of ProjectReference items
};

// A Project with id, path, name, sdk_style, target_frameworks, package_refs, project_refs and
// assembly_refs set and the scan fields empty. Fails with "reading {}" (the path as handed in)
// when the file cannot be read as UTF-8 text, and with "xml error: {}" on broken XML.
Result<Project> read_csproj(const std::filesystem::path& path);

// Reads a Reference, PackageReference or ProjectReference item whose direct parent is an
// ItemGroup (names compared ignoring ASCII case). Values are taken raw.
void handle_itemgroup_element(ItemLists& lists, std::string_view parent, std::string_view element,
                              const std::vector<xml::Attribute>& attributes);

// The raw value of the first attribute named `name` ignoring ASCII case; absent when there is
// none or its value is not valid UTF-8.
std::optional<std::string> attr_value(const std::vector<xml::Attribute>& attributes, std::string_view name);

// The well-formed attributes of a start or empty-element tag, in the order written; malformed
// and repeated ones are skipped.
std::vector<xml::Attribute> collect_attributes(const xml::Event& tag);

// Looks for "Directory.Packages.props" in the folder of `start` (a project file, or a folder)
// and then in each folder above it; the first one found is read, even when it holds no versions.
// Fails with "reading {}" naming the found file when it cannot be read, and with
// "parsing {}: xml error: {}" naming it on broken XML.
Result<std::optional<CentralPackageVersions>> find_packages_props(const std::filesystem::path& start);

// The PackageVersion items of a "Directory.Packages.props" text, under any parent; a later item
// of the same name replaces the earlier version. Fails with "xml error: {}".
Result<std::map<std::string, std::string>> read_packages_props(std::string_view text);

}  // namespace ombrix::sln

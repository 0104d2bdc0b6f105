#pragma once
// Helpers shared by the readers of this module only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "core/xml.hpp"
#include "model/project.hpp"

namespace ombrix::sln::detail {

using text::iequals_ascii;

using fs::read_utf8_file;

// Turns the Windows separator of a path written in a solution or project file into '/'.
std::string to_posix_separators(std::string_view text);

// The last name of a path text ('/'-separated), ignoring trailing separators; nothing for
// "", ".", ".." or a bare root.
std::optional<std::string_view> last_name(std::string_view text);

using text::name_extension;
// The name without its extension.
std::string_view name_stem(std::string_view name);

// The parent of a path, when it has one ("a" has the empty parent; "/" and "" have none).
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path);

}  // namespace ombrix::sln::detail

namespace ombrix::sln {

// The steps of reading a project file, exposed for their tests.

// The item lists a project file's ItemGroups feed, each in document order.
struct ItemLists {
    std::vector<model::PackageReference> package_refs;
    std::vector<std::string> assembly_refs;
    std::vector<std::string> project_ref_texts;  // raw "Include" texts of ProjectReference items
    std::vector<std::string> framework_refs;     // "Include" texts of FrameworkReference items
};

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

}  // namespace ombrix::sln

/*
 * Reads a project file as a stream of XML events and builds a Project from it, and finds the
 * central package versions that apply above a project. read_csproj keeps a stack of open elements
 * and a buffer of text seen since the last tag. Start tags feed the Sdk check on the root element
 * and the ItemGroup items. End tags hand the buffered text to PropertyGroup properties or to a
 * PackageReference's Version child. After the loop the record is assembled, with project
 * references resolved against the project's folder; find_packages_props climbs folders to the
 * first Directory.Packages.props, which read_packages_props turns into a name-to-version map.
 */
#include "sln/csproj.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "sln/detail.hpp"
#include "core/paths.hpp"
#include "model/path_identity.hpp"

namespace ombrix::sln {

namespace {

using detail::iequals_ascii;

// True when an Sdk attribute ("A;B", each maybe "Name/version") names the web SDK.
bool names_web_sdk(std::string_view value) {
    // Each ';'-separated item is trimmed and loses any "/version" suffix before the
    // case-insensitive match, so "Other;Microsoft.NET.Sdk.Web/ver" matches on its second item.
    while (!value.empty()) {
        const size_t semi = value.find(';');
        std::string_view item = unicode::trim(value.substr(0, semi));
        item = item.substr(0, item.find('/'));
        if (iequals_ascii(unicode::trim(item), "Microsoft.NET.Sdk.Web")) return true;
        // With no ';' left this was the last item; otherwise the item and its ';' are dropped, and
        // an emptied value ends the loop.
        if (semi == std::string_view::npos) break;
        value.remove_prefix(semi + 1);
    }
    return false;
}

Error xml_error(const Error& reader_error) { return make_error("xml error: {}", reader_error.message()); }

// An element open while a project file is read; `package` is the index of the package reference
// the element started, so a direct Version child element can supply its version.
struct OpenElement {
    std::string_view name;
    std::optional<size_t> package;
};

// Names match ignoring ASCII case. AssemblyName keeps the last value seen, while each
// TargetFramework and each nonempty piece of TargetFrameworks is appended, so both forms in one
// file add up.
void apply_property(std::string_view element, std::string_view value, std::optional<std::string>& assembly_name,
                    std::vector<std::string>& target_frameworks) {
    if (iequals_ascii(element, "AssemblyName")) {
        assembly_name = std::string(value);
    } else if (iequals_ascii(element, "TargetFrameworks")) {
        size_t pos = 0;
        // The `<=` lets the piece after the last ';' be read: for "a;;b" pos goes 0, 2, 3, 5,
        // giving "a" and "b" with the empty middle piece skipped.
        while (pos <= value.size()) {
            size_t semi = value.find(';', pos);
            if (semi == std::string_view::npos) semi = value.size();
            const std::string_view piece = unicode::trim(value.substr(pos, semi - pos));
            if (!piece.empty()) target_frameworks.emplace_back(piece);
            pos = semi + 1;
        }
    } else if (iequals_ascii(element, "TargetFramework")) {
        target_frameworks.emplace_back(value);
    }
}

// With no AssemblyName the file name without its extension is used, so "/src/App.csproj" gives
// "App"; no name, or one that is not valid UTF-8, gives "unknown".
std::string project_name(const std::filesystem::path& path, const std::optional<std::string>& assembly_name) {
    if (assembly_name) return *assembly_name;
    const auto name = detail::last_name(path.native());
    if (name && unicode::is_valid_utf8(*name)) return std::string(detail::name_stem(*name));
    return "unknown";
}

}  // namespace

// Only the first matching attribute decides: if its value is not valid UTF-8 the result is absent
// even when a later attribute also matches.
std::optional<std::string> attr_value(const std::vector<xml::Attribute>& attributes, std::string_view name) {
    for (const xml::Attribute& attr : attributes) {
        if (!iequals_ascii(attr.name, name)) continue;
        if (!unicode::is_valid_utf8(attr.value)) return std::nullopt;
        return std::string(attr.value);
    }
    return std::nullopt;
}

std::vector<xml::Attribute> collect_attributes(const xml::Event& tag) {
    std::vector<xml::Attribute> out;
    for (auto& attr : xml::attributes(tag)) {
        if (attr.ok()) out.push_back(*attr);
    }
    return out;
}

// Only items whose direct parent is an ItemGroup count, and an item without a usable Include adds
// nothing; a Version given as a child element is filled in later by read_csproj.
void handle_itemgroup_element(ItemLists& lists, std::string_view parent, std::string_view element,
                              const std::vector<xml::Attribute>& attributes) {
    if (!iequals_ascii(parent, "ItemGroup")) return;
    if (iequals_ascii(element, "Reference")) {
        if (auto include = attr_value(attributes, "Include")) lists.assembly_refs.push_back(std::move(*include));
    } else if (iequals_ascii(element, "PackageReference")) {
        if (auto include = attr_value(attributes, "Include")) {
            lists.package_refs.push_back(model::PackageReference{std::move(*include), attr_value(attributes, "Version"),
                                                          attr_value(attributes, "PrivateAssets")});
        }
    } else if (iequals_ascii(element, "ProjectReference")) {
        if (auto include = attr_value(attributes, "Include")) lists.project_ref_texts.push_back(std::move(*include));
    } else if (iequals_ascii(element, "FrameworkReference")) {
        if (auto include = attr_value(attributes, "Include")) lists.framework_refs.push_back(std::move(*include));
    }
}

Result<model::Project> read_csproj(const std::filesystem::path& path) {
    auto text = detail::read_utf8_file(path, fs::max_text_file);
    if (!text.ok()) return std::move(text).error().context(fmt::format("reading {}", path.string()));

    xml::Reader reader(*text);
    std::vector<OpenElement> open;
    // Text gathered since the last start or end tag; both clear it, so an element's value is only
    // the text after its last child tag.
    std::string gathered;
    std::optional<std::string> assembly_name;
    bool sdk_style = false;
    bool web_sdk = false;
    std::vector<std::string> target_frameworks;
    ItemLists lists;

    // The loop ends only at the eof event; any reader error abandons the whole read with no
    // partial project.
    for (bool done = false; !done;) {
        auto event = reader.next();
        if (!event.ok()) return xml_error(event.error());
        switch (event->kind) {
            case xml::EventKind::start:
            case xml::EventKind::empty: {
                const std::vector<xml::Attribute> attrs = collect_attributes(*event);
                if (open.empty() && iequals_ascii(event->name, "Project")) {
                    for (const xml::Attribute& attr : attrs) {
                        // Unlike element names, the attribute name is compared case-sensitively
                        // here.
                        if (attr.name != "Sdk") continue;
                        sdk_style = true;
                        if (names_web_sdk(attr.value)) web_sdk = true;
                    }
                }
                // Comparing the count before and after tells whether this tag added a
                // PackageReference; that index rides on the stack so a Version child can find it.
                // Empty-element tags get no end event and are never pushed.
                const size_t packages_before = lists.package_refs.size();
                handle_itemgroup_element(lists, open.empty() ? std::string_view() : open.back().name, event->name,
                                         attrs);
                if (event->kind == xml::EventKind::start) {
                    std::optional<size_t> package;
                    if (lists.package_refs.size() > packages_before) package = packages_before;
                    open.push_back(OpenElement{event->name, package});
                    gathered.clear();
                }
                break;
            }
            case xml::EventKind::end: {
                // The closing element is on top of the stack and its parent just below, so a
                // property needs a direct PropertyGroup parent and a Version a direct
                // PackageReference parent.
                if (open.size() >= 2) {
                    const OpenElement& parent = open[open.size() - 2];
                    // Whitespace-only text counts as no value, so "<AssemblyName>
                    // </AssemblyName>" leaves the name unset.
                    const std::string_view value = unicode::trim(gathered);
                    if (!value.empty()) {
                        if (iequals_ascii(parent.name, "PropertyGroup")) {
                            apply_property(event->name, value, assembly_name, target_frameworks);
                        } else if (parent.package && iequals_ascii(event->name, "Version")) {
                            // <PackageReference Include="X"><Version>1.2</Version></PackageReference>
                            lists.package_refs[*parent.package].version = std::string(value);
                        }
                    }
                }
                // Popping only after the lookup keeps `parent` valid, since it refers into `open`.
                if (!open.empty()) open.pop_back();
                gathered.clear();
                break;
            }
            case xml::EventKind::text: {
                // Text that fails to decode is dropped without failing the read.
                auto decoded = xml::decode_text(event->content);
                if (decoded.ok()) gathered += *decoded;
                break;
            }
            case xml::EventKind::eof:
                done = true;
                break;
            default:
                break;
        }
    }

    model::Project project;
    // The id comes from the normalised path, while the name comes from the path as handed in.
    project.path = paths::normalize_path(path);
    project.id = model::path_key(project.path);
    project.name = project_name(path, assembly_name);
    project.sdk_style = sdk_style;
    project.target_frameworks = std::move(target_frameworks);
    project.package_refs = std::move(lists.package_refs);
    project.framework_refs = std::move(lists.framework_refs);
    // A web SDK adds the ASP.NET Core shared framework ahead of the written FrameworkReferences.
    if (web_sdk) project.framework_refs.insert(project.framework_refs.begin(), "Microsoft.AspNetCore.App");
    // With folder "/repo/App", Include "..\Lib\Lib.csproj" becomes "/repo/Lib/Lib.csproj"; a path
    // with no parent resolves against ".".
    const std::filesystem::path folder = detail::parent_of(project.path).value_or(std::filesystem::path("."));
    for (const std::string& reference : lists.project_ref_texts) {
        project.project_refs.push_back(paths::clean_path_lexically(folder / detail::to_posix_separators(reference)));
    }
    project.assembly_refs = std::move(lists.assembly_refs);
    return project;
}

// PackageVersion tags count at any depth; one lacking Include or Version is skipped, and the map
// assignment lets a later duplicate name win.
Result<std::map<std::string, std::string>> read_packages_props(std::string_view text) {
    std::map<std::string, std::string> versions;
    xml::Reader reader(text);
    while (true) {
        auto event = reader.next();
        if (!event.ok()) return xml_error(event.error());
        if (event->kind == xml::EventKind::eof) break;
        if (event->kind != xml::EventKind::start && event->kind != xml::EventKind::empty) continue;
        if (!iequals_ascii(event->name, "PackageVersion")) continue;
        std::optional<std::string_view> name;
        std::optional<std::string_view> version;
        for (const xml::Attribute& attr : collect_attributes(*event)) {
            if (iequals_ascii(attr.name, "Include")) name = attr.value;
            else if (iequals_ascii(attr.name, "Version")) version = attr.value;
        }
        if (name && version) versions[std::string(*name)] = std::string(*version);
    }
    return versions;
}

Result<std::optional<CentralPackageVersions>> find_packages_props(const std::filesystem::path& start) {
    std::error_code ec;
    std::filesystem::path folder = start;
    // Only a regular file is replaced by its folder; anything else, including a path whose check
    // fails into `ec`, is searched as a folder itself.
    if (std::filesystem::is_regular_file(start, ec)) {
        auto parent = detail::parent_of(start);
        if (!parent) return std::optional<CentralPackageVersions>();
        folder = *parent;
    }
    while (true) {
        std::filesystem::path candidate = folder / "Directory.Packages.props";
        // A failed check counts as absent and the search moves up.
        if (std::filesystem::is_regular_file(candidate, ec)) {
            auto text = detail::read_utf8_file(candidate, fs::max_text_file);
            if (!text.ok()) return std::move(text).error().context(fmt::format("reading {}", candidate.string()));
            auto versions = read_packages_props(*text);
            if (!versions.ok()) return std::move(versions).error().context(fmt::format("parsing {}", candidate.string()));
            return std::optional<CentralPackageVersions>(
                CentralPackageVersions{std::move(candidate), std::move(*versions)});
        }
        // Climbing stops when parent_of finds no parent: at "/", or for a relative start after its
        // empty parent, which names the working folder.
        auto parent = detail::parent_of(folder);
        if (!parent) return std::optional<CentralPackageVersions>();
        folder = std::move(*parent);
    }
}

}  // namespace ombrix::sln

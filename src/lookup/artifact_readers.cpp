/*
 * Reads the atlas artifacts back for `lookup`. read_artifact_yaml loads and checks one YAML file,
 * and ArtifactSet keeps each load, failed or not, under its file name. The other functions pull
 * projects, strings, source file lists, spans and endpoint entries out of a loaded tree.
 * read_source_file_list and read_span_list work as a pair: a span's "f{id}" is a position in the
 * flattened file list, so both must number the files the same way.
 */
#include "lookup/artifact_readers.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/json.hpp"

namespace ombrix::lookup {

namespace stdfs = std::filesystem;

Result<std::optional<yaml::Node>> read_artifact_yaml(const stdfs::path& folder, std::string_view file_name,
                                                     size_t max_tree_bytes) {
    const stdfs::path path = folder / file_name;
    std::error_code ec;
    const stdfs::file_status st = stdfs::status(path, ec);
    // A status error of any kind, or a missing file, reads as absent rather than failing. Anything
    // else that exists, a folder included, goes on to read_utf8_file, which reports it.
    if (ec || st.type() == stdfs::file_type::not_found) return std::optional<yaml::Node>();

    auto text = fs::read_utf8_file(path, max_artifact_file);
    if (!text) return std::move(text).error().context(fmt::format("reading {}", path.string()));
    auto parsed = yaml::parse_document(*text, max_tree_bytes);
    if (!parsed) return std::move(parsed).error().context(fmt::format("parsing {}", path.string()));
    // The parser succeeded but returned an empty optional, meaning the text held no document at
    // all.
    if (!*parsed) return Error("no YAML document").context(fmt::format("parsing {}", path.string()));
    // The whole tree is checked before it is returned, so a document handed out through
    // ArtifactSet never holds a repeated key.
    Status unique = yaml::check_unique_keys(**parsed);
    if (!unique) return std::move(unique).error().context(fmt::format("parsing {}", path.string()));
    return std::move(*parsed);
}

Result<const yaml::Node*> ArtifactSet::document(std::string_view file_name) {
    auto it = loaded_.find(file_name);
    // A failed load is stored as well, so the file is not read again. The key is copied into a
    // std::string because the map only looks up by string_view through its transparent comparator.
    if (it == loaded_.end()) it = loaded_.emplace(std::string(file_name), read_artifact_yaml(dir_, file_name)).first;
    const Result<std::optional<yaml::Node>>& loaded = it->second;
    if (!loaded) return loaded.error();
    // The pointer refers into a std::map node, which does not move when later files are added, so
    // it stays valid for the set's lifetime.
    return *loaded ? &**loaded : nullptr;
}

stdfs::path source_root(const stdfs::path& atlas_dir) {
    stdfs::path dir = atlas_dir;
    // "root/.ombrix/gen/" names the same folder as "root/.ombrix/gen".
    while (dir.has_filename() == false && dir.has_relative_path()) dir = dir.parent_path();
    // For example "/work/shop/.ombrix/gen" gives "/work/shop", while "out/atlas" fails the test
    // and is returned exactly as given.
    if (dir.filename() == "gen" && dir.parent_path().filename() == ".ombrix") return dir.parent_path().parent_path();
    return atlas_dir;
}

Error no_artifacts_error(const stdfs::path& atlas_dir) {
    return make_error("atlas dir {} contains neither metrics.yaml nor classes.yaml", json::path_text_lossy(atlas_dir));
}

std::vector<const yaml::Node*> artifact_projects(const yaml::Node& document) {
    std::vector<const yaml::Node*> out;
    const yaml::Node* projects = document.find("projects");
    if (projects == nullptr || !projects->is_sequence()) return out;
    out.reserve(projects->items.size());
    for (const yaml::Node& p : projects->items) out.push_back(&p);
    return out;
}

std::string string_value(const yaml::Node& node, std::string_view key) {
    const yaml::Node* value = node.find(key);
    return value != nullptr && value->is_string() ? value->text : std::string();
}

namespace {

struct KeyedEntry {
    std::string_view key;
    std::vector<std::string_view> names;
};

// The entries of a folder -> names mapping whose key is a string and whose value a sequence, each
// with its string elements, in document order.
std::vector<KeyedEntry> collect_string_list_entries(const yaml::Node& mapping) {
    std::vector<KeyedEntry> out;
    for (const yaml::Entry& e : mapping.entries) {
        // An entry whose key is not a string or whose value is not a sequence is dropped entirely.
        // Inside a kept entry, only the string items survive.
        if (!e.key.is_string() || !e.value.is_sequence()) continue;
        KeyedEntry entry{e.key.text, {}};
        for (const yaml::Node& item : e.value.items) {
            if (item.is_string()) entry.names.push_back(item.text);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

std::string join_folder(std::string_view folder, std::string_view name) {
    // For example ("src", "A.cs") and ("src/", "A.cs") both give "src/A.cs", while (".", "A.cs")
    // and ("", "A.cs") give "A.cs".
    if (folder.empty() || folder == ".") return std::string(name);
    std::string out(folder);
    if (out.back() != '/' && out.back() != '\\') out += '/';
    out += name;
    return out;
}

}  // namespace

std::vector<std::string> read_source_file_list(const yaml::Node& project) {
    std::vector<std::string> files;
    const yaml::Node* source_files = project.find("source_files");
    if (source_files == nullptr) return files;
    // In the sequence form, each string's position is its file id. Skipping a non-string item
    // shifts the ids of the items after it.
    if (source_files->is_sequence()) {
        for (const yaml::Node& item : source_files->items) {
            if (item.is_string()) files.push_back(item.text);
        }
        return files;
    }
    if (!source_files->is_mapping()) return files;
    std::vector<KeyedEntry> entries = collect_string_list_entries(*source_files);
    // The writer numbers the files in this same order (folder texts by bytes, names as listed), so a
    // span's file id is a place in this list.
    std::stable_sort(entries.begin(), entries.end(), [](const KeyedEntry& a, const KeyedEntry& b) { return a.key < b.key; });
    for (const KeyedEntry& entry : entries) {
        for (std::string_view name : entry.names) files.push_back(join_folder(entry.key, name));
    }
    return files;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t max) {
    // Only one leading '+' is dropped, so "+" alone becomes empty and fails, and "++1" fails at
    // the second '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying so the value never wraps. With max 4294967295 and value
        // 429496729, digit 5 passes ((4294967290)/10 = 429496729) and gives max itself, while
        // digit 6 fails.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

namespace {

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    auto v = parse_unsigned(text, std::numeric_limits<std::uint32_t>::max());
    if (!v) return std::nullopt;
    // parse_unsigned already capped the value at the 32-bit maximum, so the cast keeps it
    // unchanged.
    return static_cast<std::uint32_t>(*v);
}

std::optional<SpanTriple> parse_span(std::string_view text) {
    // For example "f3:10-42" gives {3, 10, 42}. The text is split at the first ':' and then at the
    // first '-' after it, so "f1:2-3-4" fails because "3-4" is not a number.
    if (text.empty() || text.front() != 'f') return std::nullopt;
    text.remove_prefix(1);
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view range = text.substr(colon + 1);
    const size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto file = parse_u32(text.substr(0, colon));
    auto first = parse_u32(range.substr(0, dash));
    auto last = parse_u32(range.substr(dash + 1));
    if (!file || !first || !last) return std::nullopt;
    return SpanTriple{*file, *first, *last};
}

}  // namespace

std::vector<SpanTriple> read_span_list(const yaml::Node& type_entry) {
    std::vector<SpanTriple> spans;
    const yaml::Node* list = type_entry.find("spans");
    if (list == nullptr || !list->is_sequence()) return spans;
    for (const yaml::Node& item : list->items) {
        if (!item.is_string()) continue;
        // A malformed span string is dropped without a message, like a non-string item.
        if (auto span = parse_span(item.text)) spans.push_back(*span);
    }
    return spans;
}

EndpointIndex read_endpoint_index(const yaml::Node& endpoints_document) {
    EndpointIndex index;
    for (const yaml::Node* project : artifact_projects(endpoints_document)) {
        if (!project->is_mapping()) continue;
        const yaml::Node* endpoints = project->find("endpoints");
        if (endpoints == nullptr || !endpoints->is_sequence()) continue;
        // A project without "name" or "path" contributes empty strings to its keys, so such
        // projects can share keys.
        const std::string name = string_value(*project, "name");
        const std::string path = string_value(*project, "path");
        for (const yaml::Node& endpoint : endpoints->items) {
            if (!endpoint.is_mapping()) continue;
            const yaml::Node* type = endpoint.find("type");
            if (type == nullptr || !type->is_string()) continue;
            // A plain assignment, so a later endpoint with the same project and type replaces the
            // earlier pointer.
            index[EndpointKey{name, path, type->text}] = &endpoint;
        }
    }
    return index;
}

std::string full_type_name(std::string_view ns, std::string_view local) {
    // For example ("Shop", "Order") gives "Shop.Order", while ("<global>", "Order") gives "Order".
    if (ns.empty() || ns == "<global>") return std::string(local);
    return fmt::format("{}.{}", ns, local);
}

}  // namespace ombrix::lookup

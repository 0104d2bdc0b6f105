#include "binding_redirects/config.hpp"

#include <set>
#include <system_error>
#include <utility>

#include "core/fs.hpp"
#include "core/log.hpp"
#include "core/paths.hpp"
#include "core/terminal_text.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "core/xml.hpp"
#include "model/path_compare.hpp"

namespace ombrix::binding_redirects {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "ombrix::binding_redirects";

// The name after the last ':', so any namespace prefix is ignored.
std::string_view local_name(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Identity {
    std::optional<std::string> name;
    std::optional<std::string> token;
};

Identity read_identity(const xml::Event& tag) {
    Identity id;
    for (auto& attribute : xml::attributes(tag)) {
        if (!attribute) continue;  // a malformed or repeated attribute is skipped; the rest still count
        if (text::iequals_ascii(attribute->name, "name")) id.name = std::string(attribute->value);
        else if (text::iequals_ascii(attribute->name, "publicKeyToken")) id.token = std::string(attribute->value);
    }
    return id;
}

struct Versions {
    std::optional<std::string> old_version;
    std::optional<std::string> new_version;
};

Versions read_versions(const xml::Event& tag) {
    Versions v;
    for (auto& attribute : xml::attributes(tag)) {
        if (!attribute) continue;
        if (text::iequals_ascii(attribute->name, "oldVersion")) v.old_version = std::string(attribute->value);
        else if (text::iequals_ascii(attribute->name, "newVersion")) v.new_version = std::string(attribute->value);
    }
    return v;
}

// A dependentAssembly element being read: its identity once met, and the positions in the result
// of the redirects that wait for it.
struct Block {
    std::optional<Identity> identity;
    std::vector<size_t> pending;
};

void apply_identity(std::vector<BindingRedirect>& records, std::vector<bool>& keep, const Block& block) {
    const bool named = block.identity && block.identity->name;
    for (size_t i : block.pending) {
        if (!named) continue;  // keep[i] stays false
        records[i].assembly_name = *block.identity->name;
        records[i].public_key_token = block.identity->token;
        keep[i] = true;
    }
}

bool is_config_name(std::string_view name) {
    const std::string lower = unicode::to_lower(name);
    if (lower == "app.config" || lower == "web.config") return true;
    constexpr std::string_view kExe = ".exe.config";
    return lower.size() >= kExe.size() && lower.compare(lower.size() - kExe.size(), kExe.size(), kExe) == 0;
}

}  // namespace

std::optional<Version4> parse_version4(std::string_view text) {
    std::string_view rest = unicode::trim(text);
    Version4 version{0, 0, 0, 0};
    for (size_t index = 0; index < 4; ++index) {
        const size_t dot = rest.find('.');
        std::string_view piece = rest.substr(0, dot);
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        if (piece.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        version[index] = static_cast<std::uint32_t>(value);
        if (dot == std::string_view::npos) break;  // the missing pieces stay 0
        rest.remove_prefix(dot + 1);
    }
    return version;
}

VersionRange split_version_range(std::string_view old_version) {
    const size_t dash = old_version.find('-');
    if (dash == std::string_view::npos) {
        const std::string whole(unicode::trim(old_version));
        return {whole, whole};
    }
    return {std::string(unicode::trim(old_version.substr(0, dash))),
            std::string(unicode::trim(old_version.substr(dash + 1)))};
}

Result<std::vector<BindingRedirect>> parse_config_file(std::string_view text, const stdfs::path& path) {
    std::vector<BindingRedirect> records;
    std::vector<bool> keep;
    // The identity a redirect outside any dependentAssembly takes: the last one met in the file.
    Identity current;
    // Open dependentAssembly elements, innermost last. Not recursion: a deep file costs memory only.
    std::vector<Block> blocks;
    xml::Reader reader(text);
    while (true) {
        auto event = reader.next();
        if (!event) return make_error("xml error in {}: {}", path.string(), event.error().joined());
        if (event->kind == xml::EventKind::eof) break;
        if (event->kind == xml::EventKind::end) {
            // The reader has checked that this closes the innermost open element, so an end tag
            // named dependentAssembly closes the innermost block.
            if (text::iequals_ascii(local_name(event->name), "dependentAssembly") && !blocks.empty()) {
                apply_identity(records, keep, blocks.back());
                blocks.pop_back();
            }
            continue;
        }
        if (event->kind != xml::EventKind::start && event->kind != xml::EventKind::empty) continue;
        const std::string_view name = local_name(event->name);
        if (text::iequals_ascii(name, "dependentAssembly")) {
            // An empty-element block holds nothing.
            if (event->kind == xml::EventKind::start) blocks.emplace_back();
        } else if (text::iequals_ascii(name, "assemblyIdentity")) {
            current = read_identity(*event);
            if (!blocks.empty()) blocks.back().identity = current;
        } else if (text::iequals_ascii(name, "bindingRedirect")) {
            Versions versions = read_versions(*event);
            if (!versions.old_version || !versions.new_version) continue;
            if (blocks.empty()) {
                if (!current.name) continue;
                records.push_back({path, *current.name, std::move(*versions.old_version),
                                   std::move(*versions.new_version), current.token});
                keep.push_back(true);
            } else {
                // Its name comes from the block's identity, which may still follow.
                blocks.back().pending.push_back(records.size());
                records.push_back({path, {}, std::move(*versions.old_version), std::move(*versions.new_version),
                                   std::nullopt});
                keep.push_back(false);
            }
        }
    }
    // Blocks left open at the end of the text end there.
    while (!blocks.empty()) {
        apply_identity(records, keep, blocks.back());
        blocks.pop_back();
    }
    std::vector<BindingRedirect> out;
    out.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (keep[i]) out.push_back(std::move(records[i]));
    }
    return out;
}

Result<std::vector<BindingRedirect>> load_config_file(const stdfs::path& path) {
    OMBRIX_TRY_BIND(auto text, fs::read_utf8_file(path, fs::max_text_file));
    return parse_config_file(text, path);
}

std::vector<stdfs::path> find_config_files(const stdfs::path& folder) {
    std::vector<stdfs::path> out;
    std::error_code ec;
    stdfs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code status_ec;
        // status() follows links: a link to a file counts as a file, a broken link is passed over.
        const stdfs::file_status status = it->status(status_ec);
        if (status_ec || !stdfs::is_regular_file(status)) continue;
        const std::string name = it->path().filename().string();
        if (!unicode::is_valid_utf8(name) || !is_config_name(name)) continue;
        out.push_back(it->path());
    }
    paths::sort_paths(out);
    return out;
}

std::vector<BindingRedirect> collect_binding_redirects(const graph::ProjectGraph& graph, const stdfs::path& root) {
    const stdfs::path normalized_root = paths::normalize_path(root);
    // Projects that share a folder contribute its files once.
    std::set<stdfs::path, model::PathComponentLess> files;
    for (const auto& [id, project] : graph.projects) {
        const stdfs::path folder = project.path.parent_path();
        if (folder.empty()) continue;
        for (stdfs::path& file : find_config_files(folder)) files.insert(std::move(file));
    }
    std::vector<BindingRedirect> out;
    for (const stdfs::path& file : files) {
        auto records = load_config_file(file);
        if (!records) {
            // The reader's message may quote markup from the file.
            log::warn(kTarget, "skipping {}: {}", text::terminal_safe(file.string()),
                      text::terminal_safe(records.error().joined()));
            continue;
        }
        for (BindingRedirect& record : *records) out.push_back(std::move(record));
    }
    for (BindingRedirect& record : out) record.config_path = model::root_relative(record.config_path, normalized_root);
    return out;
}

}  // namespace ombrix::binding_redirects

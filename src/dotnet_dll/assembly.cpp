/*
 * Finds assembly files under a path, decodes each with read_metadata and turns the raw Assembly
 * and AssemblyRef rows into AssemblyInfo records with UTF-8 names, versions and hex public key
 * tokens. collect_assembly_files chooses the files, read_assembly turns one file into a record or
 * an error, and read_assemblies chains the two, logging and dropping each failure instead of
 * stopping. The hex, token and format helpers are shared with the report code, and
 * drop_public_key_tokens clears tokens after reading when they are not wanted.
 */
#include "dotnet_dll/assembly.hpp"

#include <sys/stat.h>

#include <openssl/sha.h>

#include <fmt/format.h>

#include "core/paths.hpp"
#include "core/fs.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "core/walk.hpp"
#include "dotnet_dll/metadata.hpp"

namespace ombrix::dotnet_dll {
namespace {

namespace stdfs = std::filesystem;

// Log target of the warnings read_assemblies emits for skipped files.
constexpr std::string_view kTarget = "ombrix::dotnet_dll";

// Only the extension is tested, in any letter case: "Lib.DLL" qualifies, while a file with no
// extension never does.
bool is_assembly_name(const stdfs::path& path) {
    const std::string name = path.filename().native();
    const auto ext = text::name_extension(name);
    return ext && (text::iequals_ascii(*ext, "dll") || text::iequals_ascii(*ext, "exe"));
}

// Valid bytes are kept as they are and anything else is converted lossily, so names taken from
// file metadata are always UTF-8 in the records.
std::string utf8_name(std::string_view bytes) {
    return unicode::is_valid_utf8(bytes) ? std::string(bytes) : unicode::to_utf8_lossy(bytes);
}

}  // namespace

// ::stat follows links, so a link to a file or folder is treated as its target; a missing or
// unreadable path gives an empty list rather than an error.
std::vector<stdfs::path> collect_assembly_files(const stdfs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return {path};
    if (!S_ISDIR(st.st_mode)) return {};

    std::vector<stdfs::path> files;
    walk::Options options;
    options.ignore_files = false;
    walk::Walker walker(path, std::move(options));
    while (auto item = walker.next()) {
        // Unreadable folders and vanished entries are skipped without a word.
        if (!item->ok()) continue;
        walk::Entry& entry = item->value();
        // Links are reported by the walk as links, so they are neither followed nor collected.
        if (entry.depth > 0 && entry.type == walk::EntryType::file && is_assembly_name(entry.path)) {
            files.push_back(std::move(entry.path));
        }
    }
    // Sorting makes the result independent of the order in which the walk reads folders.
    paths::sort_paths(files);
    return files;
}

Result<AssemblyInfo> read_assembly(const stdfs::path& path) {
    // fs::max_assembly_file caps the read, so an oversized file fails here before any parsing.
    auto bytes = fs::read_file(path, fs::max_assembly_file);
    if (!bytes) return std::move(bytes).error().context(fmt::format("reading {}", path.string()));
    auto metadata = read_metadata(*bytes);
    // The metadata error chain is flattened into one message instead of being kept as a cause.
    if (!metadata) return make_error("parsing {}: {}", path.string(), metadata.error().joined());

    AssemblyInfo info;
    info.path = path;
    if (metadata->assembly) {
        const AssemblyRow& row = *metadata->assembly;
        info.assembly_name = utf8_name(row.name);
        info.version = row.version;
        // An 8-byte blob is taken to be a token already and printed as is; any other non-empty
        // blob is hashed into one; an empty blob leaves the token absent.
        if (row.public_key.size() == 8) {
            info.public_key_token = hex_token(row.public_key);
        } else if (!row.public_key.empty()) {
            info.public_key_token = derived_public_key_token(row.public_key);
        }
    }
    info.references.reserve(metadata->references.size());
    for (const AssemblyRefRow& row : metadata->references) {
        AssemblyReference ref;
        ref.name = utf8_name(row.name);
        ref.version = row.version;
        // A blob flagged as a full key gets no token here, whereas the Assembly row hashes its
        // full key.
        if (!row.full_public_key && !row.public_key_or_token.empty()) {
            ref.public_key_token = hex_token(row.public_key_or_token);
        }
        info.references.push_back(std::move(ref));
    }
    return info;
}

std::vector<AssemblyInfo> read_assemblies(const stdfs::path& path) {
    std::vector<AssemblyInfo> out;
    for (const stdfs::path& file : collect_assembly_files(path)) {
        auto info = read_assembly(file);
        if (info) {
            out.push_back(std::move(*info));
        } else {
            log::warn(kTarget, "skipping {}: {}", file.string(), info.error().joined());
        }
    }
    return out;
}

std::string hex_token(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High nibble first: the byte 0xA5 becomes "a5".
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string derived_public_key_token(std::span<const std::uint8_t> public_key) {
    std::uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(public_key.data(), public_key.size(), digest);
    std::uint8_t token[8];
    // With a 20-byte SHA-1 digest, digest[19] becomes token[0] and digest[12] becomes token[7].
    for (int i = 0; i < 8; ++i) token[i] = digest[SHA_DIGEST_LENGTH - 1 - i];
    return hex_token(token);
}

std::string format_assembly_version(const AssemblyVersion& v) {
    return fmt::format("{}.{}.{}.{}", v.major, v.minor, v.build, v.revision);
}

std::string format_assembly_reference(const AssemblyReference& reference) {
    std::string out = fmt::format("{} {}", reference.name, format_assembly_version(reference.version));
    if (reference.public_key_token) out += fmt::format(" ({})", *reference.public_key_token);
    return out;
}

void drop_public_key_tokens(std::vector<AssemblyInfo>& assemblies) {
    for (AssemblyInfo& info : assemblies) {
        info.public_key_token.reset();
        for (AssemblyReference& ref : info.references) ref.public_key_token.reset();
    }
}

}  // namespace ombrix::dotnet_dll

#pragma once
// Identities and references of built .NET assemblies (.dll / .exe), read from their metadata.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace ombrix::dotnet_dll {

// The four-part version of an assembly.
struct AssemblyVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;

    bool operator==(const AssemblyVersion&) const = default;
};

// One AssemblyRef row: the referenced assembly's simple name (invalid UTF-8 replaced by U+FFFD),
// its version, and the lower-case hex of its public-key-or-token blob when the blob is a non-empty
// token (the row's full-public-key flag clear).
struct AssemblyReference {
    std::string name;
    std::optional<std::string> public_key_token;
    AssemblyVersion version;

    bool operator==(const AssemblyReference&) const = default;
};

// One assembly file. `assembly_name` and `version` are both absent when the file has no Assembly
// row (a module without a manifest). `public_key_token` is the lower-case hex of the Assembly
// row's public key blob when that blob is 8 bytes, the token derived from it (last 8 bytes of its
// SHA-1, reversed) when it is a longer or shorter full key, absent when there is no key.
struct AssemblyInfo {
    std::filesystem::path path;
    std::optional<std::string> assembly_name;
    std::optional<AssemblyVersion> version;
    std::optional<std::string> public_key_token;
    std::vector<AssemblyReference> references;

    bool operator==(const AssemblyInfo&) const = default;
};

// The assembly files that `path` names: the path itself when it is a regular file (whatever its
// extension, links followed); when it is a folder (links followed), every regular file below it
// whose extension is "dll" or "exe" in any letter case, links inside the walk neither followed nor
// collected, unreadable entries skipped, in path order; otherwise nothing. Never fails.
std::vector<std::filesystem::path> collect_assembly_files(const std::filesystem::path& path);

// Reads one file whole and decodes its identity and references. Errors: "reading {path}" with the
// operating system's message (or "not a regular file", "file too large ...") as its cause; or the
// single message "parsing {path}: {what is wrong}" when the bytes are not a readable .NET assembly.
Result<AssemblyInfo> read_assembly(const std::filesystem::path& path);

// read_assembly for every file of collect_assembly_files(path), in that order. A file that fails
// is left out with the WARN "skipping {path}: {error chain}" (target ombrix::dotnet_dll).
std::vector<AssemblyInfo> read_assemblies(const std::filesystem::path& path);

// Each byte as two lower-case hex digits, no separator; empty input gives "".
std::string hex_token(std::span<const std::uint8_t> bytes);
// The token of a full public key: the last 8 bytes of its SHA-1 digest in reverse order, as hex.
std::string derived_public_key_token(std::span<const std::uint8_t> public_key);
// "1.2.3.4".
std::string format_assembly_version(const AssemblyVersion& version);
// "Name 1.2.3.4", followed by " (token)" when the reference has a token.
std::string format_assembly_reference(const AssemblyReference& reference);

// Clears every record's and every reference's public key token (the output without --pkt).
void drop_public_key_tokens(std::vector<AssemblyInfo>& assemblies);

}  // namespace ombrix::dotnet_dll

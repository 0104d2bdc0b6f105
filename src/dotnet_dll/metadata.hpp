#pragma once
// The reader of PE images and their ECMA-335 metadata, as far as assembly identities need it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "dotnet_dll/assembly.hpp"

namespace ombrix::dotnet_dll {

// Rows refer to the image's bytes (names and blobs are views into it), so reading them copies
// nothing and they are valid while the image is.

// The Assembly row: its name as stored in #Strings (bytes, not checked to be UTF-8), its version
// and its public key blob (empty when the row has none).
struct AssemblyRow {
    std::string_view name;
    AssemblyVersion version;
    std::span<const std::uint8_t> public_key;
};

// One AssemblyRef row: name bytes, version, public-key-or-token blob (empty when none) and the
// flag that marks the blob as a full public key.
struct AssemblyRefRow {
    std::string_view name;
    AssemblyVersion version;
    std::span<const std::uint8_t> public_key_or_token;
    bool full_public_key = false;
};

struct AssemblyMetadata {
    std::optional<AssemblyRow> assembly;  // the first Assembly row, if the table has one
    std::vector<AssemblyRefRow> references;  // AssemblyRef rows in table order
};

// Decodes a whole PE image held in memory: DOS and PE headers (PE32 or PE32+), section table, CLI
// header, metadata root, stream headers and the table stream (#~ or #-), then the Assembly and
// AssemblyRef rows with their #Strings and #Blob entries. Every offset, size, row count and index
// is checked against the bytes first; a bad or foreign image fails with a one-line message that
// names what is wrong (without the path). Work and memory are bounded by the image's size.
Result<AssemblyMetadata> read_metadata(std::string_view image);

}  // namespace ombrix::dotnet_dll

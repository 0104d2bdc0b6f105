// Feeds arbitrary bytes to the PE / ECMA-335 metadata reader. Whatever it reads must come from the
// input: no row, name or blob can be larger than the image that holds it.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dotnet_dll/assembly.hpp"
#include "dotnet_dll/metadata.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ombrix::dotnet_dll;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto read = read_metadata(input);
    if (!read.ok()) {
        if (read.error().joined().find('\n') != std::string::npos) std::abort();  // one line
        return 0;
    }
    // Each AssemblyRef row takes at least 20 bytes of the image.
    if (read->references.size() > size / 20) std::abort();
    if (read->assembly) {
        const AssemblyRow& a = *read->assembly;
        if (a.name.size() > size || a.public_key.size() > size) std::abort();
        if (a.public_key.size() > 8 && derived_public_key_token(a.public_key).size() != 16) std::abort();
    }
    for (const AssemblyRefRow& r : read->references) {
        if (r.name.size() > size || r.public_key_or_token.size() > size) std::abort();
        const AssemblyReference ref{std::string(r.name), hex_token(r.public_key_or_token), r.version};
        if (format_assembly_reference(ref).size() < r.name.size()) std::abort();
    }
    return 0;
}

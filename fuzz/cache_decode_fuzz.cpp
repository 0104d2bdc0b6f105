// Feeds arbitrary bytes to the source-scan cache decoder. A whole cache file (with its header) or a
// bare payload is accepted, so real cache files can seed the corpus as they are.
// Whatever decodes must survive an encode and a second decode unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cache/source_scan_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ombrix::cache;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() >= 8 && input.substr(0, 4) == kCacheMagic) input.remove_prefix(8);

    auto decoded = decode_source_scan_payload(input);
    if (!decoded.ok()) return 0;

    auto encoded = encode_source_scan_file(*decoded);
    if (!encoded.ok()) std::abort();
    auto again = decode_source_scan_payload(std::string_view(*encoded).substr(8));
    if (!again.ok() || *again != *decoded) std::abort();
    auto reencoded = encode_source_scan_file(*again);
    if (!reencoded.ok() || *reencoded != *encoded) std::abort();
    return 0;
}

// Feeds arbitrary bytes to the source-scan cache reader, in two ways:
// - the payload decoder directly: a fuzzer cannot keep a checksum right while it mutates, so the
//   input is taken as a payload (a whole cache file has its 8-byte header and 16-byte trailer cut
//   off first, so real cache files seed the corpus as they are). Whatever decodes must survive an
//   encode and a second decode unchanged, and read back through a whole file built around it.
// - the whole-file reader (header, trailer, checksum), on the input exactly as given.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cache/source_scan_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ombrix::cache;
    constexpr uint32_t kRules = 1;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The whole-file reader must never crash, and what it accepts is a payload that decodes alone.
    const SourceScanCache whole = read_source_scan_cache_bytes(input, kRules);

    std::string_view payload = input;
    const bool is_file = input.size() >= 24 && input.substr(0, 4) == kCacheMagic &&
                         input.substr(input.size() - 16, 4) == kTrailerMagic;
    if (is_file) payload = input.substr(8, input.size() - 24);
    auto decoded = decode_source_scan_payload(payload);
    if (!whole.empty() && (!decoded.ok() || *decoded != whole)) std::abort();
    if (!decoded.ok()) return 0;

    auto encoded = encode_source_scan_file(*decoded, kRules);
    if (!encoded.ok()) std::abort();
    if (read_source_scan_cache_bytes(*encoded, kRules) != *decoded) std::abort();
    auto again = decode_source_scan_payload(std::string_view(*encoded).substr(8, encoded->size() - 24));
    if (!again.ok() || *again != *decoded) std::abort();
    auto reencoded = encode_source_scan_file(*again, kRules);
    if (!reencoded.ok() || *reencoded != *encoded) std::abort();
    return 0;
}

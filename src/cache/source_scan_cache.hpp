#pragma once
// The on-disk cache of per-file scan results, keyed by source path, so that unchanged files are
// neither read nor parsed again. Loading never fails: an unusable file only means a slower run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"
#include "model/scan_records.hpp"

namespace ombrix::cache {

// Nanoseconds since 1970 need more than 64 bits to cover every time a file system can report.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

struct CachedScan {
    Int128 mtime = 0;   // last-write time when scanned, ns since 1970-01-01 00:00 UTC
    uint64_t size = 0;  // file size in bytes when scanned
    model::FileScan scan;
    bool operator==(const CachedScan&) const = default;
};

// Key: the source file's path text, as the project scan forms it.
using SourceScanCache = std::unordered_map<std::string, CachedScan>;

inline constexpr std::string_view kCacheMagic = "OMBX";
inline constexpr uint32_t kCacheVersion = 4;
// The file ends with a trailer: these four bytes, the little-endian u32 version of the extraction
// rules the scans were made with, and the little-endian u64 SipHash-1-3 (keys 0, 0) of every byte
// before the hash. `rules_version` below is that version: the project scan passes the extractor's.
inline constexpr std::string_view kTrailerMagic = "OSUM";

// root/.ombrix/cache/source_scan.bin, built without looking at the disk.
std::filesystem::path source_scan_cache_path(const std::filesystem::path& root);

// Fails with "refusing to follow a symbolic link: {}" (the link's path) when root/.ombrix or
// root/.ombrix/cache is a symbolic link: a link committed to a repository would otherwise send the
// cache outside it. Missing folders are fine.
Status check_cache_folders(const std::filesystem::path& root);

// Reads the cache file. A missing, short or foreign file, one of another version, one without the
// trailer or made with other extraction rules gives an empty cache silently; a damaged file (wrong
// checksum, bad payload) gives an empty cache and one warning.
SourceScanCache load_source_scan_cache(const std::filesystem::path& path, uint32_t rules_version);

// Writes the whole cache to `path` (temporary file, then rename), creating the folder first.
Status save_source_scan_cache(const std::filesystem::path& path, const SourceScanCache& cache,
                              uint32_t rules_version);

// What load does with the file's bytes once read: header, trailer and checksum checks, then the
// payload decode.
SourceScanCache read_source_scan_cache_bytes(std::string_view file_bytes, uint32_t rules_version);

// The payload alone (the bytes between the 8-byte header and the trailer), or what is wrong with
// it; the last entry must end exactly at the payload's end.
Result<SourceScanCache> decode_source_scan_payload(std::string_view payload);

// The whole file: header, payload and trailer. Entries are written in ascending key order so that
// equal caches give equal files. Fails only if the sizing pass and the writing pass disagree.
Result<std::string> encode_source_scan_file(const SourceScanCache& cache, uint32_t rules_version);

}  // namespace ombrix::cache

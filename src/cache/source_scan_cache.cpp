/*
 * Persists a cache of per-file source scans keyed by text, each entry holding a signed 128-bit
 * modification time, a size and the scan itself, in a hand-written binary format. A file is an
 * 8-byte header (magic, u32 format version), then the payload, then a 16-byte trailer (magic, u32
 * rules version, SipHash-1-3 of every byte before the hash). Encoding runs one templated walk
 * twice: first through SizeSink to size the buffer, then through BufferSink to fill it. Decoder
 * reads the same field order back, checking bounds at every step. Loading never fails: a mismatch
 * or damage yields an empty cache, with a warning only for a bad checksum or a payload that does
 * not decode.
 */
#include "cache/source_scan_cache.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/log.hpp"
#include "core/siphash.hpp"
#include "core/unicode.hpp"

// Own codec, no library: the byte layout is fixed down to the integer markers, and hostile counts must be bounded.

namespace ombrix::cache {

namespace {

using model::DeclaredType;
using model::FileScan;
using model::MethodMetrics;
using model::SourceSpan;
using model::TextPair;
using model::TypeKind;
using model::TypeMetrics;
using model::TypeRecord;

// Integer form: 0 to 250 is the byte itself; 251, 252, 253 and 254 announce 2, 4, 8 or 16
// little-endian bytes; 255 is invalid. For example, 300 is FB 2C 01.
constexpr uint8_t kMaxInline = 250;
constexpr uint8_t kMarker16 = 251;
constexpr uint8_t kMarker32 = 252;
constexpr uint8_t kMarker64 = 253;
constexpr uint8_t kMarker128 = 254;
// Four magic bytes followed by the u32 format version.
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 16;  // "OSUM", u32 rules version, u64 hash

// Reads sizeof(T) little-endian bytes from the front of `bytes`; the caller must supply at least
// that many.
template <typename T>
T load_le(std::string_view bytes) {
    T v = 0;
    for (int i = static_cast<int>(sizeof(T)) - 1; i >= 0; --i) {
        v = static_cast<T>((v << 8) | static_cast<uint8_t>(bytes[i]));
    }
    return v;
}

template <typename T>
void store_le(char* out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The fewest bytes one element of each kind takes in the payload (every integer one byte, every
// list and text empty, every optional absent). A count larger than the bytes left divided by this
// cannot be satisfied, so the decoder rejects it before reserving anything.
constexpr size_t kMinText = 1;
// A pair is two text lengths, a declared type is a kind code plus a name length, and a span is
// three integers.
constexpr size_t kMinPair = 2;
constexpr size_t kMinDeclaredType = 2;
constexpr size_t kMinSpan = 3;
// The name length, four counters, the file tag and three list counts.
constexpr size_t kMinMethod = 1 + 4 + 1 + 3;
// The fqn length, three counters and six list counts (spans, methods, bases, attributes,
// referenced types, member types).
constexpr size_t kMinTypeRecord = 1 + 3 + 6;
// The key length, mtime, size and the scan's five list counts.
constexpr size_t kMinEntry = 1 + 1 + 1 + 5;

// ---------------------------------------------------------------------------------------------
// Encoding: the same templated walk runs twice, once counting bytes and once filling the buffer.

class SizeSink {
public:
    // Counts what a BufferSink would write, so the same encode walk yields the exact payload
    // length.
    void byte(uint8_t) { ++size_; }
    void bytes(const void*, size_t n) { size_ += n; }
    size_t size() const { return size_; }

private:
    size_t size_ = 0;
};

// Writes through a raw pointer with no bounds check; the buffer must already be sized by a
// SizeSink pass over the same entries.
class BufferSink {
public:
    explicit BufferSink(char* out) : out_(out) {}
    void byte(uint8_t b) { *out_++ = static_cast<char>(b); }
    void bytes(const void* src, size_t n) {
        // An empty text writes nothing and leaves the pointer where it was.
        if (n == 0) return;
        std::memcpy(out_, src, n);
        out_ += n;
    }
    const char* position() const { return out_; }

private:
    char* out_;
};

template <typename Sink>
void put_le(Sink& sink, uint8_t marker, UInt128 value, int width) {
    // One marker byte plus up to 16 value bytes.
    uint8_t buf[17];
    buf[0] = marker;
    // Lowest byte first.
    for (int i = 0; i < width; ++i) buf[1 + i] = static_cast<uint8_t>(value >> (8 * i));
    sink.bytes(buf, static_cast<size_t>(width) + 1);
}

template <typename Sink>
void encode_uint(Sink& sink, uint64_t value) {
    // Always the smallest form that holds the value, so a value always encodes to the same bytes.
    if (value <= kMaxInline) {
        sink.byte(static_cast<uint8_t>(value));
    } else if (value <= 0xFFFFu) {
        put_le(sink, kMarker16, value, 2);
    } else if (value <= 0xFFFFFFFFu) {
        put_le(sink, kMarker32, value, 4);
    } else {
        put_le(sink, kMarker64, value, 8);
    }
}

template <typename Sink>
void encode_u128(Sink& sink, UInt128 value) {
    // Values that fit in 64 bits take the shorter forms; only wider ones use marker 254.
    if (value > UINT64_MAX) {
        put_le(sink, kMarker128, value, 16);
    } else {
        encode_uint(sink, static_cast<uint64_t>(value));
    }
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so small times of either sign stay short. `value >> 127` is all
// ones for a negative value and zero otherwise.
UInt128 zigzag(Int128 value) {
    // Twice the value for value >= 0, minus twice the value minus 1 below; done on unsigned bits.
    return (static_cast<UInt128>(value) << 1) ^ static_cast<UInt128>(value >> 127);
}

Int128 unzigzag(UInt128 value) {
    // `~(value & 1) + 1` is all ones for odd input and zero for even, undoing the sign fold: 3
    // becomes 1 XOR all ones, which is -2.
    return static_cast<Int128>((value >> 1) ^ (~(value & 1) + 1));
}

template <typename Sink>
void encode_text(Sink& sink, const std::string& text) {
    // The byte count, then the raw bytes with no terminator.
    encode_uint(sink, text.size());
    sink.bytes(text.data(), text.size());
}

template <typename Sink>
void encode_texts(Sink& sink, const std::vector<std::string>& texts) {
    encode_uint(sink, texts.size());
    for (const auto& t : texts) encode_text(sink, t);
}

template <typename Sink>
void encode_string_pairs(Sink& sink, const std::vector<model::TextPair>& pairs) {
    encode_uint(sink, pairs.size());
    for (const auto& [first, second] : pairs) {
        encode_text(sink, first);
        encode_text(sink, second);
    }
}

template <typename Sink>
void encode_method(Sink& sink, const model::MethodMetrics& m) {
    encode_text(sink, m.name);
    encode_uint(sink, m.line_start);
    encode_uint(sink, m.line_end);
    encode_uint(sink, m.loc);
    encode_uint(sink, m.complexity);
    // A tag byte of 0 or 1 goes ahead of the value; decode_method reads it back through `present`.
    if (m.file) {
        sink.byte(1);
        encode_uint(sink, *m.file);
    } else {
        sink.byte(0);
    }
    encode_texts(sink, m.attributes);
    encode_texts(sink, m.referenced_types);
    encode_string_pairs(sink, m.invocations);
}

template <typename Sink>
void encode_type_record(Sink& sink, const model::TypeRecord& t) {
    const model::TypeMetrics& m = t.metrics;
    encode_text(sink, t.fqn);
    encode_uint(sink, m.loc);
    encode_uint(sink, m.members);
    encode_uint(sink, m.complexity);
    encode_uint(sink, m.spans.size());
    for (const auto& s : m.spans) {
        encode_uint(sink, s.file);
        encode_uint(sink, s.line_start);
        encode_uint(sink, s.line_end);
    }
    encode_uint(sink, m.methods.size());
    for (const auto& method : m.methods) encode_method(sink, method);
    encode_texts(sink, m.bases);
    encode_texts(sink, m.attributes);
    encode_texts(sink, m.referenced_types);
    encode_string_pairs(sink, m.member_types);
}

template <typename Sink>
void encode_file_scan(Sink& sink, const model::FileScan& scan) {
    encode_texts(sink, scan.usings);
    encode_texts(sink, scan.declared_namespaces);
    encode_uint(sink, scan.declared_types.size());
    for (const auto& d : scan.declared_types) {
        // The kind is written as its numeric code; decoding maps it back through
        // type_kind_from_code and rejects unknown codes.
        encode_uint(sink, static_cast<uint64_t>(d.kind));
        encode_text(sink, d.name);
    }
    encode_uint(sink, scan.types.size());
    for (const auto& t : scan.types) encode_type_record(sink, t);
    encode_texts(sink, scan.references);
}

using EntryList = std::vector<const SourceScanCache::value_type*>;

template <typename Sink>
void encode_payload(Sink& sink, const EntryList& entries) {
    // The field order here must match decode_payload exactly; entries arrive already sorted by
    // key.
    encode_uint(sink, entries.size());
    for (const auto* entry : entries) {
        encode_text(sink, entry->first);
        // The time is sign-folded so it can use the unsigned integer forms.
        encode_u128(sink, zigzag(entry->second.mtime));
        encode_uint(sink, entry->second.size);
        encode_file_scan(sink, entry->second.scan);
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding: the bytes are untrusted. Every read checks the bytes left first; the first failure
// stops the decode and keeps its description.

enum class Width { u32, u64, u128 };

// Reads the payload front to back through `p_`. Each method returns false on the first failure
// with `error_` set, so callers chain reads with && and stop there.
class Decoder {
public:
    // `base_offset` is added to positions in errors so they name bytes of the whole file, not of
    // the payload.
    Decoder(std::string_view data, size_t base_offset)
        : begin_(reinterpret_cast<const uint8_t*>(data.data())),
          p_(begin_),
          end_(begin_ + data.size()),
          base_(base_offset) {}

    const std::string& error() const { return error_; }

    // Fails unless every byte has been read.
    bool at_end() {
        if (p_ == end_) return true;
        return fail(p_, fmt::format("{} bytes left after the last entry", left()));
    }

    bool u32(uint32_t& out) {
        // Fast path for an inline byte; every other marker goes through `uint` with the width
        // check.
        if (p_ < end_ && *p_ <= kMaxInline) {
            out = *p_++;
            return true;
        }
        UInt128 v = 0;
        if (!uint(Width::u32, v)) return false;
        // The narrowing is exact because `uint` rejects markers wider than 32 bits for this width.
        out = static_cast<uint32_t>(v);
        return true;
    }

    bool u64(uint64_t& out) {
        if (p_ < end_ && *p_ <= kMaxInline) {
            out = *p_++;
            return true;
        }
        UInt128 v = 0;
        if (!uint(Width::u64, v)) return false;
        out = static_cast<uint64_t>(v);
        return true;
    }

    bool u128(UInt128& out) { return uint(Width::u128, out); }

    // A count of elements each at least `min_size` bytes long; rejected when they cannot fit in
    // the bytes left, so a hostile count never reaches an allocation.
    bool count(size_t& out, size_t min_size) {
        const uint8_t* start = p_;
        uint64_t n = 0;
        if (!u64(n)) return false;
        // The bytes left are measured after the count itself. For example, with 10 bytes left and
        // elements of at least 3 bytes, a count of 4 is rejected because 10 / 3 is 3.
        if (n > left() / min_size) {
            return fail(start, fmt::format("count {} needs more than the {} bytes left", n, left()));
        }
        out = static_cast<size_t>(n);
        return true;
    }

    bool text(std::string& out) {
        const uint8_t* start = p_;
        uint64_t n = 0;
        if (!u64(n)) return false;
        // A length beyond the bytes left is rejected before anything is copied.
        if (n > left()) {
            return fail(start, fmt::format("text of {} bytes runs past the end ({} bytes left)", n, left()));
        }
        std::string_view bytes(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
        if (!is_utf8(bytes)) return fail(start, "text is not valid UTF-8");
        out.assign(bytes);
        p_ += n;
        return true;
    }

    bool type_kind(model::TypeKind& out) {
        const uint8_t* start = p_;
        uint64_t code = 0;
        if (!u64(code)) return false;
        auto kind = model::type_kind_from_code(code);
        if (!kind) return fail(start, fmt::format("type kind code {} is out of range", code));
        out = *kind;
        return true;
    }

    // The tag of an optional value: true when a value follows.
    bool present(bool& out) {
        // Unlike an integer, the tag is one raw byte, never a marker form.
        if (p_ == end_) return fail(p_, "data ends inside an optional value");
        const uint8_t tag = *p_;
        if (tag > 1) return fail(p_, fmt::format("optional tag {} is neither 0 nor 1", tag));
        ++p_;
        out = tag == 1;
        return true;
    }

    template <typename T, typename Fn>
    bool list(std::vector<T>& out, size_t min_size, Fn&& element) {
        size_t n = 0;
        if (!count(n, min_size)) return false;
        // Cleared first, so a list read into a used vector replaces its contents; the reserve is
        // bounded by the check in `count`.
        out.clear();
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // Each element is default-constructed and then filled in place; on failure the partly
            // read element stays and decoding stops.
            out.emplace_back();
            if (!element(out.back())) return false;
        }
        return true;
    }

    bool texts(std::vector<std::string>& out) {
        return list(out, kMinText, [this](std::string& t) { return text(t); });
    }

    bool string_pairs(std::vector<model::TextPair>& out) {
        return list(out, kMinPair, [this](model::TextPair& p) { return text(p.first) && text(p.second); });
    }

private:
    size_t left() const { return static_cast<size_t>(end_ - p_); }

    bool fail(const uint8_t* at, std::string what) {
        error_ = fmt::format("{} at byte {}", what, base_ + static_cast<size_t>(at - begin_));
        return false;
    }

    bool uint(Width width, UInt128& out) {
        const uint8_t* start = p_;
        if (p_ == end_) return fail(start, "data ends inside an integer");
        const uint8_t marker = *p_;
        int bytes = 0;
        switch (marker) {
            case kMarker16: bytes = 2; break;
            case kMarker32: bytes = 4; break;
            case kMarker64: bytes = 8; break;
            case kMarker128: bytes = 16; break;
            case 255: return fail(start, "integer marker 255 is not valid");
            default:
                // Any marker from 0 to 250 is the value itself.
                ++p_;
                out = marker;
                return true;
        }
        // A u32 takes at most marker 252 and a u64 at most 253. Non-minimal forms, such as 5
        // written with marker 251, are still accepted.
        if ((width == Width::u32 && marker >= kMarker64) || (width == Width::u64 && marker == kMarker128)) {
            return fail(start, fmt::format("integer marker {} is too wide for a {}-bit value", marker,
                                           width == Width::u32 ? 32 : 64));
        }
        // `bytes + 1` because `p_` still points at the marker.
        if (left() < static_cast<size_t>(bytes) + 1) return fail(start, "data ends inside an integer");
        UInt128 v = 0;
        // Assembled from the highest byte `p_[bytes]` down to `p_[1]`, which is the lowest.
        for (int i = bytes; i >= 1; --i) v = (v << 8) | p_[i];
        p_ += bytes + 1;
        out = v;
        return true;
    }

    static bool is_utf8(std::string_view bytes) {
        for (unsigned char c : bytes) {
            // ASCII-only text skips the full validator; the first byte at or above 0x80 hands the
            // whole text to it.
            if (c >= 0x80) return unicode::is_valid_utf8(bytes);
        }
        return true;
    }

    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
    size_t base_;
    std::string error_;
};

bool decode_span(Decoder& d, model::SourceSpan& s) {
    return d.u32(s.file) && d.u32(s.line_start) && d.u32(s.line_end);
}

bool decode_method(Decoder& d, model::MethodMetrics& m) {
    if (!(d.text(m.name) && d.u32(m.line_start) && d.u32(m.line_end) && d.u32(m.loc) && d.u32(m.complexity))) {
        return false;
    }
    bool has_file = false;
    if (!d.present(has_file)) return false;
    if (has_file) {
        uint32_t file = 0;
        if (!d.u32(file)) return false;
        m.file = file;
    }
    return d.texts(m.attributes) && d.texts(m.referenced_types) && d.string_pairs(m.invocations);
}

bool decode_method_metrics_list(Decoder& d, std::vector<model::MethodMetrics>& out) {
    return d.list(out, kMinMethod, [&d](model::MethodMetrics& m) { return decode_method(d, m); });
}

bool decode_type_record(Decoder& d, model::TypeRecord& t) {
    model::TypeMetrics& m = t.metrics;
    return d.text(t.fqn) && d.u32(m.loc) && d.u32(m.members) && d.u32(m.complexity) &&
           d.list(m.spans, kMinSpan, [&d](model::SourceSpan& s) { return decode_span(d, s); }) &&
           decode_method_metrics_list(d, m.methods) && d.texts(m.bases) && d.texts(m.attributes) &&
           d.texts(m.referenced_types) && d.string_pairs(m.member_types);
}

bool decode_file_scan(Decoder& d, model::FileScan& scan) {
    return d.texts(scan.usings) && d.texts(scan.declared_namespaces) &&
           d.list(scan.declared_types, kMinDeclaredType,
                  [&d](model::DeclaredType& t) { return d.type_kind(t.kind) && d.text(t.name); }) &&
           d.list(scan.types, kMinTypeRecord, [&d](model::TypeRecord& t) { return decode_type_record(d, t); }) &&
           d.texts(scan.references);
}

bool decode_payload(Decoder& d, SourceScanCache& cache) {
    size_t n = 0;
    if (!d.count(n, kMinEntry)) return false;
    cache.reserve(n);
    std::string key;
    for (size_t i = 0; i < n; ++i) {
        CachedScan entry;
        UInt128 mtime = 0;
        // Same order as encode_payload: key, mtime, size, scan.
        if (!(d.text(key) && d.u128(mtime) && d.u64(entry.size) && decode_file_scan(d, entry.scan))) return false;
        entry.mtime = unzigzag(mtime);
        // A key met twice keeps its later entry.
        cache.insert_or_assign(std::move(key), std::move(entry));
        // The moved-from key is reset to a known empty state before the next read reuses it.
        key.clear();
    }
    return true;
}

}  // namespace

std::filesystem::path source_scan_cache_path(const std::filesystem::path& root) {
    return root / ".ombrix" / "cache" / "source_scan.bin";
}

Result<SourceScanCache> decode_source_scan_payload(std::string_view payload) {
    Decoder d(payload, kHeaderSize);
    SourceScanCache cache;
    // Trailing bytes fail too; on any failure the partly built cache is discarded.
    if (!decode_payload(d, cache) || !d.at_end()) return Error(d.error());
    return cache;
}

SourceScanCache read_source_scan_cache_bytes(std::string_view file_bytes, uint32_t rules_version) {
    // Too short or wrong magic: an empty cache without a warning.
    if (file_bytes.size() < kHeaderSize || file_bytes.substr(0, 4) != kCacheMagic) return {};
    // A file of another format version is ignored silently.
    if (load_le<uint32_t>(file_bytes.substr(4)) != kCacheVersion) return {};
    // No trailer: an older build's file, another tool's, or one with bytes appended. Like a file of
    // another version it is not ours to trust, and the next save replaces it.
    if (file_bytes.size() < kHeaderSize + kTrailerSize) return {};
    const std::string_view trailer = file_bytes.substr(file_bytes.size() - kTrailerSize);
    if (trailer.substr(0, 4) != kTrailerMagic) return {};
    // The hash first: a damaged rules version must warn like any other damage.
    if (siphash13(file_bytes.data(), file_bytes.size() - 8) != load_le<uint64_t>(trailer.substr(8))) {
        log::warn("ombrix::cache", "source-scan cache decode failed; starting fresh: checksum mismatch");
        return {};
    }
    // An intact file written under other rules is dropped silently, as a change rather than
    // damage.
    if (load_le<uint32_t>(trailer.substr(4)) != rules_version) return {};
    auto decoded =
        decode_source_scan_payload(file_bytes.substr(kHeaderSize, file_bytes.size() - kHeaderSize - kTrailerSize));
    if (!decoded) {
        log::warn("ombrix::cache", "source-scan cache decode failed; starting fresh: {}", decoded.error().joined());
        return {};
    }
    return std::move(decoded).value();
}

SourceScanCache load_source_scan_cache(const std::filesystem::path& path, uint32_t rules_version) {
    // Any read failure, the size cap included, gives an empty cache without a warning.
    auto bytes = fs::read_file(path, fs::max_cache_file);
    if (!bytes) return {};
    return read_source_scan_cache_bytes(*bytes, rules_version);
}

Result<std::string> encode_source_scan_file(const SourceScanCache& cache, uint32_t rules_version) {
    EntryList entries;
    entries.reserve(cache.size());
    for (const auto& entry : cache) entries.push_back(&entry);
    // Sorted by key so one cache always encodes to the same bytes, whatever the container's
    // iteration order.
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });

    SizeSink sizer;
    encode_payload(sizer, entries);
    // Zero-filled at its final size; both passes must produce the same number of bytes.
    std::string out(kHeaderSize + sizer.size() + kTrailerSize, '\0');
    std::memcpy(out.data(), kCacheMagic.data(), 4);
    store_le<uint32_t>(out.data() + 4, kCacheVersion);
    BufferSink writer(out.data() + kHeaderSize);
    encode_payload(writer, entries);
    const size_t written = static_cast<size_t>(writer.position() - out.data());
    // The fill pass must end exactly where the trailer starts; otherwise encoding fails instead of
    // placing the trailer at the wrong offset.
    if (written != out.size() - kTrailerSize) {
        return make_error("payload filled {} bytes of the {} it was sized for", written - kHeaderSize,
                          sizer.size());
    }
    char* trailer = out.data() + written;
    std::memcpy(trailer, kTrailerMagic.data(), 4);
    store_le<uint32_t>(trailer + 4, rules_version);
    // Computed last, over the header, the payload and the trailer bytes just written, matching the
    // check in read_source_scan_cache_bytes.
    store_le<uint64_t>(trailer + 8, siphash13(out.data(), out.size() - 8));
    return out;
}

Status check_cache_folders(const std::filesystem::path& root) {
    // `source_scan_cache_path({})` is the relative ".ombrix/cache/source_scan.bin"; its parent
    // ".ombrix/cache" is the folder path checked below `root`.
    return fs::check_no_links_below(root, source_scan_cache_path({}).parent_path());
}

Status save_source_scan_cache(const std::filesystem::path& path, const SourceScanCache& cache,
                              uint32_t rules_version) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        // Folders that already exist are not an error.
        std::filesystem::create_directories(parent, ec);
        if (ec) return os_error(ec.value()).context(fmt::format("creating cache dir {}", parent.string()));
    }
    // Encoding finishes before any write, so an encoding error leaves an existing cache file
    // untouched.
    auto bytes = encode_source_scan_file(cache, rules_version);
    if (!bytes) return std::move(bytes).error().context("encoding source-scan cache");
    auto written = fs::write_file_atomic(path, *bytes);
    if (!written) return std::move(written).error().context(fmt::format("writing {}", path.string()));
    return {};
}

}  // namespace ombrix::cache

/*
 * Tests for the source-scan cache file: the encoder and decoder, the loader that reads a file and
 * silently or noisily falls back to an empty cache, the saver that writes a file into place, and
 * the folder checks around them. Payloads are built by hand from byte lists and wrapped in the
 * 8-byte header and a 16-byte trailer, so the format is fixed byte for byte on both sides. A
 * replaced global operator new records the largest single request, so a test can show that counts
 * read from the file are checked before anything is reserved. The fixture gives each test a fresh
 * temporary folder and captures standard error around each decode.
 */
#include "cache/source_scan_cache.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

#include "core/log.hpp"
#include "core/siphash.hpp"

// Records the largest single allocation request, so a test can prove that a hostile count in the
// file never turns into a huge allocation.
namespace {
// Largest size seen by the replaced operator new since a test last set it to 0; it is atomic
// because any thread may allocate.
std::atomic<size_t> g_largest_allocation{0};
}  // namespace

// Replaces the global allocation function for the whole test binary, so every plain new and every
// std::string or std::vector growth passes through here.
__attribute__((noinline)) void* operator new(size_t size) {
    size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    // Raises the recorded maximum without a lock: on failure compare_exchange_weak reloads seen,
    // and the loop stops once the stored value is already at least size.
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
    // A zero-byte request still has to return a distinct pointer, so it asks malloc for one byte;
    // a null result becomes std::bad_alloc as operator new requires.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms pair with the malloc above; the sized form ignores the size.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace ombrix::cache {
namespace {

namespace fsys = std::filesystem;
using model::DeclaredType;
using model::FileScan;
using model::MethodMetrics;
using model::SourceSpan;
using model::TypeKind;
using model::TypeMetrics;
using model::TypeRecord;

// Builds a byte string from ints, so values from 128 to 255 can be written as plain numbers and
// land as the matching char.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Magic "OMBX" followed by format version 4 as a 32-bit little-endian number; the "version 3" and
// "version 4 big-endian" cases below rely on that reading.
const std::string kHeader = bytes({'O', 'M', 'B', 'X', 4, 0, 0, 0});
// Extraction-rules version written into every trailer; the loader ignores a file whose trailer
// carries a different value.
constexpr uint32_t kRules = 1;

// `body` (header and payload) followed by a trailer for `rules`, with the right checksum.
std::string with_trailer(std::string body, uint32_t rules = kRules) {
    // The trailer is "OSUM", the rules version as 4 little-endian bytes, then a 64-bit SipHash,
    // also little-endian.
    body += "OSUM";
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(rules >> (8 * i)));
    // The hash covers everything before it: header, payload, "OSUM" and the rules bytes, so
    // changing the rules field also breaks the checksum.
    const uint64_t hash = siphash13(body.data(), body.size());
    for (int i = 0; i < 8; ++i) body.push_back(static_cast<char>(hash >> (8 * i)));
    return body;
}

// A whole file around `payload`.
std::string file_of(const std::string& payload) { return with_trailer(kHeader + payload); }

// Encodes with the current rules, records a test failure if encoding fails, and then returns an
// empty string so the comparison that follows fails as well.
std::string encode(const SourceScanCache& cache) {
    auto encoded = encode_source_scan_file(cache, kRules);
    EXPECT_TRUE(encoded.ok());
    return encoded.ok() ? *encoded : std::string();
}

// A scan that reaches the edges of the format: values at and past the one-byte limit, UINT32_MAX,
// an engaged and an empty optional, duplicate list items, non-ASCII text and a 300-byte string.
model::FileScan rich_scan() {
    model::MethodMetrics run{"Run", 12, 20, 9, 3, std::nullopt, {"[HttpGet(\"x\")]"}, {"Task", "Widget"}, {{"repo", "Save"}, {"this.log", "Info"}}};
    // The second method takes the empty optional path in the first method's slot and an engaged
    // one with a value above 2^31 here, so both optional tags and the wide integer forms appear.
    model::MethodMetrics op{"<anonymous>", 70000, 70001, 2, UINT32_MAX, 4000000000u, {}, {}, {}};
    model::TypeMetrics widget;
    widget.loc = 300;
    widget.members = 251;
    widget.complexity = 65536;
    widget.spans = {{0, 10, 309}, {7, 1, 1}};
    widget.methods = {run, op};
    // Duplicates are kept on purpose: the round trip must give back each list as it was, without
    // deduplicating it.
    widget.bases = {"IWidget", "IWidget"};
    widget.attributes = {"[Serializable]"};
    widget.referenced_types = {"Task", "Widget", "Zürich"};
    widget.member_types = {{"_name", "String"}, {"Größe", "Int32"}};
    model::FileScan scan;
    scan.usings = {"System", "System.Linq", "System"};
    scan.declared_namespaces = {"Acme.Ünïcode"};
    scan.declared_types = {{model::TypeKind::class_, "Acme.Widget"}, {model::TypeKind::record_struct, "Acme.Widget.Point"},
                           {model::TypeKind::delegate_, "Acme.Handler"}};
    scan.types = {{"Acme.Widget", widget}, {"Acme.Widget.Point", {}}, {"Acme.Handler", {}}};
    // A 300-byte string has a length of at least 251, so it is written with a marker and a
    // two-byte length.
    scan.references = {"Task", "Task", std::string(300, 'T')};
    return scan;
}

SourceScanCache rich_cache() {
    SourceScanCache cache;
    // The mtime is far beyond 32 bits, and the size 12345 needs the two-byte form.
    cache["src/App/Widget.cs"] = {1'700'000'000'123'456'789, 12345, rich_scan()};
    cache["src/App/Empty.cs"] = {-1, 0, {}};
    // Int128 minimum, built as -(max) - 1 because the maximum is all ones shifted right by one;
    // with zigzag this is the widest value the mtime field must carry.
    const Int128 lowest = -(static_cast<Int128>(static_cast<UInt128>(-1) >> 1)) - 1;
    cache["src/App/Ränder.cs"] = {lowest, UINT64_MAX, {}};
    // Int128 maximum as the mtime and a size of 251, the smallest value that needs the wider
    // marker.
    cache["src/App/Later.cs"] = {static_cast<Int128>(static_cast<UInt128>(-1) >> 1), 251, {}};
    return cache;
}

// Each test gets a fresh temporary folder, and standard error is captured around decoding, so
// warnings can be checked exactly.
class SourceScanCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sets up the logger from the environment so that warnings during decoding are written to
        // standard error.
        log::init_from_env();
        // The folder is held in an optional so TearDown can destroy it, and with it the folder, at
        // a chosen point.
        tmp_.emplace("cache-test");
        dir_ = tmp_->path();
    }
    void TearDown() override { tmp_.reset(); }

    // Decodes file bytes as load does and returns what was written on standard error meanwhile.
    std::string read_capturing_stderr(std::string_view file, SourceScanCache& out) {
        ::testing::internal::CaptureStderr();
        // Any earlier content of out is overwritten by the result, so a prefilled cache shows
        // whether stale entries survive.
        out = read_source_scan_cache_bytes(file, kRules);
        return ::testing::internal::GetCapturedStderr();
    }

    // Empty until SetUp runs; dir_ is a copy of its path.
    std::optional<testing::TempDir> tmp_;
    fsys::path dir_;
};

TEST_F(SourceScanCacheTest, ExampleFilesEncodeAndDecodeByteForByte) {
    struct Case {
        const char* what;
        SourceScanCache cache;
        std::string payload;
    };
    // Integers use one byte below 251; markers 251, 252, 253 and 254 are followed by 2, 4, 8 and
    // 16 little-endian bytes. The mtime is zigzagged, so 1 gives 2, -1 gives 1 and -2 gives 3.
    // Each entry is a key (length plus bytes), mtime, size, then the counts of usings, namespaces,
    // declared types, type records and references, which gives the trailing five zeros.
    const std::vector<Case> cases = {
        {"empty cache", {}, bytes({0})},
        {"one entry", {{"a.cs", {1, 3, {}}}}, bytes({1, 4, 'a', '.', 'c', 's', 2, 3, 0, 0, 0, 0, 0})},
        {"mtime -1", {{"a.cs", {-1, 0, {}}}}, bytes({1, 4, 'a', '.', 'c', 's', 1, 0, 0, 0, 0, 0, 0})},
        {"mtime -2, size 250", {{"a", {-2, 250, {}}}}, bytes({1, 1, 'a', 3, 250, 0, 0, 0, 0, 0})},
        {"size 251 takes the 2-byte form", {{"a", {0, 251, {}}}}, bytes({1, 1, 'a', 0, 251, 251, 0, 0, 0, 0, 0, 0})},
        {"size 65535", {{"a", {0, 65535, {}}}}, bytes({1, 1, 'a', 0, 251, 0xFF, 0xFF, 0, 0, 0, 0, 0})},
        {"size 65536 takes the 4-byte form", {{"a", {0, 65536, {}}}},
         bytes({1, 1, 'a', 0, 252, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"size 2^32 takes the 8-byte form", {{"a", {0, 1ull << 32, {}}}},
         bytes({1, 1, 'a', 0, 253, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"mtime 2^63 zigzags past 64 bits", {{"a", {static_cast<Int128>(1) << 63, 0, {}}}},
         bytes({1, 1, 'a', 254, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"one declared type and one record",
         {{"a", {0, 0, {{}, {}, {{model::TypeKind::enum_, "E"}}, {{"E", {1, 2, 3, {{0, 4, 4}}, {}, {}, {}, {}, {}}}}, {}}}}},
         bytes({1, 1, 'a', 0, 0, 0, 0, 1, 5, 1, 'E', 1, 1, 'E', 1, 2, 3, 1, 0, 4, 4, 0, 0, 0, 0, 0, 0})},
        {"a method with a file index",
         {{"a",
           {0, 0, {{}, {}, {}, {{"T", {0, 0, 0, {}, {{"M", 1, 2, 2, 0, 5, {}, {}, {{"r", "m"}}}}, {}, {}, {}, {}}}}, {}}}}},
         bytes({1, 1, 'a', 0, 0, 0, 0, 0, 1, 1, 'T', 0, 0, 0, 0, 1, 1, 'M', 1, 2, 2, 0, 1, 5, 0, 0, 1, 1, 'r', 1, 'm',
                0, 0, 0, 0, 0})},
    };
    // Each example is checked both ways: the encoder must produce exactly these bytes, and the
    // decoder must rebuild exactly this cache without writing a warning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.cache), file_of(c.payload));
        SourceScanCache decoded;
        EXPECT_EQ(read_capturing_stderr(file_of(c.payload), decoded), "");
        EXPECT_EQ(decoded, c.cache);
    }
}

TEST_F(SourceScanCacheTest, ExampleFilesEndWithTheTrailerByteForByte) {
    // The checksums were computed apart from our SipHash code, so these also pin the hashed range.
    const std::string empty = bytes({'O', 'M', 'B', 'X', 4, 0, 0, 0, 0, 'O', 'S', 'U', 'M', 1, 0, 0, 0,
                                     0x6A, 0x3A, 0x23, 0x28, 0xC2, 0x6F, 0x6C, 0x01});
    const std::string one = bytes({'O', 'M', 'B', 'X', 4, 0, 0, 0, 1, 4, 'a', '.', 'c', 's', 2, 3, 0, 0, 0, 0, 0,
                                   'O', 'S', 'U', 'M', 1, 0, 0, 0, 0xF6, 0xD9, 0xA6, 0x77, 0xE3, 0xF1, 0xD7, 0x17});
    // Encoding the empty cache must give the first file exactly, header and trailer included.
    EXPECT_EQ(encode({}), empty);
    EXPECT_EQ(encode({{"a.cs", {1, 3, {}}}}), one);
    // Prefilled with a "stale" entry so the test shows that decoding replaces the whole cache and
    // does not merge into it.
    SourceScanCache decoded{{"stale", {}}};
    EXPECT_EQ(read_capturing_stderr(one, decoded), "");
    EXPECT_EQ(decoded, (SourceScanCache{{"a.cs", {1, 3, {}}}}));
}

TEST_F(SourceScanCacheTest, RichCacheRoundTripsThroughTheFile) {
    const SourceScanCache cache = rich_cache();
    const fsys::path path = source_scan_cache_path(dir_ / "repo");
    ASSERT_TRUE(save_source_scan_cache(path, cache, kRules).ok());
    ::testing::internal::CaptureStderr();
    // Saving and loading go through the real path helper, so the folder under the repository root
    // is created on the way.
    const SourceScanCache loaded = load_source_scan_cache(path, kRules);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded, cache);
    // Confirms the fixture really carries the -1 mtime, so the equality above covers that value.
    EXPECT_EQ(cache.at("src/App/Empty.cs").mtime, -1);
}

TEST_F(SourceScanCacheTest, EqualCachesGiveEqualFilesWhateverTheInsertionOrder) {
    const SourceScanCache cache = rich_cache();
    SourceScanCache reversed;
    // Reserving 64 buckets gives the copy a different bucket layout and, together with the
    // reversed insertion, usually a different iteration order from the original.
    reversed.reserve(64);
    std::vector<std::string> keys;
    for (const auto& [key, _] : cache) keys.push_back(key);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) reversed.emplace(*it, cache.at(*it));
    // Equal bytes show that the encoder writes entries in an order that does not depend on the
    // hash map's iteration.
    EXPECT_EQ(encode(reversed), encode(cache));
}

TEST_F(SourceScanCacheTest, LenientForms) {
    struct Case {
        const char* what;
        std::string payload;
        SourceScanCache expected;
    };
    // The decoder accepts forms the encoder never writes: a value in a wider marker form than it
    // needs, and a repeated key, where the later entry wins.
    const std::vector<Case> cases = {
        {"wider marker than needed", bytes({251, 1, 0, 252, 1, 0, 0, 0, 'a', 251, 2, 0, 253, 3, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0}),
         {{"a", {1, 3, {}}}}},
        {"16-byte mtime with a small value", bytes({1, 1, 'a', 254, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,
                                                    0, 0, 0, 0, 0}),
         {{"a", {1, 3, {}}}}},
        {"a repeated key replaces the earlier entry", bytes({2, 1, 'a', 2, 3, 0, 0, 0, 0, 0, 1, 'a', 4, 5, 0, 0, 0, 0, 0}),
         {{"a", {2, 5, {}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScanCache decoded;
        EXPECT_EQ(read_capturing_stderr(file_of(c.payload), decoded), "");
        EXPECT_EQ(decoded, c.expected);
    }
}

TEST_F(SourceScanCacheTest, DamagedPayloadsWarnAndGiveAnEmptyCache) {
    // A first good entry precedes the damage, so the cases also show that nothing decoded is kept.
    // The padding after the damage keeps every count satisfiable, so the damage itself is what fails.
    const std::string good = bytes({1, 'g', 0, 0, 0, 0, 0, 0, 0});
    // Forty zero bytes, enough that any count reached after the damage can still be met.
    const std::string pad(40, '\0');
    struct Case {
        const char* what;
        std::string payload;
        const char* reason;
    };
    // Offsets in the messages count from the start of the file, so the payload's first byte is
    // byte 8 even when decode_source_scan_payload is given only the payload.
    const std::vector<Case> cases = {
        {"no entry count", "", "data ends inside an integer at byte 8"},
        {"marker 255", bytes({255}), "integer marker 255 is not valid at byte 8"},
        {"marker 254 on the entry count", bytes({254, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + pad,
         "too wide for a 64-bit value at byte 8"},
        {"marker 254 on a size",
         bytes({2}) + good + bytes({1, 'a', 0, 254, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + pad,
         "too wide for a 64-bit value at byte 21"},
        {"marker 254 on a text length", bytes({2}) + good + bytes({254}) + pad, "too wide for a 64-bit value at byte 18"},
        {"marker 253 on a 32-bit loc",
         bytes({2}) + good + bytes({1, 'a', 0, 0, 0, 0, 0, 1, 1, 'T', 253, 1, 0, 0, 0, 0, 0, 0, 0}) + pad,
         "too wide for a 32-bit value at byte 28"},
        {"marker 254 on a 32-bit line",
         bytes({2}) + good + bytes({1, 'a', 0, 0, 0, 0, 0, 1, 1, 'T', 0, 0, 0, 1, 0, 254}) + pad,
         "too wide for a 32-bit value at byte 33"},
        {"marker cut short", bytes({252, 1, 0}), "data ends inside an integer at byte 8"},
        {"text cut short", bytes({1, 20}) + "abcdefgh", "text of 20 bytes runs past the end (8 bytes left) at byte 9"},
        {"invalid UTF-8 in a key", bytes({2}) + good + bytes({2, 0xC3, 0x28, 0, 0, 0, 0, 0, 0, 0}),
         "text is not valid UTF-8 at byte 18"},
        {"lone continuation byte in a using", bytes({2}) + good + bytes({1, 'a', 0, 0, 1, 1, 0x80, 0, 0, 0, 0}),
         "text is not valid UTF-8 at byte 23"},
        {"encoded surrogate in a namespace",
         bytes({2}) + good + bytes({1, 'a', 0, 0, 0, 1, 3, 0xED, 0xA0, 0x80, 0, 0, 0}),
         "text is not valid UTF-8 at byte 24"},
        {"type kind 7", bytes({2}) + good + bytes({1, 'a', 0, 0, 0, 0, 1, 7, 1, 'T', 0, 0}) + pad,
         "type kind code 7 is out of range at byte 25"},
        {"type kind in the 2-byte form", bytes({2}) + good + bytes({1, 'a', 0, 0, 0, 0, 1, 251, 0, 1, 1, 'T', 0, 0}) + pad,
         "type kind code 256 is out of range at byte 25"},
        {"optional tag 2",
         bytes({2}) + good + bytes({1, 'a', 0, 0, 0, 0, 0, 1, 1, 'T', 0, 0, 0, 0, 1, 1, 'M', 1, 1, 1, 0, 2}) + pad,
         "optional tag 2 is neither 0 nor 1 at byte 39"},
        {"entry count beyond the data", bytes({2}) + good, "count 2 needs more than the 9 bytes left at byte 8"},
        {"huge entry count", bytes({253, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "count 18446744073709551615 needs more than the 0 bytes left at byte 8"},
        {"huge list count", bytes({1, 1, 'a', 0, 0, 252, 0xFF, 0xFF, 0xFF, 0x7F, 1, 'x', 0, 0, 0, 0}),
         "count 2147483647 needs more than the 6 bytes left at byte 13"},
        {"bytes between the last entry and the trailer", bytes({1, 1, 'a', 2, 3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 7}),
         "3 bytes left after the last entry at byte 18"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The payload decoder is checked directly for its message, then the same bytes are wrapped
        // into a full file to check what loading does with them.
        auto decoded = decode_source_scan_payload(c.payload);
        ASSERT_FALSE(decoded.ok());
        EXPECT_NE(decoded.error().message().find(c.reason), std::string::npos) << decoded.error().message();

        // The prefilled entry must disappear: on any decode failure the result is empty, not
        // partly decoded.
        SourceScanCache loaded{{"stale", {}}};
        const std::string err = read_capturing_stderr(file_of(c.payload), loaded);
        EXPECT_TRUE(loaded.empty());
        // The warning goes out under the ombrix::cache log target and embeds the decoder's own
        // message.
        EXPECT_NE(err.find("ombrix::cache"), std::string::npos) << err;
        EXPECT_NE(err.find("source-scan cache decode failed; starting fresh: " + decoded.error().message()),
                  std::string::npos)
            << err;
    }
}

TEST_F(SourceScanCacheTest, EveryTruncationOfAValidFileIsRejected) {
    const std::string file = encode(rich_cache());
    // Drops the 8-byte header and the 16-byte trailer, leaving the bare payload.
    const std::string payload = file.substr(8, file.size() - 24);
    // Every proper prefix of the payload must fail; a decoder that accepted one would have
    // silently dropped the entries after the cut.
    for (size_t length = 0; length < payload.size(); ++length) {
        auto decoded = decode_source_scan_payload(std::string_view(payload).substr(0, length));
        EXPECT_FALSE(decoded.ok()) << "payload cut at " << length;
    }
    // A file cut short has lost its trailer: ignored without a word, like an older build's file.
    for (size_t length = 0; length < file.size(); ++length) {
        SourceScanCache loaded;
        EXPECT_EQ(read_capturing_stderr(std::string_view(file).substr(0, length), loaded), "") << "cut at " << length;
        EXPECT_TRUE(loaded.empty());
    }
}

TEST_F(SourceScanCacheTest, EveryChangedByteIsCaught) {
    const std::string file = encode(rich_cache());
    const std::string warning = "source-scan cache decode failed; starting fresh: checksum mismatch";
    for (size_t at = 0; at < file.size(); ++at) {
        // Flipping the lowest bit, the highest bit and all bits covers single-bit and whole-byte
        // changes at every position.
        for (int flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = file;
            // Changes in the rules field, the 4 bytes after the trailer magic, also count as
            // damage, because the checksum covers those bytes and is checked before the rules
            // value.
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            SourceScanCache loaded;
            const std::string err = read_capturing_stderr(damaged, loaded);
            EXPECT_TRUE(loaded.empty()) << "byte " << at << " ^ " << flip;
            // The header and the trailer's magic decide whether the file is ours at all; past
            // them, every change is damage and is reported.
            const bool ours = at >= 8 && (at < file.size() - 16 || at >= file.size() - 12);
            if (ours) {
                EXPECT_NE(err.find(warning), std::string::npos) << "byte " << at << " ^ " << flip << ": " << err;
            } else {
                EXPECT_EQ(err, "") << "byte " << at << " ^ " << flip;
            }
        }
    }
}

TEST_F(SourceScanCacheTest, HugeCountsNeverReachAnAllocation) {
    const std::vector<std::string> payloads = {
        bytes({253, 0, 0, 0, 0, 0, 0, 0, 0x10}) + std::string(64, '\0'),            // 2^60 entries
        bytes({1, 1, 'a', 0, 0, 253, 0, 0, 0, 0, 0, 0, 1, 0}) + std::string(64, 0),  // 2^48 usings
        bytes({1, 1, 'a', 0, 0, 0, 0, 0, 252, 0, 0, 0, 0x10}) + std::string(64, 0),  // 2^28 type records
        bytes({1, 253, 0, 0, 0, 0, 0, 0, 0, 0x40}) + std::string(64, 'k'),           // 2^62-byte key
    };
    for (const auto& payload : payloads) {
        // Reset before each payload so the bound below applies to this decode alone.
        g_largest_allocation = 0;
        EXPECT_FALSE(decode_source_scan_payload(payload).ok());
        // 64 KiB is far below what any of the claimed counts would need, so the decoder must have
        // refused the count before reserving space.
        EXPECT_LT(g_largest_allocation.load(), 64u * 1024u);
    }
}

TEST_F(SourceScanCacheTest, ForeignOrShortFilesAreIgnoredSilently) {
    struct Case {
        const char* what;
        std::string file;
    };
    // One entry "a" with mtime 1 and size 3; every case is built around this payload.
    const std::string valid_payload = bytes({1, 1, 'a', 2, 3, 0, 0, 0, 0, 0});
    const std::string valid = file_of(valid_payload);
    // Each of these files is treated as not belonging to this format or these rules, so loading is
    // silent and gives an empty cache.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"7 bytes", kHeader.substr(0, 7)},
        {"the header alone", kHeader},
        {"version 3", with_trailer(bytes({'O', 'M', 'B', 'X', 3, 0, 0, 0}) + valid_payload)},
        {"version 4 big-endian", with_trailer(bytes({'O', 'M', 'B', 'X', 0, 0, 0, 4}) + valid_payload)},
        {"other magic", with_trailer(bytes({'O', 'M', 'B', 'Y', 4, 0, 0, 0}) + valid_payload)},
        {"lower-case magic", with_trailer(bytes({'o', 'm', 'b', 'x', 4, 0, 0, 0}) + valid_payload)},
        // Without the trailer: an older build's file, or one with bytes appended.
        {"no trailer", kHeader + valid_payload},
        {"no trailer, the empty cache", kHeader + bytes({0})},
        {"a byte appended", valid + "x"},
        {"lower-case trailer magic", kHeader + valid_payload + "osum" + valid.substr(valid.size() - 12)},
        // Made under other extraction rules: sound, but no longer what a scan would give.
        {"rules version 0", with_trailer(kHeader + valid_payload, 0)},
        {"rules version 2", with_trailer(kHeader + valid_payload, 2)},
        {"rules version 2^24", with_trailer(kHeader + valid_payload, 1u << 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScanCache loaded;
        EXPECT_EQ(read_capturing_stderr(c.file, loaded), "");
        EXPECT_TRUE(loaded.empty());
    }
}

TEST_F(SourceScanCacheTest, UnreadablePathsGiveAnEmptyCacheSilently) {
    // Reading /dev/zero never reaches an end of file, so the loader must stop on something other
    // than end of data.
    fsys::create_symlink("/dev/zero", dir_ / "zero.bin");
    // Opening a FIFO for reading blocks until a writer appears, so the loader must not open it for
    // a plain read; the link to it must not either.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.bin").c_str(), 0600), 0);
    fsys::create_symlink(dir_ / "fifo.bin", dir_ / "fifo-link.bin");
    for (const fsys::path& path : {dir_ / "missing.bin", dir_, dir_ / "missing" / "deeper.bin", dir_ / "zero.bin",
                                   dir_ / "fifo.bin", dir_ / "fifo-link.bin"}) {
        SCOPED_TRACE(path.string());
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(load_source_scan_cache(path, kRules).empty());  // must neither block nor read for ever
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(SourceScanCacheTest, CacheFoldersThatAreLinksAreRefused) {
    const fsys::path outside = dir_ / "outside";
    fsys::create_directories(outside);
    // Three layouts are refused: .ombrix is a link, .ombrix/cache is a link, and .ombrix is a
    // dangling link.
    const fsys::path plain = dir_ / "plain", link_top = dir_ / "top", link_cache = dir_ / "cache";
    fsys::create_directories(plain / ".ombrix/cache");
    fsys::create_directories(link_top);
    fsys::create_directory_symlink(outside, link_top / ".ombrix");
    fsys::create_directories(link_cache / ".ombrix");
    fsys::create_directory_symlink(outside, link_cache / ".ombrix/cache");
    const fsys::path dangling = dir_ / "dangling";
    fsys::create_directories(dangling);
    fsys::create_symlink(dir_ / "nowhere", dangling / ".ombrix");

    // A root that does not exist yet passes, since there is nothing to follow.
    EXPECT_TRUE(check_cache_folders(dir_ / "fresh").ok());  // nothing there yet
    EXPECT_TRUE(check_cache_folders(plain).ok());
    const std::pair<fsys::path, fsys::path> refused[] = {
        {link_top, link_top / ".ombrix"}, {link_cache, link_cache / ".ombrix/cache"}, {dangling, dangling / ".ombrix"}};
    for (const auto& [root, link] : refused) {
        const Status st = check_cache_folders(root);
        ASSERT_FALSE(st.ok()) << root;
        // The message names the first link on the path, not the root.
        EXPECT_EQ(st.error().joined(), "refusing to follow a symbolic link: " + link.string());
    }
}

TEST_F(SourceScanCacheTest, CachePathIsBuiltWithoutLookingAtTheDisk) {
    EXPECT_EQ(source_scan_cache_path("repo"), fsys::path("repo/.ombrix/cache/source_scan.bin"));
    // The result is a pure path join: a .sln file still gets the cache folder under itself, as if
    // it were a folder.
    EXPECT_EQ(source_scan_cache_path("x/App.sln"), fsys::path("x/App.sln/.ombrix/cache/source_scan.bin"));
}

// Lists a folder's entry names in sorted order, so comparisons do not depend on the order the
// directory is read in.
std::vector<std::string> folder_entries(const fsys::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fsys::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SourceScanCacheTest, SaveCreatesTheFolderAndReplacesTheFileWholly) {
    const fsys::path path = source_scan_cache_path(dir_);
    ASSERT_TRUE(save_source_scan_cache(path, rich_cache(), kRules).ok());
    const auto big = fsys::file_size(path);

    // A smaller file replacing a larger one must end up with no bytes of the old one left over.
    ASSERT_TRUE(save_source_scan_cache(path, {}, kRules).ok());
    EXPECT_EQ(testing::read_bytes(path), file_of(bytes({0})));
    EXPECT_LT(fsys::file_size(path), big);
    // Only the cache file remains, so no temporary file from the write is left next to it.
    EXPECT_EQ(folder_entries(path.parent_path()), std::vector<std::string>{"source_scan.bin"});
}

TEST_F(SourceScanCacheTest, SaveFailuresNameTheStepAndLeaveTheOldFile) {
    std::ofstream(dir_ / "App.sln") << "solution";
    const fsys::path under_file = source_scan_cache_path(dir_ / "App.sln");
    // The cache folder would have to be created under a regular file, so creating the folder fails
    // with ENOTDIR.
    auto saved = save_source_scan_cache(under_file, {}, kRules);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().joined(),
              fmt::format("creating cache dir {}: Not a directory", (dir_ / "App.sln/.ombrix/cache").string()));
    // The file in the way is left untouched.
    EXPECT_EQ(testing::read_bytes(dir_ / "App.sln"), "solution");

    // The target is a folder: the rename cannot replace it, and the folder stays.
    const fsys::path blocked = dir_ / "blocked.bin";
    // The target path is a non-empty folder, so the final rename fails after the data has been
    // written.
    fsys::create_directories(blocked / "inside");
    saved = save_source_scan_cache(blocked, rich_cache(), kRules);
    ASSERT_FALSE(saved.ok());
    // The first link in the error chain names the failed step and the target.
    EXPECT_EQ(saved.error().chain().front(), fmt::format("writing {}", blocked.string()));
    EXPECT_TRUE(fsys::is_directory(blocked / "inside"));
    // No temporary file is left in dir_ after the failed rename.
    EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"App.sln", "blocked.bin"}));
}

}  // namespace
}  // namespace ombrix::cache

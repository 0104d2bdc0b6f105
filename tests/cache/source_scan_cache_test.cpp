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

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/log.hpp"

// Records the largest single allocation request, so a test can prove that a hostile count in the
// file never turns into a huge allocation.
namespace {
std::atomic<size_t> g_largest_allocation{0};
}  // namespace

__attribute__((noinline)) void* operator new(size_t size) {
    size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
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

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

const std::string kHeader = bytes({'O', 'M', 'B', 'X', 4, 0, 0, 0});

std::string encode(const SourceScanCache& cache) {
    auto encoded = encode_source_scan_file(cache);
    EXPECT_TRUE(encoded.ok());
    return encoded.ok() ? *encoded : std::string();
}

model::FileScan rich_scan() {
    model::MethodMetrics run{"Run", 12, 20, 9, 3, std::nullopt, {"[HttpGet(\"x\")]"}, {"Task", "Widget"}, {{"repo", "Save"}, {"this.log", "Info"}}};
    model::MethodMetrics op{"<anonymous>", 70000, 70001, 2, UINT32_MAX, 4000000000u, {}, {}, {}};
    model::TypeMetrics widget;
    widget.loc = 300;
    widget.members = 251;
    widget.complexity = 65536;
    widget.spans = {{0, 10, 309}, {7, 1, 1}};
    widget.methods = {run, op};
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
    scan.references = {"Task", "Task", std::string(300, 'T')};
    return scan;
}

SourceScanCache rich_cache() {
    SourceScanCache cache;
    cache["src/App/Widget.cs"] = {1'700'000'000'123'456'789, 12345, rich_scan()};
    cache["src/App/Empty.cs"] = {-1, 0, {}};
    const Int128 lowest = -(static_cast<Int128>(static_cast<UInt128>(-1) >> 1)) - 1;
    cache["src/App/Ränder.cs"] = {lowest, UINT64_MAX, {}};
    cache["src/App/Later.cs"] = {static_cast<Int128>(static_cast<UInt128>(-1) >> 1), 251, {}};
    return cache;
}

class SourceScanCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::init_from_env();
        dir_ = fsys::temp_directory_path() /
               fmt::format("ombrix-cache-test-{}-{}", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                           static_cast<long>(::getpid()));
        fsys::remove_all(dir_);
        fsys::create_directories(dir_);
    }
    void TearDown() override { fsys::remove_all(dir_); }

    // Decodes file bytes as load does and returns what was written on standard error meanwhile.
    std::string read_capturing_stderr(std::string_view file, SourceScanCache& out) {
        ::testing::internal::CaptureStderr();
        out = read_source_scan_cache_bytes(file);
        return ::testing::internal::GetCapturedStderr();
    }

    fsys::path dir_;
};

TEST_F(SourceScanCacheTest, ExampleFilesEncodeAndDecodeByteForByte) {
    struct Case {
        const char* what;
        SourceScanCache cache;
        std::string payload;
    };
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.cache), kHeader + c.payload);
        SourceScanCache decoded;
        EXPECT_EQ(read_capturing_stderr(kHeader + c.payload, decoded), "");
        EXPECT_EQ(decoded, c.cache);
    }
}

TEST_F(SourceScanCacheTest, RichCacheRoundTripsThroughTheFile) {
    const SourceScanCache cache = rich_cache();
    const fsys::path path = source_scan_cache_path(dir_ / "repo");
    ASSERT_TRUE(save_source_scan_cache(path, cache).ok());
    ::testing::internal::CaptureStderr();
    const SourceScanCache loaded = load_source_scan_cache(path);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded, cache);
    EXPECT_EQ(cache.at("src/App/Empty.cs").mtime, -1);
}

TEST_F(SourceScanCacheTest, EqualCachesGiveEqualFilesWhateverTheInsertionOrder) {
    const SourceScanCache cache = rich_cache();
    SourceScanCache reversed;
    reversed.reserve(64);
    std::vector<std::string> keys;
    for (const auto& [key, _] : cache) keys.push_back(key);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) reversed.emplace(*it, cache.at(*it));
    EXPECT_EQ(encode(reversed), encode(cache));
}

TEST_F(SourceScanCacheTest, LenientForms) {
    struct Case {
        const char* what;
        std::string payload;
        SourceScanCache expected;
    };
    const std::vector<Case> cases = {
        {"wider marker than needed", bytes({251, 1, 0, 252, 1, 0, 0, 0, 'a', 251, 2, 0, 253, 3, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0}),
         {{"a", {1, 3, {}}}}},
        {"16-byte mtime with a small value", bytes({1, 1, 'a', 254, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,
                                                    0, 0, 0, 0, 0}),
         {{"a", {1, 3, {}}}}},
        {"bytes after the last entry", bytes({1, 1, 'a', 2, 3, 0, 0, 0, 0, 0, 0xFF, 0xFF, 7}), {{"a", {1, 3, {}}}}},
        {"a repeated key replaces the earlier entry", bytes({2, 1, 'a', 2, 3, 0, 0, 0, 0, 0, 1, 'a', 4, 5, 0, 0, 0, 0, 0}),
         {{"a", {2, 5, {}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScanCache decoded;
        EXPECT_EQ(read_capturing_stderr(kHeader + c.payload, decoded), "");
        EXPECT_EQ(decoded, c.expected);
    }
}

TEST_F(SourceScanCacheTest, DamagedPayloadsWarnAndGiveAnEmptyCache) {
    // A first good entry precedes the damage, so the cases also show that nothing decoded is kept.
    // The padding after the damage keeps every count satisfiable, so the damage itself is what fails.
    const std::string good = bytes({1, 'g', 0, 0, 0, 0, 0, 0, 0});
    const std::string pad(40, '\0');
    struct Case {
        const char* what;
        std::string payload;
        const char* reason;
    };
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decode_source_scan_payload(c.payload);
        ASSERT_FALSE(decoded.ok());
        EXPECT_NE(decoded.error().message().find(c.reason), std::string::npos) << decoded.error().message();

        SourceScanCache loaded{{"stale", {}}};
        const std::string err = read_capturing_stderr(kHeader + c.payload, loaded);
        EXPECT_TRUE(loaded.empty());
        EXPECT_NE(err.find("ombrix::cache"), std::string::npos) << err;
        EXPECT_NE(err.find("source-scan cache decode failed; starting fresh: " + decoded.error().message()),
                  std::string::npos)
            << err;
    }
}

TEST_F(SourceScanCacheTest, EveryTruncationOfAValidFileIsRejected) {
    const std::string file = encode(rich_cache());
    for (size_t length = kHeader.size(); length < file.size(); ++length) {
        auto decoded = decode_source_scan_payload(std::string_view(file).substr(8, length - 8));
        EXPECT_FALSE(decoded.ok()) << "cut at " << length;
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
        g_largest_allocation = 0;
        EXPECT_FALSE(decode_source_scan_payload(payload).ok());
        EXPECT_LT(g_largest_allocation.load(), 64u * 1024u);
    }
}

TEST_F(SourceScanCacheTest, ForeignOrShortFilesAreIgnoredSilently) {
    struct Case {
        const char* what;
        std::string file;
    };
    const std::string valid_payload = bytes({1, 1, 'a', 2, 3, 0, 0, 0, 0, 0});
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"7 bytes", kHeader.substr(0, 7)},
        {"version 3", bytes({'O', 'M', 'B', 'X', 3, 0, 0, 0}) + valid_payload},
        {"version 4 big-endian", bytes({'O', 'M', 'B', 'X', 0, 0, 0, 4}) + valid_payload},
        {"other magic", bytes({'O', 'M', 'B', 'Y', 4, 0, 0, 0}) + valid_payload},
        {"lower-case magic", bytes({'o', 'm', 'b', 'x', 4, 0, 0, 0}) + valid_payload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SourceScanCache loaded;
        EXPECT_EQ(read_capturing_stderr(c.file, loaded), "");
        EXPECT_TRUE(loaded.empty());
    }
}

TEST_F(SourceScanCacheTest, UnreadablePathsGiveAnEmptyCacheSilently) {
    for (const fsys::path& path : {dir_ / "missing.bin", dir_, dir_ / "missing" / "deeper.bin"}) {
        SCOPED_TRACE(path.string());
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(load_source_scan_cache(path).empty());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(SourceScanCacheTest, CachePathIsBuiltWithoutLookingAtTheDisk) {
    EXPECT_EQ(source_scan_cache_path("repo"), fsys::path("repo/.ombrix/cache/source_scan.bin"));
    EXPECT_EQ(source_scan_cache_path("x/App.sln"), fsys::path("x/App.sln/.ombrix/cache/source_scan.bin"));
}

std::vector<std::string> folder_entries(const fsys::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fsys::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string slurp(const fsys::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SourceScanCacheTest, SaveCreatesTheFolderAndReplacesTheFileWholly) {
    const fsys::path path = source_scan_cache_path(dir_);
    ASSERT_TRUE(save_source_scan_cache(path, rich_cache()).ok());
    const auto big = fsys::file_size(path);

    ASSERT_TRUE(save_source_scan_cache(path, {}).ok());
    EXPECT_EQ(slurp(path), kHeader + bytes({0}));
    EXPECT_LT(fsys::file_size(path), big);
    EXPECT_EQ(folder_entries(path.parent_path()), std::vector<std::string>{"source_scan.bin"});
}

TEST_F(SourceScanCacheTest, SaveFailuresNameTheStepAndLeaveTheOldFile) {
    std::ofstream(dir_ / "App.sln") << "solution";
    const fsys::path under_file = source_scan_cache_path(dir_ / "App.sln");
    auto saved = save_source_scan_cache(under_file, {});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().joined(),
              fmt::format("creating cache dir {}: Not a directory", (dir_ / "App.sln/.ombrix/cache").string()));
    EXPECT_EQ(slurp(dir_ / "App.sln"), "solution");

    // The target is a folder: the rename cannot replace it, and the folder stays.
    const fsys::path blocked = dir_ / "blocked.bin";
    fsys::create_directories(blocked / "inside");
    saved = save_source_scan_cache(blocked, rich_cache());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().chain().front(), fmt::format("writing {}", blocked.string()));
    EXPECT_TRUE(fsys::is_directory(blocked / "inside"));
    EXPECT_EQ(folder_entries(dir_), (std::vector<std::string>{"App.sln", "blocked.bin"}));
}

}  // namespace
}  // namespace ombrix::cache

/*
 * Tests read_metadata on in-memory images from build_image, patched or cut to reach each check in
 * turn. Successful reads go through expect_identity against identity_spec. Failures compare the
 * text from error_of, which returns "<read>" on success so an unexpected read shows up as a
 * mismatched message. BuiltImage's offsets locate the fields to patch. The row-size tests rely on
 * the reader finding the Assembly (0x20) and AssemblyRef (0x23) rows only by summing the sizes of
 * every table before them.
 */
#include "dotnet_dll/metadata.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dotnet_dll/image_builder.hpp"

namespace ombrix::dotnet_dll {
namespace {

using test::build_image;
using test::BuiltImage;
using test::FillerTable;
using test::ImageSpec;
using test::TestAssemblyRef;
using test::TestAssemblyRow;
using ::testing::HasSubstr;

// mscorlib has flags 0, so its eight bytes count as a token, not a key. Acme.Util has the largest
// version and no blob.
ImageSpec identity_spec() {
    ImageSpec spec;
    spec.assembly = TestAssemblyRow{"Acme.Core", {1, 2, 3, 4}, {}, 0};
    spec.references = {
        TestAssemblyRef{"mscorlib", {4, 0, 0, 0}, test::kEcmaToken, 0},
        TestAssemblyRef{"Acme.Util", {65535, 65535, 65535, 65535}, {}, 0},
    };
    return spec;
}

// Writes little-endian, in the same byte order build_image uses.
void patch32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Copies a span that points into the image's bytes into a vector, so matchers can compare it by
// value.
std::vector<std::uint8_t> bytes_of(std::span<const std::uint8_t> blob) { return {blob.begin(), blob.end()}; }

std::string error_of(std::string_view bytes) {
    auto r = read_metadata(bytes);
    if (r.ok()) return "<read>";
    return r.error().joined();
}

// ASSERT failures here return from this helper only, so the calling test goes on to its next case.
void expect_identity(const Result<AssemblyMetadata>& r) {
    ASSERT_TRUE(r.ok()) << r.error().joined();
    ASSERT_TRUE(r->assembly);
    EXPECT_EQ(r->assembly->name, "Acme.Core");
    EXPECT_EQ(r->assembly->version, (AssemblyVersion{1, 2, 3, 4}));
    EXPECT_TRUE(r->assembly->public_key.empty());
    ASSERT_EQ(r->references.size(), 2u);
    EXPECT_EQ(r->references[0].name, "mscorlib");
    EXPECT_EQ(r->references[0].version, (AssemblyVersion{4, 0, 0, 0}));
    EXPECT_THAT(bytes_of(r->references[0].public_key_or_token),
                ::testing::ElementsAre(0xb7, 0x7a, 0x5c, 0x56, 0x19, 0x34, 0xe0, 0x89));
    EXPECT_FALSE(r->references[0].full_public_key);
    EXPECT_EQ(r->references[1].name, "Acme.Util");
    EXPECT_EQ(r->references[1].version, (AssemblyVersion{65535, 65535, 65535, 65535}));
    EXPECT_TRUE(r->references[1].public_key_or_token.empty());
}

// PE32+ has a 240-byte optional header with directories at 112 instead of 224 and 96, so the CLI
// entry is found at a different offset.
TEST(ReadMetadata, ReadsAssemblyAndReferencesFromPe32AndPe32Plus) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        ImageSpec spec = identity_spec();
        spec.pe32_plus = plus;
        expect_identity(read_metadata(build_image(spec).bytes));
    }
}

// "#-" allows the pointer tables (0x03, 0x05, 0x07) among the fillers, and flag 0x40 adds four
// extra bytes after the row counts, which the reader must skip before the rows.
TEST(ReadMetadata, UncompressedTableStreamWithPointerTablesAndExtraData) {
    ImageSpec spec = identity_spec();
    spec.tables_stream = "#-";
    spec.heap_sizes = 0x40 | 0x80;  // extra data after the row counts, deleted names
    spec.tables = {{0x03, {3, 2}}, {0x05, {4, 2}}, {0x07, {2, 2}}, {0x1E, {5, 8}}, {0x1F, {5, 4}}};
    expect_identity(read_metadata(build_image(spec).bytes));
}

TEST(ReadMetadata, WideHeapIndicesFromFlagsAndFromLargeHeaps) {
    struct Case {
        const char* name;
        std::uint8_t heap_sizes;
        std::uint32_t strings_padding, blob_padding;
    };
    // build_image takes index widths from the flags only, so the padded cases also set the flag;
    // 70000 bytes of padding pushes the heap past 65535.
    for (const Case& c : {Case{"wide flags, small heaps", 0x07, 0, 0},
                          Case{"large #Strings", 0x01, 70000, 0},
                          Case{"large #Blob", 0x04, 0, 70000},
                          Case{"large both", 0x05, 70000, 70000}}) {
        SCOPED_TRACE(c.name);
        ImageSpec spec = identity_spec();
        spec.heap_sizes = c.heap_sizes;
        spec.strings_padding = c.strings_padding;
        spec.blob_padding = c.blob_padding;
        // The Module row's width follows the heap flags too: 2 + 3 string/guid indices.
        const std::uint32_t s = c.heap_sizes & 1 ? 4 : 2, g = c.heap_sizes & 2 ? 4 : 2;
        spec.tables = {{0x00, {1, 2 + s + 3 * g}}};
        expect_identity(read_metadata(build_image(spec).bytes));
    }
}

// The row size of every table before Assembly and AssemblyRef decides where those rows lie, so a
// wrong size shows as a wrong identity. Sizes with every index 2 bytes wide.
constexpr std::uint32_t kNarrowRowSizes[0x2D] = {
    10, 6, 14, 2, 6, 2, 14, 2, 6, 4, 6, 6, 6, 4, 6, 8,   // 0x00..0x0F
    6, 2, 4, 2, 6, 4, 2, 6, 6, 6, 2, 2, 8, 6, 8, 4,      // 0x10..0x1F
    22, 4, 12, 20, 6, 14, 8, 14, 12, 4, 8, 4, 4,         // 0x20..0x2C
};

// Three rows of each earlier table shift the identity rows; a wrong size for table t leaves them
// misread. 0x20 is skipped because build_image writes the Assembly row itself.
TEST(ReadMetadata, EveryTableBeforeTheIdentityRowsHasItsRowSize) {
    for (std::uint8_t t = 0; t < 0x23; ++t) {
        if (t == 0x20) continue;
        SCOPED_TRACE(::testing::Message() << "table 0x" << std::hex << int(t));
        ImageSpec spec = identity_spec();
        spec.tables = {{t, {3, kNarrowRowSizes[t]}}};
        expect_identity(read_metadata(build_image(spec).bytes));
    }
}

// Tables after AssemblyRef do not move the identity rows, so only the check of the total against
// the stream size sees their sizes.
TEST(ReadMetadata, TablesAfterTheIdentityRowsMustFitTheirStream) {
    for (std::uint8_t t = 0x24; t < 0x2D; ++t) {
        SCOPED_TRACE(::testing::Message() << "table 0x" << std::hex << int(t));
        ImageSpec spec = identity_spec();
        spec.tables = {{t, {3, kNarrowRowSizes[t]}}};
        BuiltImage image = build_image(spec);
        expect_identity(read_metadata(image.bytes));
        // One byte less in the table stream leaves the last row short.
        patch32(image.bytes, image.stream_headers + 4, static_cast<std::uint32_t>(image.tables_size - 1));
        EXPECT_THAT(error_of(image.bytes), HasSubstr("metadata tables need"));
    }
}

// Large tables widen the indices into them: a simple index at 2^16 rows, a coded index when the
// largest table it may name reaches 2^(16 - tag bits) rows.
TEST(ReadMetadata, LargeTablesWidenSimpleAndCodedIndices) {
    struct Case {
        const char* name;
        std::map<std::uint8_t, FillerTable> tables;
    };
    // Each filler's row size is what the reader must compute once one table grows. For example,
    // 0x4000 TypeRef rows reach 2^(16 - 2), so two-bit coded indices become 4 bytes and a TypeRef
    // row grows from 6 to 4 + 2 + 2 = 8.
    const Case cases[] = {
        // 2^14 TypeRef rows: ResolutionScope, TypeDefOrRef, MemberRefParent and HasCustomAttribute
        // become 4 bytes; TypeRef itself 4 + 2 + 2.
        {"TypeRef 2^14", {{0x01, {0x4000, 8}}, {0x09, {1, 6}}, {0x0A, {1, 8}}, {0x0C, {1, 8}}, {0x14, {1, 8}}}},
        // 2^14 - 1 rows keep the two-bit ones narrow; MemberRefParent (3 bits) and
        // HasCustomAttribute (5 bits) are wide already.
        {"TypeRef 2^14-1", {{0x01, {0x3FFF, 6}}, {0x09, {1, 4}}, {0x0A, {1, 8}}, {0x0C, {1, 8}}, {0x14, {1, 6}}}},
        // 2^16 Field rows: simple Field indices (TypeDef, FieldPtr, FieldLayout, FieldRVA) and the
        // one-bit coded indices naming Field (HasFieldMarshal, MemberForwarded) widen; HasConstant
        // (2 bits) and HasCustomAttribute (5 bits) too.
        {"Field 2^16",
         {{0x02, {1, 16}}, {0x03, {1, 4}}, {0x04, {0x10000, 6}}, {0x0B, {1, 8}}, {0x0C, {1, 8}},
          {0x0D, {1, 6}}, {0x10, {1, 8}}, {0x1C, {1, 10}}, {0x1D, {1, 8}}}},
        // 2^15 MethodDef rows: one-bit coded indices (MethodDefOrRef, TypeOrMethodDef) widen, the
        // simple MethodDef index does not; CustomAttributeType (3 bits) does.
        {"MethodDef 2^15",
         {{0x02, {1, 14}}, {0x06, {0x8000, 14}}, {0x0A, {1, 8}}, {0x0C, {1, 10}}, {0x0E, {1, 8}},
          {0x18, {1, 6}}, {0x19, {1, 10}}, {0x1C, {1, 10}}}},
        // 2^13 MethodDef rows: the three-bit CustomAttributeType and MemberRefParent widen, the
        // one-bit MethodDefOrRef does not.
        {"MethodDef 2^13", {{0x06, {0x2000, 14}}, {0x0A, {1, 8}}, {0x0C, {1, 10}}, {0x19, {1, 6}}}},
        // 2^11 InterfaceImpl rows: only HasCustomAttribute (5 bits) names it.
        {"InterfaceImpl 2^11", {{0x09, {0x800, 4}}, {0x0C, {1, 8}}}},
        // 2^16 Param rows: MethodDef's ParamList and ParamPtr widen.
        {"Param 2^16", {{0x06, {1, 16}}, {0x07, {1, 4}}, {0x08, {0x10000, 6}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpec spec = identity_spec();
        spec.tables = c.tables;
        expect_identity(read_metadata(build_image(spec).bytes));
    }
}

// 0x10000 rows push simple and coded indices into AssemblyRef to 4 bytes, which only the later
// tables hold. Their widths are seen only in the total size, checked by the cut below.
TEST(ReadMetadata, LargeAssemblyRefTableWidensTheIndicesIntoIt) {
    ImageSpec spec;
    spec.assembly = TestAssemblyRow{"Many", {1, 0, 0, 0}, {}, 0};
    spec.heap_sizes = 0x01;  // 2^16 names overflow narrow #Strings indices
    for (int i = 0; i < 0x10000; ++i) spec.references.push_back({"R", {1, 0, 0, 0}, {}, 0});
    // AssemblyRefProcessor and AssemblyRefOS hold a simple index, ExportedType and ManifestResource
    // an Implementation coded index into AssemblyRef.
    spec.tables = {{0x24, {1, 8}}, {0x25, {1, 16}}, {0x27, {1, 20}}, {0x28, {1, 16}}};
    BuiltImage image = build_image(spec);
    auto r = read_metadata(image.bytes);
    ASSERT_TRUE(r.ok()) << r.error().joined();
    EXPECT_EQ(r->references.size(), 0x10000u);
    EXPECT_EQ(r->references.back().name, "R");
    patch32(image.bytes, image.stream_headers + 4, static_cast<std::uint32_t>(image.tables_size - 1));
    EXPECT_THAT(error_of(image.bytes), HasSubstr("metadata tables need"));
}

// Bits 0x30 and 0x3F are set with build_image's default count of 7 and no rows, so the reader must
// skip their two counts to find the rows.
TEST(ReadMetadata, RowCountsOfUnknownTablesAreSkipped) {
    ImageSpec spec = identity_spec();
    spec.extra_valid_bits = std::uint64_t{1} << 0x30 | std::uint64_t{1} << 0x3F;
    expect_identity(read_metadata(build_image(spec).bytes));
}

// A 10-byte Module row, the narrow size, still precedes the references once the Assembly row is
// gone.
TEST(ReadMetadata, ModuleWithoutAssemblyRow) {
    ImageSpec spec = identity_spec();
    spec.assembly.reset();
    spec.tables = {{0x00, {1, 10}}};
    const auto image = build_image(spec);
    auto r = read_metadata(image.bytes);
    ASSERT_TRUE(r.ok()) << r.error().joined();
    EXPECT_FALSE(r->assembly);
    EXPECT_EQ(r->references.size(), 2u);
}

// The blobs cover all three length prefixes: 3 bytes use the one-byte form, 160 (0x80 or more) the
// two-byte form, and 0x4000 the four-byte form. "Empty" points at an empty entry other than index
// 0.
TEST(ReadMetadata, BlobsOfEveryLengthForm) {
    ImageSpec spec = identity_spec();
    std::vector<std::uint8_t> key(160, 0x11), big(0x4000, 0x22);
    spec.assembly->public_key = key;
    spec.references = {{"Short", {1, 0, 0, 0}, {1, 2, 3}, 0},
                       {"Key", {1, 0, 0, 0}, key, 1},
                       {"Big", {1, 0, 0, 0}, big, 0},
                       {"Empty", {1, 0, 0, 0}, {}, 0, true}};
    // The rows point into the image's bytes, which must outlive them.
    const auto image = build_image(spec);
    auto r = read_metadata(image.bytes);
    ASSERT_TRUE(r.ok()) << r.error().joined();
    EXPECT_EQ(bytes_of(r->assembly->public_key), key);
    EXPECT_EQ(bytes_of(r->references[0].public_key_or_token), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(bytes_of(r->references[1].public_key_or_token), key);
    EXPECT_TRUE(r->references[1].full_public_key);
    EXPECT_EQ(bytes_of(r->references[2].public_key_or_token), big);
    EXPECT_TRUE(r->references[3].public_key_or_token.empty());
}

TEST(ReadMetadata, NativeImagesAndForeignFiles) {
    ImageSpec native = identity_spec();
    native.cli_header = false;
    EXPECT_EQ(error_of(build_image(native).bytes), "not a .NET assembly: no CLI header");
    EXPECT_EQ(error_of(""), "not a PE image: no DOS header");
    // 4096 bytes of 'x' are long enough for a DOS header but lack its "MZ".
    EXPECT_EQ(error_of(std::string(4096, 'x')), "not a PE image: no DOS header");

    BuiltImage image = build_image(identity_spec());
    std::string bad = image.bytes;
    bad[image.pe_header] = 'X';
    EXPECT_EQ(error_of(bad), "not a PE image: no PE signature at 0x80");
    bad = image.bytes;
    // The PE header offset at 0x3C is pointed far past the end of the file.
    patch32(bad, 0x3C, 0xFFFFFFF0);
    EXPECT_EQ(error_of(bad), "not a PE image: PE header offset 0xfffffff0 lies beyond the file");
    bad = image.bytes;
    // The magic's low byte comes first, so changing 0x0B to 0x07 turns 0x10B into 0x107.
    bad[image.optional_header] = 0x07;
    EXPECT_EQ(error_of(bad), "unknown optional header magic 0x107");
    bad = image.bytes;
    // In PE32 the directory count sits 4 bytes before the directories (96 - 4 = 92). With 14
    // entries, the CLI entry at index 14 is absent.
    patch32(bad, image.optional_header + 92, 14);  // 14 data directories: no CLI entry
    EXPECT_EQ(error_of(bad), "not a .NET assembly: no CLI header");
}

TEST(ReadMetadata, EveryCutOfTheFileFails) {
    // The metadata ends the file, so no prefix of it holds a whole image.
    const std::string bytes = build_image(identity_spec()).bytes;
    // Every prefix is tried, from the empty one up to one byte short.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        auto r = read_metadata(std::string_view(bytes).substr(0, n));
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes was read";
    }
}

// Each cut lands inside one structure. 0x3F bytes fall one short of the DOS header's PE offset
// field. pe_header + 23 is one short of the 4-byte signature plus the 20-byte file header. The
// others fall inside the 224-byte optional header, the 40-byte section entry, the CLI header and
// the metadata root. 0x2048 is the section RVA 0x2000 plus the 72-byte CLI header.
TEST(ReadMetadata, CutsNameTheHeaderTheyFallIn) {
    const BuiltImage image = build_image(identity_spec());
    struct Case {
        std::size_t size;
        std::string message;
    };
    const Case cases[] = {
        {0x3F, "not a PE image: no DOS header"},
        {image.pe_header + 23, "not a PE image: PE header offset 0x80 lies beyond the file"},
        {image.optional_header + 100, "truncated optional header"},
        {image.section_table + 39, "truncated section table"},
        {image.cli_header + 15, "CLI header at RVA 0x2000 lies outside the file's sections"},
        {image.metadata + 3,
         fmt::format("metadata at RVA 0x2048 ({} bytes) lies outside the file's sections", image.metadata_size)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(std::string_view(image.bytes).substr(0, c.size)), c.message) << c.size;
    }
}

// The CLI header's metadata size sits at offset 12, after its size, version and RVA. Every size
// below the real one must fail somewhere.
TEST(ReadMetadata, EveryShorterMetadataSizeFails) {
    const BuiltImage image = build_image(identity_spec());
    for (std::size_t n = 0; n < image.metadata_size; ++n) {
        std::string bytes = image.bytes;
        patch32(bytes, image.cli_header + 12, static_cast<std::uint32_t>(n));
        ASSERT_NE(error_of(bytes), "<read>") << n;
    }
    auto with_size = [&](std::size_t n) {
        std::string bytes = image.bytes;
        patch32(bytes, image.cli_header + 12, static_cast<std::uint32_t>(n));
        return error_of(bytes);
    };
    EXPECT_EQ(with_size(0), "not a .NET assembly: no metadata");
    // 15 bytes cannot hold the 16-byte root header that precedes the version text.
    EXPECT_EQ(with_size(15), "bad metadata signature");
    // The root ends after 16 bytes of header, 12 of version text and 4 of flags and stream count,
    // so 31 is one short.
    EXPECT_EQ(with_size(16 + 12 + 3), "truncated metadata root");
    // 7 bytes cut the first stream header's offset and size pair; 9 keep two bytes of its name but
    // not the terminating zero.
    EXPECT_EQ(with_size(image.stream_headers - image.metadata + 7), "truncated stream header 0");
    EXPECT_EQ(with_size(image.stream_headers - image.metadata + 9), "bad name in stream header 0");
    EXPECT_THAT(with_size(image.metadata_size - 1), HasSubstr("stream #Blob"));
}

// Patches the table stream's size in its stream header; every size below the real one must fail.
TEST(ReadMetadata, EveryShorterTableStreamFails) {
    const BuiltImage image = build_image(identity_spec());
    const std::size_t size_field = image.stream_headers + 4;
    for (std::size_t n = 0; n < image.tables_size; ++n) {
        std::string bytes = image.bytes;
        patch32(bytes, size_field, static_cast<std::uint32_t>(n));
        ASSERT_NE(error_of(bytes), "<read>") << n;
    }
    auto with_size = [&](std::size_t n) {
        std::string bytes = image.bytes;
        patch32(bytes, size_field, static_cast<std::uint32_t>(n));
        return error_of(bytes);
    };
    // The table header is 24 bytes, and this fixture's two tables need two 4-byte counts after it,
    // so 29 bytes cut the second count.
    EXPECT_EQ(with_size(23), "truncated metadata tables header");
    EXPECT_EQ(with_size(24 + 5), "truncated metadata table row counts");
    EXPECT_EQ(with_size(image.tables_size - 1),
              fmt::format("metadata tables need {} bytes, their stream holds {}", image.tables_size,
                          image.tables_size - 1));
}

// The second count, AssemblyRef's, sits at 24 + 4. The test expects a count up to 0x00FFFFFF to
// fail on the size total, and any larger one to be refused before any size is computed.
TEST(ReadMetadata, RowCountsBeyondTheFileFailWithoutReadingThem) {
    for (std::uint32_t rows : {0x00FFFFFFu, 0x01000000u, 0xFFFFFFFFu}) {
        BuiltImage image = build_image(identity_spec());
        // The row counts follow the 24-byte header: Assembly (0x20) first, then AssemblyRef.
        patch32(image.bytes, image.tables + 24 + 4, rows);
        const std::string error = error_of(image.bytes);
        if (rows <= 0x00FFFFFF)
            EXPECT_THAT(error, HasSubstr("metadata tables need")) << rows;
        else
            EXPECT_EQ(error, fmt::format("metadata table 0x23 claims {} rows", rows));
    }
}

TEST(ReadMetadata, HeapIndicesAreChecked) {
    BuiltImage image = build_image(identity_spec());
    // The Assembly row: hash (4), version (8), flags (4), key blob (2), name (2), culture (2).
    const std::size_t row = image.tables + 24 + 8;
    struct Case {
        std::size_t at;
        std::uint16_t value;
        std::string message;
    };
    const std::uint16_t strings_end = static_cast<std::uint16_t>(image.strings_size);
    const std::uint16_t blobs_end = static_cast<std::uint16_t>(image.blobs_size);
    // Each index is set to the heap's exact size, the first offset past its end.
    const Case cases[] = {
        {row + 18, strings_end, fmt::format("#Strings index {:#x} lies beyond the heap ({} bytes)", strings_end,
                                            image.strings_size)},
        {row + 16, blobs_end, fmt::format("#Blob index {:#x} lies beyond the heap ({} bytes)", blobs_end,
                                          image.blobs_size)},
    };
    for (const Case& c : cases) {
        std::string bytes = image.bytes;
        bytes[c.at] = static_cast<char>(c.value & 0xFF);
        bytes[c.at + 1] = static_cast<char>(c.value >> 8);
        EXPECT_EQ(error_of(bytes), c.message);
    }

    // A string that runs to the heap's end without its zero.
    std::string bytes = image.bytes;
    // Overwriting every byte after the leading zero removes all terminators, so the first name, at
    // index 1, runs to the end.
    for (std::size_t i = image.strings + 1; i < image.strings + image.strings_size; ++i) bytes[i] = 'a';
    EXPECT_EQ(error_of(bytes), "string at #Strings index 0x1 is not terminated");

    // Blob lengths: a reserved first byte, a two-byte length cut by the heap's end, a length past it.
    ImageSpec spec = identity_spec();
    // With one reference and no assembly key, the token's entry is the first blob, at index 1.
    spec.references.resize(1);
    BuiltImage blob_image = build_image(spec);
    const std::size_t token = blob_image.blobs + 1;  // the reference's 8-byte token entry
    // A first byte of 0xE0 matches none of the three length forms; 0x7F is a one-byte length of
    // 127, past the heap.
    for (auto [first, message] : {std::pair<char, std::string>{'\xE0', "bad blob length at #Blob index 0x1"},
                                  {'\x7F', "blob at #Blob index 0x1 (127 bytes) runs past the heap"}}) {
        std::string b = blob_image.bytes;
        b[token] = first;
        EXPECT_EQ(error_of(b), "AssemblyRef row 1: " + message);
    }
    std::string cut = blob_image.bytes;
    // Skips the 12-byte table stream header and the 20-byte #Strings header to reach the #Blob
    // size. A size of 2 keeps only the leading zero and the token's length byte.
    patch32(cut, blob_image.stream_headers + 12 + 20 + 4, 2);  // #Blob of 2 bytes: 0, then 0x08
    EXPECT_EQ(error_of(cut), "AssemblyRef row 1: blob at #Blob index 0x1 (8 bytes) runs past the heap");
    // 0x80 starts a two-byte length whose second byte now lies past the heap.
    cut[blob_image.blobs + 1] = '\x80';
    EXPECT_EQ(error_of(cut), "AssemblyRef row 1: bad blob length at #Blob index 0x1");
}

// Forcing the #Blob stream out of the metadata makes the reader print its name. The newline, ESC
// and backslash are printed as \xNN escapes, so the message stays on one line.
TEST(ReadMetadata, StreamNamesInMessagesAreOneHarmlessLine) {
    BuiltImage image = build_image(identity_spec());
    // The #Blob stream header: offset, size, then its name; name it "#\n\x1b\\" and push it out.
    const std::size_t header = image.stream_headers + 12 + 20;
    // 0x7FFFFFFF makes the stream run far past the metadata.
    patch32(image.bytes, header + 4, 0x7FFFFFFF);
    // The new name is the same six bytes long as "#Blob" with its zero, so no later offset moves.
    image.bytes.replace(header + 8, 6, std::string("#\n\x1b\\\0\0", 6));
    EXPECT_EQ(error_of(image.bytes), "stream #\\x0a\\x1b\\x5c (2147483647 bytes at " +
                                         fmt::format("{:#x}", image.blobs - image.metadata) +
                                         ") lies outside the metadata");
}

TEST(ReadMetadata, TablesStreamIsRequired) {
    ImageSpec spec = identity_spec();
    // "#X" is neither "#~" nor "#-", so no stream is taken as the tables.
    spec.tables_stream = "#X";
    EXPECT_EQ(error_of(build_image(spec).bytes), "no metadata tables stream");
}

}  // namespace
}  // namespace ombrix::dotnet_dll

// Own reader: the PE and ECMA-335 layouts are fixed byte formats, and no maintained C++ library
// reads .NET metadata on Linux.
#include "dotnet_dll/metadata.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>

#include <fmt/format.h>

namespace ombrix::dotnet_dll {
namespace {

// A bounds-checked little-endian view; every read is preceded by a has() check of the caller.
class Bytes {
public:
    // An empty view stands for a heap stream the metadata lacks; any nonzero index into it then
    // fails as lying beyond the heap.
    Bytes() = default;
    explicit Bytes(std::string_view data) : data_(data) {}

    std::uint64_t size() const { return data_.size(); }
    // Written as length <= size - offset so no sum can wrap: has(10, UINT64_MAX) is false instead
    // of overflowing to a small value.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    // No check of its own: substr clamps the length but throws when offset exceeds the size, so
    // callers test has() first.
    Bytes sub(std::uint64_t offset, std::uint64_t length) const {
        return Bytes(data_.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
    }
    std::uint8_t u8(std::uint64_t at) const { return static_cast<std::uint8_t>(data_[static_cast<size_t>(at)]); }
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
    std::uint32_t u32(std::uint64_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    std::uint64_t u64(std::uint64_t at) const {
        return static_cast<std::uint64_t>(u32(at)) | static_cast<std::uint64_t>(u32(at + 4)) << 32;
    }
    std::string_view view(std::uint64_t offset, std::uint64_t length) const {
        return data_.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    }

private:
    std::string_view data_;
};

// ---- PE headers --------------------------------------------------------------------------------

constexpr std::uint16_t kDosMagic = 0x5A4D;          // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Index of the CLI header entry among the data directories, each of which is 8 bytes (RVA, then
// size).
constexpr std::uint32_t kCliHeaderDirectory = 14;
constexpr std::uint32_t kMetadataSignature = 0x424A5342;  // "BSJB"

// Only the three section-header fields map_rva needs: where the section starts in memory and
// where, and how much of, its raw data lies in the file.
struct Section {
    std::uint32_t virtual_address = 0;
    std::uint32_t raw_size = 0;
    std::uint32_t raw_offset = 0;
};

// The file offset of the `size` bytes at `rva`, when they lie wholly inside one section's raw data
// and inside the file.
std::optional<std::uint64_t> map_rva(const Bytes& file, const std::vector<Section>& sections, std::uint32_t rva,
                                     std::uint32_t size) {
    // The first section whose raw data contains rva decides; an rva in the part of a section
    // beyond its raw size matches nothing there.
    for (const Section& s : sections) {
        if (rva < s.virtual_address) continue;
        const std::uint64_t delta = rva - s.virtual_address;
        if (delta >= s.raw_size) continue;
        // A range starting inside the section but running past its raw data fails rather than
        // spilling into another section: raw_size 0x200, delta 0x1F0 and size 0x20 fail.
        if (size > s.raw_size - delta) return std::nullopt;
        const std::uint64_t offset = s.raw_offset + delta;
        if (!file.has(offset, size)) return std::nullopt;
        return offset;
    }
    return std::nullopt;
}

// The metadata bytes of a PE image with a CLI header.
Result<Bytes> locate_metadata(const Bytes& file) {
    // Offset 0x3C holds the PE header offset (e_lfanew), which is why 0x40 bytes are required.
    if (!file.has(0, 0x40) || file.u16(0) != kDosMagic) return make_error("not a PE image: no DOS header");
    const std::uint32_t pe = file.u32(0x3C);
    if (!file.has(pe, 24)) return make_error("not a PE image: PE header offset {:#x} lies beyond the file", pe);
    if (file.u32(pe) != kPeSignature) return make_error("not a PE image: no PE signature at {:#x}", pe);
    // COFF header fields after the 4-byte signature: the section count at +6 and the optional
    // header size at +20.
    const std::uint16_t section_count = file.u16(pe + 6);
    const std::uint16_t optional_size = file.u16(pe + 20);
    const std::uint64_t optional = std::uint64_t{pe} + 24;
    // At least the 2-byte magic must be present before it is read.
    if (!file.has(optional, optional_size) || optional_size < 2) return make_error("truncated optional header");

    std::uint32_t directories = 0;  // offset of the data directories in the optional header
    switch (file.u16(optional)) {
        // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+
        // one, whose image base field is wider.
        case kPe32Magic: directories = 96; break;
        case kPe32PlusMagic: directories = 112; break;
        default: return make_error("unknown optional header magic {:#x}", file.u16(optional));
    }
    if (optional_size < directories) return make_error("truncated optional header");
    // The 4 bytes just before the directories hold their count. The check below needs more than 14
    // directories and room for entry 14: in PE32 that entry sits at 96 + 14 * 8 = 208, so
    // optional_size must be at least 216.
    const std::uint32_t directory_count = file.u32(optional + directories - 4);
    const std::uint64_t cli_entry = directories + kCliHeaderDirectory * 8;
    if (directory_count <= kCliHeaderDirectory || optional_size < cli_entry + 8) {
        return make_error("not a .NET assembly: no CLI header");
    }
    const std::uint32_t cli_rva = file.u32(optional + cli_entry);
    const std::uint32_t cli_size = file.u32(optional + cli_entry + 4);
    if (cli_rva == 0 || cli_size == 0) return make_error("not a .NET assembly: no CLI header");

    // The section table follows the optional header at the size the header declares, not at a size
    // implied by the magic.
    const std::uint64_t table = optional + optional_size;
    // Each section header is 40 bytes; the 64-bit product cannot overflow since section_count is
    // 16 bits.
    if (!file.has(table, std::uint64_t{section_count} * 40)) return make_error("truncated section table");
    std::vector<Section> sections(section_count);
    for (std::uint32_t i = 0; i < section_count; ++i) {
        const std::uint64_t at = table + std::uint64_t{i} * 40;
        // VirtualAddress, SizeOfRawData and PointerToRawData sit at +12, +16 and +20 of each
        // header.
        sections[i] = Section{file.u32(at + 12), file.u32(at + 16), file.u32(at + 20)};
    }

    // The CLI header's first 16 bytes: size, runtime version, then the metadata directory.
    if (cli_size < 16) return make_error("CLI header too small ({} bytes)", cli_size);
    const auto cli = map_rva(file, sections, cli_rva, 16);
    if (!cli) return make_error("CLI header at RVA {:#x} lies outside the file's sections", cli_rva);
    // Bytes 8 to 15 of the CLI header are the metadata directory, RVA then size.
    const std::uint32_t metadata_rva = file.u32(*cli + 8);
    const std::uint32_t metadata_size = file.u32(*cli + 12);
    if (metadata_rva == 0 || metadata_size == 0) return make_error("not a .NET assembly: no metadata");
    const auto metadata = map_rva(file, sections, metadata_rva, metadata_size);
    if (!metadata) {
        return make_error("metadata at RVA {:#x} ({} bytes) lies outside the file's sections", metadata_rva,
                          metadata_size);
    }
    // Bytes only views, so the result and everything read from it refer into the caller's image
    // buffer.
    return file.sub(*metadata, metadata_size);
}

// ---- Metadata root and streams -----------------------------------------------------------------

// A stream name for a message: the bytes are the file's, so anything but printable ASCII is shown
// as \xNN and the message stays one harmless line.
std::string printable(std::string_view name) {
    // A backslash is escaped as well, so no byte of the name can pass as an escape sequence in the
    // message.
    std::string out;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') out += c;
        else out += fmt::format("\\x{:02x}", b);
    }
    return out;
}

// strings and blobs stay empty views when their stream is missing; only the tables stream is
// required.
struct Streams {
    std::optional<Bytes> tables;  // "#~", or the uncompressed "#-"
    Bytes strings;
    Bytes blobs;
};

Result<Streams> read_streams(const Bytes& md) {
    if (!md.has(0, 16) || md.u32(0) != kMetadataSignature) return make_error("bad metadata signature");
    // The version string length sits at offset 12; a 2-byte flags word and the 2-byte stream count
    // follow that string.
    const std::uint32_t version_length = md.u32(12);
    // Kept in 64 bits so a huge version length cannot wrap; has() then rejects it.
    std::uint64_t pos = 16 + std::uint64_t{version_length};
    if (!md.has(pos, 4)) return make_error("truncated metadata root");
    const std::uint16_t count = md.u16(pos + 2);
    pos += 4;

    Streams streams;
    bool have_strings = false, have_blobs = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!md.has(pos, 8)) return make_error("truncated stream header {}", i);
        const std::uint32_t offset = md.u32(pos);
        const std::uint32_t size = md.u32(pos + 4);
        pos += 8;
        // A name of at most 32 bytes with its terminating zero, padded to four bytes.
        std::uint64_t length = 0;
        while (length < 32 && md.has(pos + length, 1) && md.u8(pos + length) != 0) ++length;
        if (!md.has(pos + length, 1) || md.u8(pos + length) != 0) return make_error("bad name in stream header {}", i);
        const std::string_view name = md.view(pos, length);
        // Skips the name, its zero and padding to a multiple of four: "#~" (length 2) advances 4
        // bytes, "#Strings" (length 8) advances 12.
        pos += (length + 4) & ~std::uint64_t{3};
        // Every stream's bounds are checked against the metadata, including streams whose name is
        // then ignored.
        if (!md.has(offset, size)) {
            return make_error("stream {} ({} bytes at {:#x}) lies outside the metadata", printable(name), size, offset);
        }
        // The first stream of each name counts; later ones are ignored.
        if ((name == "#~" || name == "#-") && !streams.tables) {
            streams.tables = md.sub(offset, size);
        } else if (name == "#Strings" && !have_strings) {
            streams.strings = md.sub(offset, size);
            have_strings = true;
        } else if (name == "#Blob" && !have_blobs) {
            streams.blobs = md.sub(offset, size);
            have_blobs = true;
        }
    }
    // A missing #Strings or #Blob is no error here; lookups into them fail later, and only for
    // nonzero indexes.
    if (!streams.tables) return make_error("no metadata tables stream");
    return streams;
}

// ---- Table layout ------------------------------------------------------------------------------

constexpr std::size_t kTables = 0x2D;  // Module (0x00) to GenericParamConstraint (0x2C)
constexpr std::uint32_t kMaxRows = 0x00FFFFFF;  // a metadata token holds a 24-bit row number

enum : std::uint8_t {
    kModule = 0x00, kTypeRef = 0x01, kTypeDef = 0x02, kFieldPtr = 0x03, kField = 0x04, kMethodPtr = 0x05,
    kMethodDef = 0x06, kParamPtr = 0x07, kParam = 0x08, kInterfaceImpl = 0x09, kMemberRef = 0x0A,
    kConstant = 0x0B, kCustomAttribute = 0x0C, kFieldMarshal = 0x0D, kDeclSecurity = 0x0E, kClassLayout = 0x0F,
    kFieldLayout = 0x10, kStandAloneSig = 0x11, kEventMap = 0x12, kEventPtr = 0x13, kEvent = 0x14,
    kPropertyMap = 0x15, kPropertyPtr = 0x16, kProperty = 0x17, kMethodSemantics = 0x18, kMethodImpl = 0x19,
    kModuleRef = 0x1A, kTypeSpec = 0x1B, kImplMap = 0x1C, kFieldRva = 0x1D, kEncLog = 0x1E, kEncMap = 0x1F,
    kAssembly = 0x20, kAssemblyProcessor = 0x21, kAssemblyOs = 0x22, kAssemblyRef = 0x23,
    kAssemblyRefProcessor = 0x24, kAssemblyRefOs = 0x25, kFile = 0x26, kExportedType = 0x27,
    kManifestResource = 0x28, kNestedClass = 0x29, kGenericParam = 0x2A, kMethodSpec = 0x2B,
    kGenericParamConstraint = 0x2C,
};

// Enumerator values index kCoded, so this order and kCoded's entries must stay in step.
enum class Coded : std::uint8_t {
    type_def_or_ref, has_constant, has_custom_attribute, has_field_marshal, has_decl_security,
    member_ref_parent, has_semantics, method_def_or_ref, member_forwarded, implementation,
    custom_attribute_type, resolution_scope, type_or_method_def,
};

// The tables a coded index may name, in tag order (unused tags left out: they name no table).
struct CodedIndex {
    // Number of tag bits in a coded value; column_width uses it to tell when row numbers no longer
    // fit in 2 bytes.
    std::uint8_t tag_bits = 0;
    std::uint8_t count = 0;
    // 22 is the longest list, that of has_custom_attribute.
    std::array<std::uint8_t, 22> tables{};

    constexpr CodedIndex(std::uint8_t bits, std::initializer_list<std::uint8_t> named) : tag_bits(bits) {
        for (std::uint8_t t : named) tables[count++] = t;
    }
};

// One entry per Coded enumerator, in the enum's order.
constexpr CodedIndex kCoded[] = {
    {2, {kTypeDef, kTypeRef, kTypeSpec}},
    {2, {kField, kParam, kProperty}},
    {5, {kMethodDef, kField, kTypeRef, kTypeDef, kParam, kInterfaceImpl, kMemberRef, kModule, kDeclSecurity,
         kProperty, kEvent, kStandAloneSig, kModuleRef, kTypeSpec, kAssembly, kAssemblyRef, kFile, kExportedType,
         kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {1, {kField, kParam}},
    {2, {kTypeDef, kMethodDef, kAssembly}},
    {3, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
    {1, {kEvent, kProperty}},
    {1, {kMethodDef, kMemberRef}},
    {1, {kField, kMethodDef}},
    {2, {kFile, kAssemblyRef, kExportedType}},
    {3, {kMethodDef, kMemberRef}},
    {2, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {1, {kTypeDef, kMethodDef}},
};

// One column of a table row.
struct Column {
    enum class Kind : std::uint8_t { fixed, string, guid, blob, table, coded };
    Kind kind = Kind::fixed;
    std::uint8_t arg = 0;  // byte count, table number or Coded value
};

constexpr Column fixed(std::uint8_t bytes) { return {Column::Kind::fixed, bytes}; }
// Heap and index columns have no width of their own; column_width takes it from the layout.
constexpr Column str{Column::Kind::string, 0};
constexpr Column guid{Column::Kind::guid, 0};
constexpr Column blob{Column::Kind::blob, 0};
constexpr Column index(std::uint8_t table) { return {Column::Kind::table, table}; }
constexpr Column coded(Coded c) { return {Column::Kind::coded, static_cast<std::uint8_t>(c)}; }

// Nine columns is the most any table has, reached by Assembly and AssemblyRef.
struct Schema {
    std::uint8_t count = 0;
    std::array<Column, 9> columns{};

    constexpr Schema(std::initializer_list<Column> list) {
        for (const Column& c : list) columns[count++] = c;
    }
};

using C = Coded;

// The columns of every table, in table-number order.
constexpr Schema kSchemas[kTables] = {
    /* Module */ {fixed(2), str, guid, guid, guid},
    /* TypeRef */ {coded(C::resolution_scope), str, str},
    /* TypeDef */ {fixed(4), str, str, coded(C::type_def_or_ref), index(kField), index(kMethodDef)},
    /* FieldPtr */ {index(kField)},
    /* Field */ {fixed(2), str, blob},
    /* MethodPtr */ {index(kMethodDef)},
    /* MethodDef */ {fixed(4), fixed(2), fixed(2), str, blob, index(kParam)},
    /* ParamPtr */ {index(kParam)},
    /* Param */ {fixed(2), fixed(2), str},
    /* InterfaceImpl */ {index(kTypeDef), coded(C::type_def_or_ref)},
    /* MemberRef */ {coded(C::member_ref_parent), str, blob},
    /* Constant */ {fixed(1), fixed(1), coded(C::has_constant), blob},
    /* CustomAttribute */ {coded(C::has_custom_attribute), coded(C::custom_attribute_type), blob},
    /* FieldMarshal */ {coded(C::has_field_marshal), blob},
    /* DeclSecurity */ {fixed(2), coded(C::has_decl_security), blob},
    /* ClassLayout */ {fixed(2), fixed(4), index(kTypeDef)},
    /* FieldLayout */ {fixed(4), index(kField)},
    /* StandAloneSig */ {blob},
    /* EventMap */ {index(kTypeDef), index(kEvent)},
    /* EventPtr */ {index(kEvent)},
    /* Event */ {fixed(2), str, coded(C::type_def_or_ref)},
    /* PropertyMap */ {index(kTypeDef), index(kProperty)},
    /* PropertyPtr */ {index(kProperty)},
    /* Property */ {fixed(2), str, blob},
    /* MethodSemantics */ {fixed(2), index(kMethodDef), coded(C::has_semantics)},
    /* MethodImpl */ {index(kTypeDef), coded(C::method_def_or_ref), coded(C::method_def_or_ref)},
    /* ModuleRef */ {str},
    /* TypeSpec */ {blob},
    /* ImplMap */ {fixed(2), coded(C::member_forwarded), str, index(kModuleRef)},
    /* FieldRVA */ {fixed(4), index(kField)},
    /* EncLog */ {fixed(4), fixed(4)},
    /* EncMap */ {fixed(4)},
    /* Assembly */ {fixed(4), fixed(2), fixed(2), fixed(2), fixed(2), fixed(4), blob, str, str},
    /* AssemblyProcessor */ {fixed(4)},
    /* AssemblyOS */ {fixed(4), fixed(4), fixed(4)},
    /* AssemblyRef */ {fixed(2), fixed(2), fixed(2), fixed(2), fixed(4), blob, str, str, blob},
    /* AssemblyRefProcessor */ {fixed(4), index(kAssemblyRef)},
    /* AssemblyRefOS */ {fixed(4), fixed(4), fixed(4), index(kAssemblyRef)},
    /* File */ {fixed(4), str, blob},
    /* ExportedType */ {fixed(4), fixed(4), str, str, coded(C::implementation)},
    /* ManifestResource */ {fixed(4), fixed(4), str, coded(C::implementation)},
    /* NestedClass */ {index(kTypeDef), index(kTypeDef)},
    /* GenericParam */ {fixed(2), fixed(2), coded(C::type_or_method_def), str},
    /* MethodSpec */ {coded(C::method_def_or_ref), blob},
    /* GenericParamConstraint */ {index(kGenericParam), coded(C::type_def_or_ref)},
};

// Bits of the HeapSizes byte; a set bit widens indexes into that heap from 2 to 4 bytes.
constexpr std::uint8_t kLargeStrings = 0x01;
constexpr std::uint8_t kLargeGuids = 0x02;
constexpr std::uint8_t kLargeBlobs = 0x04;
constexpr std::uint8_t kExtraData = 0x40;  // four bytes follow the row counts

// Filled by read_layout; row i (from 0) of table t starts at offset[t] + i * row_size[t] in the
// tables stream.
struct Layout {
    std::array<std::uint32_t, kTables> rows{};
    std::array<std::uint64_t, kTables> offset{};    // in the tables stream
    std::array<std::uint64_t, kTables> row_size{};
    std::uint8_t string_width = 2;
    std::uint8_t blob_width = 2;
};

std::uint8_t column_width(const Column& column, const Layout& layout, std::uint8_t guid_width) {
    switch (column.kind) {
        case Column::Kind::fixed: return column.arg;
        case Column::Kind::string: return layout.string_width;
        case Column::Kind::guid: return guid_width;
        case Column::Kind::blob: return layout.blob_width;
        // A plain table index needs 4 bytes once its table has 0x10000 rows or more.
        case Column::Kind::table: return layout.rows[column.arg] < 0x10000 ? 2 : 4;
        case Column::Kind::coded: {
            const CodedIndex& c = kCoded[column.arg];
            std::uint32_t most = 0;
            for (std::uint8_t i = 0; i < c.count; ++i) most = std::max(most, layout.rows[c.tables[i]]);
            // Only 16 - tag_bits bits remain for the row: type_def_or_ref (2 tag bits) stays 2
            // bytes while each of its tables has fewer than 0x4000 rows, has_custom_attribute (5
            // bits) fewer than 0x800.
            return most < (std::uint32_t{1} << (16 - c.tag_bits)) ? 2 : 4;
        }
    }
    // Reached by no valid Kind; it keeps every path returning a width.
    return 4;
}

Result<Layout> read_layout(const Bytes& tables) {
    // The fixed header ends with two 64-bit masks, so row counts begin at offset 24.
    if (!tables.has(0, 24)) return make_error("truncated metadata tables header");
    // HeapSizes is the byte at offset 6; valid, the mask of present tables, is at 8.
    const std::uint8_t heap_sizes = tables.u8(6);
    const std::uint64_t valid = tables.u64(8);
    Layout layout;
    layout.string_width = heap_sizes & kLargeStrings ? 4 : 2;
    layout.blob_width = heap_sizes & kLargeBlobs ? 4 : 2;
    const std::uint8_t guid_width = heap_sizes & kLargeGuids ? 4 : 2;

    std::uint64_t pos = 24;
    // A row count is present only for tables whose bit is set in valid, in table-number order.
    for (unsigned t = 0; t < 64; ++t) {
        if ((valid >> t & 1) == 0) continue;
        if (!tables.has(pos, 4)) return make_error("truncated metadata table row counts");
        const std::uint32_t rows = tables.u32(pos);
        pos += 4;
        // Tables past GenericParamConstraint are not ECMA-335 tables of an assembly; they lie after
        // every table read here, so they are counted over and otherwise ignored.
        if (t >= kTables) continue;
        // Rejecting counts above the 24-bit limit also bounds the size arithmetic below.
        if (rows > kMaxRows) return make_error("metadata table {:#04x} claims {} rows", t, rows);
        layout.rows[t] = rows;
    }
    // With this flag four extra bytes precede the rows, shifting every table's offset.
    if (heap_sizes & kExtraData) pos += 4;

    // Widths depend on every table's row count, so sizes are computed only after all counts are
    // read; tables then lie back to back in number order, absent ones taking no space.
    for (std::size_t t = 0; t < kTables; ++t) {
        std::uint64_t size = 0;
        for (std::uint8_t i = 0; i < kSchemas[t].count; ++i) size += column_width(kSchemas[t].columns[i], layout, guid_width);
        layout.offset[t] = pos;
        layout.row_size[t] = size;
        pos += size * layout.rows[t];  // at most 0xFFFFFF rows of at most 36 bytes each: no overflow
    }
    // One check of the total against the stream keeps every later row read in bounds, which is why
    // RowReader checks nothing itself.
    if (pos > tables.size()) {
        return make_error("metadata tables need {} bytes, their stream holds {}", pos, tables.size());
    }
    return layout;
}

// ---- Rows and heaps ----------------------------------------------------------------------------

Result<std::string_view> heap_string(const Bytes& heap, std::uint32_t index) {
    // Index 0 is the empty string, even when the heap is missing.
    if (index == 0) return std::string_view();
    if (index >= heap.size()) return make_error("#Strings index {:#x} lies beyond the heap ({} bytes)", index, heap.size());
    const std::string_view rest = heap.view(index, heap.size() - index);
    // The string runs to the first zero; if none comes before the heap's end, it is an error.
    const size_t end = rest.find('\0');
    if (end == std::string_view::npos) return make_error("string at #Strings index {:#x} is not terminated", index);
    return rest.substr(0, end);
}

Result<std::span<const std::uint8_t>> heap_blob(const Bytes& heap, std::uint32_t index) {
    // Index 0 is the empty blob.
    if (index == 0) return std::span<const std::uint8_t>();
    if (index >= heap.size()) return make_error("#Blob index {:#x} lies beyond the heap ({} bytes)", index, heap.size());
    // The length is compressed into one, two or four bytes, told apart by the top bits.
    const std::uint8_t first = heap.u8(index);
    std::uint64_t header = 0, length = 0;
    // A first byte of 0x05 gives length 5 after 1 header byte; 0x81 0x02 gives (0x01 << 8) | 0x02
    // = 258 after 2.
    if ((first & 0x80) == 0) {
        header = 1;
        length = first;
    } else if ((first & 0xC0) == 0x80 && heap.has(index, 2)) {
        header = 2;
        length = (std::uint64_t{first} & 0x3F) << 8 | heap.u8(index + 1);
    } else if ((first & 0xE0) == 0xC0 && heap.has(index, 4)) {
        header = 4;
        length = (std::uint64_t{first} & 0x1F) << 24 | std::uint64_t{heap.u8(index + 1)} << 16 |
                 std::uint64_t{heap.u8(index + 2)} << 8 | heap.u8(index + 3);
    } else {
        return make_error("bad blob length at #Blob index {:#x}", index);
    }
    // Checked through has(), so even the largest four-byte length cannot make the end position
    // wrap.
    if (!heap.has(index + header, length)) {
        return make_error("blob at #Blob index {:#x} ({} bytes) runs past the heap", index, length);
    }
    const std::string_view bytes = heap.view(index + header, length);
    // The span views the heap, and so the file image, without copying.
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Reads the columns of one row in order; each index column is 2 or 4 bytes wide.
class RowReader {
public:
    // at must be the start of a row that read_layout's total-size check placed inside the stream.
    RowReader(const Bytes& tables, std::uint64_t at, const Layout& layout) : tables_(tables), at_(at), layout_(layout) {}

    std::uint16_t u16() { const auto v = tables_.u16(at_); at_ += 2; return v; }
    std::uint32_t u32() { const auto v = tables_.u32(at_); at_ += 4; return v; }
    std::uint32_t string_index() { return layout_.string_width == 4 ? u32() : u16(); }
    std::uint32_t blob_index() { return layout_.blob_width == 4 ? u32() : u16(); }
    // Four 16-bit fields in major, minor, build, revision order, as Assembly and AssemblyRef rows
    // both store them.
    AssemblyVersion version() {
        AssemblyVersion v;
        v.major = u16();
        v.minor = u16();
        v.build = u16();
        v.revision = u16();
        return v;
    }

private:
    const Bytes& tables_;
    std::uint64_t at_;
    const Layout& layout_;
};

// AssemblyRef flag bit meaning the blob holds a full public key rather than a token.
constexpr std::uint32_t kPublicKeyFlag = 0x0001;

}  // namespace

Result<AssemblyMetadata> read_metadata(std::string_view image) {
    const Bytes file(image);
    // Each stage hands the next a narrower view: the file, the metadata root, the tables stream,
    // then the computed layout.
    OMBRIX_TRY_BIND(auto metadata, locate_metadata(file));
    OMBRIX_TRY_BIND(auto streams, read_streams(metadata));
    const Bytes& tables = *streams.tables;
    OMBRIX_TRY_BIND(auto layout, read_layout(tables));

    AssemblyMetadata out;
    // Only the first Assembly row is read; a file with none is a module without a manifest and
    // leaves out.assembly empty.
    if (layout.rows[kAssembly] > 0) {
        RowReader row(tables, layout.offset[kAssembly], layout);
        // Discarded columns are still read, in schema order, to advance past them.
        row.u32();  // hash algorithm
        AssemblyRow assembly;
        assembly.version = row.version();
        row.u32();  // flags
        // The key blob precedes the name in the row; the Culture column after the name is left
        // unread.
        OMBRIX_TRY_BIND(auto key, heap_blob(streams.blobs, row.blob_index()));
        OMBRIX_TRY_BIND(auto name, heap_string(streams.strings, row.string_index()));
        assembly.public_key = key;
        assembly.name = name;
        out.assembly = assembly;
    }

    const std::uint32_t count = layout.rows[kAssemblyRef];
    const std::uint64_t size = layout.row_size[kAssemblyRef];
    out.references.reserve(count);  // the rows lie inside the stream, so this is bounded by the file
    for (std::uint32_t i = 0; i < count; ++i) {
        // i * size is computed in 64 bits because size is 64-bit, and stays inside the stream by
        // read_layout's check.
        RowReader row(tables, layout.offset[kAssemblyRef] + i * size, layout);
        AssemblyRefRow ref;
        ref.version = row.version();
        // In AssemblyRef the flags word follows the version directly, whereas an Assembly row
        // starts with the hash algorithm.
        ref.full_public_key = (row.u32() & kPublicKeyFlag) != 0;
        auto blob = heap_blob(streams.blobs, row.blob_index());
        // Unlike the Assembly row, failures here carry the 1-based row number as context:
        // "AssemblyRef row 1" for the first row.
        if (!blob) return std::move(blob).error().context(fmt::format("AssemblyRef row {}", i + 1));
        auto name = heap_string(streams.strings, row.string_index());
        if (!name) return std::move(name).error().context(fmt::format("AssemblyRef row {}", i + 1));
        // Both lookups succeed before either is stored; the Culture and HashValue columns after
        // the name are not read.
        ref.public_key_or_token = *blob;
        ref.name = *name;
        out.references.push_back(ref);
    }
    return out;
}

}  // namespace ombrix::dotnet_dll

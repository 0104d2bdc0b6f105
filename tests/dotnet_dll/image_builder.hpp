#pragma once
// Writes small PE images with .NET metadata for the reader's tests and the fuzzer's seeds: a DOS
// header, PE headers (PE32 or PE32+), one section holding the CLI header and the metadata (root,
// stream headers, a table stream, #Strings and #Blob), with the Assembly and AssemblyRef rows
// filled in and any other table filled with zero bytes of a row size the caller states.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::test {

// The ECMA standard public key and its token b77a5c561934e089, which every framework assembly that
// references mscorlib carries.
inline const std::vector<std::uint8_t> kEcmaKey = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
inline const std::vector<std::uint8_t> kEcmaToken = {0xb7, 0x7a, 0x5c, 0x56, 0x19, 0x34, 0xe0, 0x89};

struct TestVersion {
    std::uint16_t major = 0, minor = 0, build = 0, revision = 0;
};

struct TestAssemblyRow {
    std::string name;
    TestVersion version;
    std::vector<std::uint8_t> public_key;  // empty: blob index 0
    std::uint32_t flags = 0;
};

struct TestAssemblyRef {
    std::string name;
    TestVersion version;
    std::vector<std::uint8_t> blob;  // public key or token; empty: blob index 0
    std::uint32_t flags = 0;         // 0x0001: the blob is a full public key
    bool empty_blob_entry = false;   // point at an empty blob entry that is not index 0
};

// A table other than Assembly and AssemblyRef: its row count and the size of one row, written as
// that many zero bytes.
struct FillerTable {
    std::uint32_t rows = 0;
    std::uint32_t row_size = 0;
};

struct ImageSpec {
    bool pe32_plus = false;
    bool cli_header = true;  // false: a native image, its CLI directory zero
    std::optional<TestAssemblyRow> assembly;
    std::vector<TestAssemblyRef> references;
    std::map<std::uint8_t, FillerTable> tables;  // keyed by table number (not 0x20 or 0x23)
    std::uint8_t heap_sizes = 0;                // 0x01 strings, 0x02 guids, 0x04 blobs wide, 0x40 extra data
    std::uint32_t strings_padding = 0;          // zero bytes after the leading empty string of #Strings
    std::uint32_t blob_padding = 0;             // empty blobs after the leading one of #Blob
    std::string tables_stream = "#~";
    std::uint64_t extra_valid_bits = 0;         // further tables (0x2D and up) with 7 rows each, no data
};

// Where the parts of a built image lie, as file offsets, for tests that cut or patch them.
struct BuiltImage {
    std::string bytes;
    std::size_t pe_header = 0;
    std::size_t optional_header = 0;
    std::size_t section_table = 0;
    std::size_t cli_header = 0;
    std::size_t metadata = 0;
    std::size_t metadata_size = 0;
    std::size_t stream_headers = 0;  // the first stream header, in the file
    std::size_t tables = 0;          // the table stream, in the file
    std::size_t tables_size = 0;
    std::size_t strings = 0;
    std::size_t strings_size = 0;
    std::size_t blobs = 0;
    std::size_t blobs_size = 0;
};

namespace image_detail {

inline void put16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}
inline void add16(std::string& s, std::uint32_t v) {
    s.append(2, '\0');
    put16(s, s.size() - 2, v);
}
inline void add32(std::string& s, std::uint32_t v) {
    s.append(4, '\0');
    put32(s, s.size() - 4, v);
}
inline void add_index(std::string& s, std::uint32_t v, bool wide) {
    if (wide) add32(s, v);
    else add16(s, v);
}
inline void align4(std::string& s) {
    while (s.size() % 4 != 0) s.push_back('\0');
}

}  // namespace image_detail

inline BuiltImage build_image(const ImageSpec& spec) {
    using namespace image_detail;
    const bool wide_strings = spec.heap_sizes & 0x01;
    const bool wide_blobs = spec.heap_sizes & 0x04;

    // Heaps.
    std::string strings(1 + spec.strings_padding, '\0');
    auto add_string = [&](const std::string& text) {
        const auto at = static_cast<std::uint32_t>(strings.size());
        strings += text;
        strings.push_back('\0');
        return at;
    };
    std::string blobs(1 + spec.blob_padding, '\0');
    auto add_blob = [&](const std::vector<std::uint8_t>& bytes) -> std::uint32_t {
        if (bytes.empty()) return 0;
        const auto at = static_cast<std::uint32_t>(blobs.size());
        const std::size_t n = bytes.size();
        if (n < 0x80) {
            blobs.push_back(static_cast<char>(n));
        } else if (n < 0x4000) {
            blobs.push_back(static_cast<char>(0x80 | n >> 8));
            blobs.push_back(static_cast<char>(n & 0xFF));
        } else {
            blobs.push_back(static_cast<char>(0xC0 | n >> 24));
            blobs.push_back(static_cast<char>(n >> 16 & 0xFF));
            blobs.push_back(static_cast<char>(n >> 8 & 0xFF));
            blobs.push_back(static_cast<char>(n & 0xFF));
        }
        blobs.append(bytes.begin(), bytes.end());
        return at;
    };

    // Table stream: header, row counts, rows.
    std::map<std::uint8_t, std::uint32_t> rows;
    for (const auto& [table, filler] : spec.tables) rows[table] = filler.rows;
    if (spec.assembly) rows[0x20] = 1;
    if (!spec.references.empty()) rows[0x23] = static_cast<std::uint32_t>(spec.references.size());
    std::uint64_t valid = spec.extra_valid_bits;
    for (const auto& [table, count] : rows) valid |= std::uint64_t{1} << table;

    std::string tables;
    add32(tables, 0);                       // reserved
    tables.push_back(2);                    // major version
    tables.push_back(0);                    // minor version
    tables.push_back(static_cast<char>(spec.heap_sizes));
    tables.push_back(1);                    // reserved
    add32(tables, static_cast<std::uint32_t>(valid));
    add32(tables, static_cast<std::uint32_t>(valid >> 32));
    add32(tables, 0);                       // sorted
    add32(tables, 0);
    for (unsigned t = 0; t < 64; ++t) {
        if (!(valid >> t & 1)) continue;
        add32(tables, rows.count(static_cast<std::uint8_t>(t)) ? rows[static_cast<std::uint8_t>(t)] : 7);
    }
    if (spec.heap_sizes & 0x40) add32(tables, 0xDEADBEEF);
    for (unsigned t = 0; t < 0x2D; ++t) {
        if (t == 0x20 && spec.assembly) {
            const TestAssemblyRow& a = *spec.assembly;
            add32(tables, 0x8004);  // SHA-1
            add16(tables, a.version.major);
            add16(tables, a.version.minor);
            add16(tables, a.version.build);
            add16(tables, a.version.revision);
            add32(tables, a.flags);
            add_index(tables, add_blob(a.public_key), wide_blobs);
            add_index(tables, add_string(a.name), wide_strings);
            add_index(tables, add_string("neutral"), wide_strings);
        } else if (t == 0x23) {
            for (const TestAssemblyRef& r : spec.references) {
                add16(tables, r.version.major);
                add16(tables, r.version.minor);
                add16(tables, r.version.build);
                add16(tables, r.version.revision);
                add32(tables, r.flags);
                std::uint32_t blob = add_blob(r.blob);
                if (r.empty_blob_entry) {
                    blob = static_cast<std::uint32_t>(blobs.size());
                    blobs.push_back('\0');
                }
                add_index(tables, blob, wide_blobs);
                add_index(tables, add_string(r.name), wide_strings);
                add_index(tables, 0, wide_strings);  // culture
                add_index(tables, 0, wide_blobs);    // hash
            }
        } else if (auto it = spec.tables.find(static_cast<std::uint8_t>(t)); it != spec.tables.end()) {
            tables.append(std::size_t{it->second.rows} * it->second.row_size, '\0');
        }
    }
    align4(strings);
    align4(blobs);

    // Metadata root with three streams.
    const std::string version = "v4.0.30319";
    std::string md;
    add32(md, 0x424A5342);
    add16(md, 1);
    add16(md, 1);
    add32(md, 0);
    add32(md, 12);
    md += version;
    md.append(12 - version.size(), '\0');
    add16(md, 0);  // flags
    add16(md, 3);  // streams
    const std::size_t headers_at = md.size();
    struct Stream {
        std::string name;
        const std::string* data;
        std::size_t header = 0;
    };
    Stream streams[] = {{spec.tables_stream, &tables}, {"#Strings", &strings}, {"#Blob", &blobs}};
    for (Stream& s : streams) {
        s.header = md.size();
        add32(md, 0);
        add32(md, static_cast<std::uint32_t>(s.data->size()));
        md += s.name;
        md.push_back('\0');
        align4(md);
    }
    std::size_t stream_offsets[3];
    for (int i = 0; i < 3; ++i) {
        stream_offsets[i] = md.size();
        put32(md, streams[i].header, static_cast<std::uint32_t>(md.size()));
        md += *streams[i].data;
    }

    // The section: CLI header (72 bytes), then the metadata.
    constexpr std::uint32_t kSectionRva = 0x2000;
    constexpr std::uint32_t kSectionFile = 0x200;
    std::string section;
    add32(section, 72);
    add16(section, 2);
    add16(section, 5);
    add32(section, kSectionRva + 72);
    add32(section, static_cast<std::uint32_t>(md.size()));
    add32(section, 1);  // IL only
    section.append(72 - section.size(), '\0');
    section += md;

    // Headers.
    const std::uint32_t pe = 0x80;
    const std::uint32_t optional_size = spec.pe32_plus ? 240 : 224;
    const std::uint32_t directories = spec.pe32_plus ? 112 : 96;
    std::string out(kSectionFile, '\0');
    out[0] = 'M';
    out[1] = 'Z';
    put32(out, 0x3C, pe);
    out.replace(pe, 4, std::string("PE\0\0", 4));
    put16(out, pe + 4, spec.pe32_plus ? 0x8664 : 0x14C);
    put16(out, pe + 6, 1);
    put16(out, pe + 20, optional_size);
    put16(out, pe + 22, 0x2022);
    const std::uint32_t optional = pe + 24;
    put16(out, optional, spec.pe32_plus ? 0x20B : 0x10B);
    put32(out, optional + directories - 4, 16);
    if (spec.cli_header) {
        put32(out, optional + directories + 14 * 8, kSectionRva);
        put32(out, optional + directories + 14 * 8 + 4, 72);
    }
    const std::uint32_t table = optional + optional_size;
    out.replace(table, 5, ".text");
    put32(out, table + 8, static_cast<std::uint32_t>(section.size()));
    put32(out, table + 12, kSectionRva);
    put32(out, table + 16, static_cast<std::uint32_t>(section.size()));
    put32(out, table + 20, kSectionFile);
    out += section;

    BuiltImage image;
    image.bytes = std::move(out);
    image.pe_header = pe;
    image.optional_header = optional;
    image.section_table = table;
    image.cli_header = kSectionFile;
    image.metadata = kSectionFile + 72;
    image.metadata_size = md.size();
    image.stream_headers = image.metadata + headers_at;
    image.tables = image.metadata + stream_offsets[0];
    image.tables_size = tables.size();
    image.strings = image.metadata + stream_offsets[1];
    image.strings_size = strings.size();
    image.blobs = image.metadata + stream_offsets[2];
    image.blobs_size = blobs.size();
    return image;
}

}  // namespace ombrix::test

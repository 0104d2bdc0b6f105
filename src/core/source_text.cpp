/*
 * Turns a source file's bytes into UTF-8 text. In raw mode read_source_file hands off to the UTF-8
 * reader; otherwise it checks for a byte-order mark and sends UTF-16 through utf16_to_utf8, which
 * joins code units into scalar values and encodes them with unicode::append_utf8.
 */
#include "core/source_text.hpp"

#include "core/fs.hpp"
#include "core/unicode.hpp"

namespace ombrix::source_text {

std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool big_endian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unit = [&](size_t i) -> char32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // Example: bytes 41 00 give U+0041 when little-endian and U+4100 when big-endian.
        return big_endian ? static_cast<char32_t>((b0 << 8) | b1) : static_cast<char32_t>((b1 << 8) | b0);
    };
    std::string out;
    // A two-byte unit gives at most three UTF-8 bytes and a four-byte surrogate pair gives four,
    // so one and a half times the input is enough.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate in the last unit has no partner, so the text is rejected.
            if (i + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        unicode::append_utf8(out, cp);
    }
    return out;
}

Result<std::string> read_source_file(const std::filesystem::path& path, Mode mode) {
    if (mode == Mode::raw_utf8) return fs::read_utf8_file(path, fs::max_source_file);
    OMBRIX_TRY_BIND(auto bytes, fs::read_file(path, fs::max_source_file));
    std::string& b = bytes;
    auto starts = [&](std::string_view prefix) { return std::string_view(b).substr(0, prefix.size()) == prefix; };
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        // The first byte of the mark picks the order: FE FF is big-endian, FF FE little-endian.
        auto text = utf16_to_utf8(std::string_view(b).substr(2), b[0] == '\xFE');
        if (!text) return Error("stream did not contain valid UTF-16");
        return std::move(*text);
    }
    // The UTF-8 mark is dropped before validation, so decoded text never starts with it.
    if (starts("\xEF\xBB\xBF")) b.erase(0, 3);
    if (!unicode::is_valid_utf8(b)) return Error("stream did not contain valid UTF-8");
    return std::move(b);
}

}  // namespace ombrix::source_text

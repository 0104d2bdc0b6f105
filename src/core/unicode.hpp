#pragma once
// UTF-8 validation and repair, full Unicode lower-casing, Unicode white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::unicode {

bool is_valid_utf8(std::string_view text);
// Decodes the code point that starts at text[i] (i < text.size()) into `cp` and returns its length
// in bytes. An invalid sequence gives U+FFFD and the length of its maximal invalid part, so a loop
// over a text always moves forward and treats every bad sequence the way to_utf8_lossy does.
size_t next_code_point(std::string_view text, size_t i, char32_t& cp);
// Appends the UTF-8 form of `cp` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);
// Copies `text`, replacing every maximal invalid sequence with U+FFFD.
std::string to_utf8_lossy(std::string_view text);
// Full default lower-case mapping (U+0130 -> "i\u0307", final sigma) of valid UTF-8 text;
// invalid input is first repaired with to_utf8_lossy.
std::string to_lower(std::string_view text);
// Unicode White_Space property.
bool is_whitespace(char32_t c);
// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim(std::string_view text);

}  // namespace ombrix::unicode

#pragma once
// UTF-8 validation and repair, full Unicode lower-casing, Unicode white space.

#include <string>
#include <string_view>

namespace ombrix::unicode {

bool is_valid_utf8(std::string_view text);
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

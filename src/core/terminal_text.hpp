#pragma once
// Text from files we did not write (names read from binaries, file names) on its way to a terminal.

#include <string>
#include <string_view>

namespace ombrix::text {

// Copies `text` so that it cannot drive a terminal: every maximal invalid UTF-8 sequence and every
// control character (C0 other than tab, DEL, C1) becomes U+FFFD; all else is kept as it is.
std::string terminal_safe(std::string_view text);

}  // namespace ombrix::text

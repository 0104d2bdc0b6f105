#pragma once
// Small text steps shared by the extraction, the signatures and the syntax dump. All take valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::source_scan::text {

// Every maximal run of Unicode white space becomes one space; white space at both ends is dropped.
std::string collapse_whitespace(std::string_view s);
// The first `count` Unicode scalar values of `s` (all of it when it is shorter).
std::string_view first_chars(std::string_view s, size_t count);

}  // namespace ombrix::source_scan::text

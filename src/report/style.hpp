/*
 * Wraps text in ANSI SGR escape sequences for bold, dim and foreground colours. Plain colours
 * close with the default-foreground code 39, which leaves an enclosing bold or dim in effect,
 * while bold, dim and the bold colour variants close with the full reset 0.
 */
#pragma once
// ANSI styles written into report text itself, whatever the output is connected to.

#include <string>
#include <string_view>

namespace ombrix::report::style {

// Because 0 resets everything, a colour opened around a bold call no longer applies after the bold
// text ends.
inline std::string bold(std::string_view t) { return "\x1b[1m" + std::string(t) + "\x1b[0m"; }
inline std::string dim(std::string_view t) { return "\x1b[2m" + std::string(t) + "\x1b[0m"; }
inline std::string red(std::string_view t) { return "\x1b[31m" + std::string(t) + "\x1b[39m"; }
inline std::string green(std::string_view t) { return "\x1b[32m" + std::string(t) + "\x1b[39m"; }
inline std::string yellow(std::string_view t) { return "\x1b[33m" + std::string(t) + "\x1b[39m"; }
inline std::string cyan(std::string_view t) { return "\x1b[36m" + std::string(t) + "\x1b[39m"; }
inline std::string bold_red(std::string_view t) { return "\x1b[1m\x1b[31m" + std::string(t) + "\x1b[39m\x1b[0m"; }
inline std::string bold_green(std::string_view t) { return "\x1b[1m\x1b[32m" + std::string(t) + "\x1b[39m\x1b[0m"; }
inline std::string bold_yellow(std::string_view t) { return "\x1b[1m\x1b[33m" + std::string(t) + "\x1b[39m\x1b[0m"; }

}  // namespace ombrix::report::style

#pragma once
// The process-wide diagnostic logger: UTC-stamped lines on standard error, filtered by target
// prefix from the OMBRIX_LOG variable (default "warn"), coloured unless NO_COLOR is non-empty.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ombrix::log {

enum class Level { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// Reads NO_COLOR and OMBRIX_LOG once and installs the logger; later calls do nothing.
void init_from_env();

// True when an event of this level and target would be written. Cheap; checked before formatting.
bool enabled(Level level, std::string_view target);
// Formats and writes one line unconditionally (callers check enabled() first).
void write(Level level, std::string_view target, std::string_view message);

template <typename... Args>
void event(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (enabled(level, target)) write(level, target, fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    event(Level::warn, target, f, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    event(Level::debug, target, f, std::forward<Args>(args)...);
}

}  // namespace ombrix::log

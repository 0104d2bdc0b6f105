#pragma once
// The log filter: comma-separated directives ("warn", "ombrix::cache", "ombrix::cache=debug").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.hpp"

namespace ombrix::log {

struct Directive {
    std::string target;  // empty: applies to every target
    int level = 0;       // 0 off, 1 error ... 5 trace
};

class Filter {
public:
    // Parses a filter text; nothing when any directive is invalid (the caller falls back to "warn").
    static std::optional<Filter> parse(std::string_view text);
    static Filter default_filter();  // "warn"

    bool enabled(Level level, std::string_view target) const;
    // The most verbose level any directive enables (0 when none).
    int max_level() const { return max_level_; }

private:
    std::vector<Directive> directives_;
    int max_level_ = 0;
};

// Formats one log line (with its line break) for the given time in microseconds since the epoch.
std::string format_line(long long unix_micros, Level level, std::string_view target,
                        std::string_view message, bool colour);

}  // namespace ombrix::log

// Own logger: the line layout and the target-prefix filter are fixed, and no packaged C++ logger
// produces them.
#include "core/log.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "core/log_filter.hpp"
#include "core/terminal_text.hpp"
#include "core/unicode.hpp"

namespace ombrix::log {
namespace {

// Accepts a single digit 0 to 5 or a level name in any ASCII case, on the Directive scale where 0
// is off: "Debug" lowers to "debug" and gives 4, while "6" or "verbose" gives nothing.
std::optional<int> parse_level(std::string_view s) {
    if (s.size() == 1 && s[0] >= '0' && s[0] <= '5') return s[0] - '0';
    std::string lower;
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "off") return 0;
    if (lower == "error") return 1;
    if (lower == "warn") return 2;
    if (lower == "info") return 3;
    if (lower == "debug") return 4;
    if (lower == "trace") return 5;
    return std::nullopt;
}

// A target is one or more letters, digits or any of _ : - . /, so "ombrix::cache" passes while an
// empty text or one with a space fails.
bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == ':' || c == '-' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

// Process-wide state read on every event; until init_from_env runs it filters at "warn" with
// colour on.
struct Logger {
    Filter filter = Filter::default_filter();
    bool colour = true;
    bool installed = false;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

const char* level_text(Level level) {
    switch (level) {
        case Level::error: return "ERROR";
        case Level::warn: return "WARN";
        case Level::info: return "INFO";
        case Level::debug: return "DEBUG";
        case Level::trace: return "TRACE";
    }
    return "";
}

// ANSI foreground colours; format_line closes each coloured part with a reset.
const char* level_colour(Level level) {
    switch (level) {
        case Level::error: return "\x1b[31m";
        case Level::warn: return "\x1b[33m";
        case Level::info: return "\x1b[32m";
        case Level::debug: return "\x1b[34m";
        case Level::trace: return "\x1b[35m";
    }
    return "";
}

}  // namespace

// Each comma-separated piece is a bare level (empty target, covering every target), target=level,
// or a bare target, which enables trace. "warn,ombrix::cache=debug" gives {"",2} and
// {"ombrix::cache",4} with max_level_ 4. One bad piece fails the whole text.
std::optional<Filter> Filter::parse(std::string_view text) {
    Filter f;
    size_t start = 0;
    // The <= lets the text after the last comma be read; moving start past the end stops the loop,
    // and empty pieces, such as the middle of "warn,,info", are passed over.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        if (piece.empty()) continue;
        Directive d;
        // A level is tried first, so a piece such as "debug" is always a level and never a target
        // name.
        if (auto lvl = parse_level(piece)) {
            d.level = *lvl;
        } else if (size_t eq = piece.find('='); eq != std::string_view::npos) {
            auto lvl2 = parse_level(piece.substr(eq + 1));
            if (!lvl2 || !valid_target(piece.substr(0, eq))) return std::nullopt;
            d.target = std::string(piece.substr(0, eq));
            d.level = *lvl2;
        } else {
            if (!valid_target(piece)) return std::nullopt;
            d.target = std::string(piece);
            d.level = 5;
        }
        if (d.level > f.max_level_) f.max_level_ = d.level;
        f.directives_.push_back(std::move(d));
    }
    return f;
}

Filter Filter::default_filter() { return *parse("warn"); }

bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // A byte prefix match: "ombrix::cache" also matches "ombrix::cachex", and the empty target
        // matches every target.
        if (target.substr(0, d.target.size()) != d.target) continue;
        // The longest matching target decides; among equals the later directive wins.
        if (!best || d.target.size() >= best->target.size()) best = &d;
    }
    // With {"",2} and {"ombrix::cache",4}, debug from "ombrix::cache::disk" takes 4 and is
    // written, while debug from "ombrix::scan" takes 2 and is not. With no matching directive
    // nothing is enabled.
    return best && static_cast<int>(level) <= best->level;
}

std::string format_line(long long unix_micros, Level level, std::string_view target,
                        std::string_view message, bool colour) {
    const time_t secs = static_cast<time_t>(unix_micros / 1000000);
    const long long micros = unix_micros % 1000000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    const std::string ts = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900,
                                       tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
    const std::string_view lvl = level_text(level);
    // Names are four or five letters, so "INFO" and "WARN" get one leading space and all names
    // line up on the right.
    const std::string pad(5 - lvl.size(), ' ');
    if (!colour) return fmt::format("{} {}{} {}: {}\n", ts, pad, lvl, target, message);
    // The padding stays outside the colour sequence.
    return fmt::format("\x1b[2m{}\x1b[0m {}{}{}\x1b[0m \x1b[2m{}\x1b[0m\x1b[2m:\x1b[0m {}\n", ts, pad,
                       level_colour(level), lvl, target, message);
}

// A non-empty NO_COLOR that is valid UTF-8 turns colour off; an OMBRIX_LOG that is not valid UTF-8
// or fails to parse leaves the "warn" default without any message.
void init_from_env() {
    Logger& l = logger();
    if (l.installed) return;
    l.installed = true;
    const char* no_colour = std::getenv("NO_COLOR");
    l.colour = !(no_colour && *no_colour && unicode::is_valid_utf8(no_colour));
    const char* spec = std::getenv("OMBRIX_LOG");
    l.filter = Filter::default_filter();
    if (spec && unicode::is_valid_utf8(spec)) {
        if (auto f = Filter::parse(spec)) l.filter = std::move(*f);
    }
}

bool enabled(Level level, std::string_view target) {
    const Logger& l = logger();
    // The max level rejects most events without scanning directives: under "warn" (max 2) a debug
    // event stops here.
    if (static_cast<int>(level) > l.filter.max_level()) return false;
    return l.filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    // The stamp is system-clock time in microseconds, which format_line splits into UTC seconds
    // and their remainder.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // Messages carry paths and names from files we did not write: they cannot drive the terminal.
    const std::string line = format_line(micros, level, target, text::terminal_safe(message), logger().colour);
    // One write per line, so concurrent lines never interleave; a lost line is not an error.
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace ombrix::log

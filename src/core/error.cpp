/*
 * Formats an Error's context chain as text: joined on one line for messages, or as the multi-line
 * report a failed command prints, with each cause indented and numbered when there are several.
 */
#include "core/error.hpp"

#include <cstring>

#include "core/terminal_text.hpp"

namespace ombrix {

std::string Error::joined() const {
    std::string out;
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (i) out += ": ";
        out += chain_[i];
    }
    return out;
}

std::string Error::report() const {
    // Messages carry paths and names from files we did not write: each line is shown terminal-safe.
    std::string out = "Error: " + text::terminal_safe(chain_.front());
    const size_t causes = chain_.size() - 1;
    if (causes > 0) {
        out += "\n\nCaused by:";
        const bool numbered = causes > 1;
        // Continuation lines of a multi-line cause line up under the message text: a numbered
        // prefix such as "    0: " is seven characters, the unnumbered one four spaces.
        const std::string continuation(numbered ? 7 : 4, ' ');
        for (size_t i = 1; i < chain_.size(); ++i) {
            out += '\n';
            out += numbered ? fmt::format("{:>5}: ", i - 1) : std::string(4, ' ');
            const std::string& msg = chain_[i];
            size_t start = 0;
            while (true) {
                size_t nl = msg.find('\n', start);
                out += text::terminal_safe(std::string_view(msg).substr(start, nl == std::string::npos ? std::string::npos : nl - start));
                if (nl == std::string::npos) break;
                out += '\n';
                out += continuation;
                start = nl + 1;
            }
        }
    }
    out += '\n';
    return out;
}

// The message from strerror is copied into the Error's own string at construction.
Error os_error(int errnum) { return Error(std::strerror(errnum)); }

}  // namespace ombrix

/*
 * Maps a handler's Status to the process exit status and fills the standard-error text. The
 * error's kind picks the outcome: silence, terminal-safe message lines, or the full report.
 */
#include "cli/dispatch.hpp"

#include <string_view>

#include "core/terminal_text.hpp"

namespace ombrix::cli {

int exit_status(const Status& result, std::string& to_stderr) {
    to_stderr.clear();
    if (result.ok()) return 0;
    const Error& e = result.error();
    switch (e.kind()) {
        case Error::Kind::broken_pipe:
            return 0;
        case Error::Kind::selection:
            // The message may list several lines (candidate names); each is shown terminal-safe.
            for (std::string_view rest = e.message();;) {
                const size_t nl = rest.find('\n');
                to_stderr += text::terminal_safe(rest.substr(0, nl));
                to_stderr += '\n';
                if (nl == std::string_view::npos) break;
                rest.remove_prefix(nl + 1);
            }
            return 2;
        case Error::Kind::failure:
            break;
    }
    // Failure kinds end up here and get the full report with status 1.
    to_stderr = e.report();
    return 1;
}

}  // namespace ombrix::cli

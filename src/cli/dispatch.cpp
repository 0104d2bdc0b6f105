#include "cli/dispatch.hpp"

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
            to_stderr = text::terminal_safe(e.message()) + "\n";
            return 2;
        case Error::Kind::failure:
            break;
    }
    to_stderr = e.report();
    return 1;
}

}  // namespace ombrix::cli

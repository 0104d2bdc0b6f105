// The process entry: logging, the command line, one handler, the exit status.

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <unistd.h>

#include "cli/cli.hpp"
#include "cli/dispatch.hpp"
#include "core/fs.hpp"
#include "core/log.hpp"
#include "core/memory.hpp"

namespace {

// A failed write to standard error is ignored: the exit status stays what it is.
void write_stderr(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that closes the pipe makes writes fail with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    ombrix::memory::prefer_huge_pages(size_t{256} << 20);
    ombrix::log::init_from_env();

    using namespace ombrix;
    const std::vector<std::string> args(argv, argv + argc);
    auto outcome = cli::parse(cli::build_cli(), args);
    if (auto* exit = std::get_if<cli::ParseExit>(&outcome)) {
        if (exit->to_stdout) {
            // Help or version that cannot be written is a failure, unless the reader went away.
            const Status written = fs::write_stdout(exit->text);
            if (!written.ok() && written.error().kind() != Error::Kind::broken_pipe) {
                write_stderr(written.error().report());
                return 1;
            }
        } else {
            write_stderr(exit->text);
        }
        return exit->status;
    }

    auto command = cli::read_command(std::move(std::get<cli::Matches>(outcome)));
    if (!command.ok()) {
        write_stderr(cli::format_error(cli::build_cli(), command.error().message()));
        return 2;
    }

    const Status result = cli::dispatch(std::move(command->command));
    std::string report;
    const int status = cli::exit_status(result, report);
    write_stderr(report);
    return status;
}

#pragma once
// Runs a program as a child process and captures what a user sees: standard output, standard
// error and the exit status. For end-to-end tests; POSIX only.
//
//   auto r = ombrix::test::run_ombrix({"scan", "."}, {.cwd = dir});
//   EXPECT_EQ(r.status, 0);

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::test {

struct RunOptions {
    // Changes over the inherited environment, in order: a value sets the variable, nullopt unsets it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Working directory of the child; empty keeps the test's own.
    std::string cwd;
    // Written to the child's standard input, which is then closed.
    std::string input;
    // The reading end of the child's standard output is closed before the child starts, as with
    // `ombrix ... | head` once head has exited.
    bool stdout_closed = false;
};

struct RunResult {
    std::string out;
    std::string err;
    // The exit status, or 128 + the signal number when the child was killed by a signal;
    // -1 when the child could not be started.
    int status = -1;
};

inline RunResult run(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {}) {
    RunResult result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) != 0) return result;
    if (::pipe(out_pipe) != 0) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return result;
    }
    if (::pipe(err_pipe) != 0) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) ::close(fd);
        return result;
    }
    if (options.stdout_closed) {
        ::close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
        return result;
    }
    if (pid == 0) {
        // An ignored SIGPIPE would survive exec; the child starts with the default.
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd > STDERR_FILENO) ::close(fd);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
        for (const auto& [name, value] : options.env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }

    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    int in_fd = in_pipe[1];
    int out_fd = out_pipe[0];
    int err_fd = err_pipe[0];
    if (options.input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    } else {
        ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    }
    // Writing to a child that has stopped reading must fail with EPIPE, not end the test.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    size_t written = 0;
    char buf[65536];
    while (in_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        int in_at = -1, out_at = -1, err_at = -1;
        if (in_fd >= 0) { in_at = n; fds[n++] = {in_fd, POLLOUT, 0}; }
        if (out_fd >= 0) { out_at = n; fds[n++] = {out_fd, POLLIN, 0}; }
        if (err_fd >= 0) { err_at = n; fds[n++] = {err_fd, POLLIN, 0}; }
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto drain = [&](int at, int& fd, std::string& into) {
            if (at < 0 || fds[at].revents == 0) return;
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                into.append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        };
        drain(out_at, out_fd, result.out);
        drain(err_at, err_fd, result.err);
        if (in_at >= 0 && fds[in_at].revents != 0) {
            const ssize_t put = ::write(in_fd, options.input.data() + written, options.input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == options.input.size()) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR) return result;
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

#ifdef OMBRIX_BIN
// Runs the built `ombrix` binary.
inline RunResult run_ombrix(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return run(OMBRIX_BIN, args, options);
}

// Runs the built `ombrix` in `cwd` (empty: the test's own folder) as from a plain terminal:
// NO_COLOR set and OMBRIX_LOG unset, so that log lines carry no colour and only warnings show.
inline RunResult run_ombrix_plain(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
    RunOptions options;
    options.env = {{"NO_COLOR", "1"}, {"OMBRIX_LOG", std::nullopt}};
    options.cwd = cwd.string();
    return run_ombrix(args, options);
}
#endif

}  // namespace ombrix::test

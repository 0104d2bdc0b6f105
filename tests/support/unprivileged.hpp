#pragma once
// Permission errors show only to an unprivileged user: root reads and enters every file and
// folder. Tests that check them run the code under test in a child process that first becomes the
// user "nobody" when the tests run as root.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ombrix::test {

// True when every folder from `path` up to the root may be searched by any user, so that "nobody"
// can reach `path` at all (a private temporary folder would make the test meaningless).
inline bool reachable_by_anyone(const std::filesystem::path& path) {
    for (std::filesystem::path p = path; p != p.root_path(); p = p.parent_path()) {
        if ((std::filesystem::status(p).permissions() & std::filesystem::perms::others_exec) ==
            std::filesystem::perms::none) {
            return false;
        }
    }
    return true;
}

// The text `work()` returns, computed in a child process that has first become "nobody" when this
// process runs as root. nullopt when the child could not be started, could not drop its
// privileges, or did not hand back its whole text.
template <typename Work>
std::optional<std::string> in_unprivileged_child(Work work) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string out = work();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(4);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace ombrix::test

#include "core/fs.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unicode.hpp"

namespace ombrix::fs {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// Writes everything; returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Serial of the next temporary name this process hands out; every name it has used is below it.
std::atomic<std::uint64_t> g_next_serial{0};
constexpr int kCreateAttempts = 64;

// Parses "<name>.tmp.<pid>.<serial>", the temporary name write_file_atomic gives `name`.
bool parse_temporary(std::string_view entry, std::string_view name, std::uint64_t& pid, std::uint64_t& serial) {
    if (entry.size() <= name.size() + 5 || entry.substr(0, name.size()) != name ||
        entry.substr(name.size(), 5) != ".tmp.") {
        return false;
    }
    entry.remove_prefix(name.size() + 5);
    const size_t dot = entry.find('.');
    if (dot == std::string_view::npos) return false;
    auto number = [](std::string_view digits, std::uint64_t& out) {
        if (digits.empty() || digits.size() > 18) return false;
        out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return true;
    };
    return number(entry.substr(0, dot), pid) && number(entry.substr(dot + 1), serial);
}

// Removes the temporary files of `name` that a killed run left in `dir`: those of a process that
// no longer exists, and those carrying our own pid with a serial we have not handed out yet (an
// earlier process that had our pid, as happens in containers). Best effort: failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view name) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const auto self = static_cast<std::uint64_t>(::getpid());
    while (const dirent* e = ::readdir(d)) {
        std::uint64_t pid = 0, serial = 0;
        if (!parse_temporary(e->d_name, name, pid, serial) || pid == 0 ||
            pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
            continue;
        }
        const bool stale = pid == self ? serial >= g_next_serial.load()
                                       : ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        // unlink removes a link itself, never its target.
        if (stale) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

}  // namespace

bool contains_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    if (contains_nul(path)) return os_error(ENOENT);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return os_error(errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return os_error(errno);
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(st.st_mode)) return Error("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        return make_error("file too large ({} bytes)", static_cast<std::uint64_t>(st.st_size));
    }
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // The file may grow while it is read.
        if (out.size() > max_bytes) return make_error("file too large (more than {} bytes)", max_bytes);
    }
    return out;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    auto text = read_file(path, max_bytes);
    if (!text.ok()) return std::move(text).error();
    if (!unicode::is_valid_utf8(*text)) return Error("stream did not contain valid UTF-8");
    return std::move(*text);
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    const std::string name = path.filename().string();
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    remove_stale_temporaries(dir, name);

    const std::string pid = std::to_string(::getpid());
    std::filesystem::path tmp;
    Fd f;
    // O_EXCL|O_NOFOLLOW: whatever already sits at a temporary name (a planted link above all) is
    // never opened; we move on to the next serial instead.
    for (int attempt = 0; attempt < kCreateAttempts && f.fd < 0; ++attempt) {
        tmp = path;
        tmp += ".tmp." + pid + "." + std::to_string(g_next_serial++);
        f.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (f.fd < 0 && errno != EEXIST) return os_error(errno);
    }
    if (f.fd < 0) return os_error(EEXIST);
    if (int e = write_all(f.fd, bytes)) {
        ::unlink(tmp.c_str());
        return os_error(e);
    }
    const int closed = ::close(f.fd);
    f.fd = -1;
    if (closed != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return os_error(e);
    }
    // rename replaces whatever is at the final name, a link included, without following it.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return os_error(e);
    }
    return {};
}

Status create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return os_error(ec.value()).context(fmt::format("creating {}", folder.string()));
    return {};
}

Status write_stdout(std::string_view bytes) {
    std::fflush(stdout);
    int e = write_all(STDOUT_FILENO, bytes);
    if (e == EPIPE) return Error("standard output closed", Error::Kind::broken_pipe);
    if (e != 0) return os_error(e).context("writing standard output");
    return {};
}

Status create_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = path;
    tmp += fmt::format(".tmp.{}.{}", ::getpid(), counter++);
    {
        // O_EXCL | O_NOFOLLOW: the temporary name must not write through anything already there.
        // Mode 0666 lets the umask decide, as for any file the user creates.
        Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
        if (f.fd < 0) return os_error(errno);
        int e = write_all(f.fd, bytes);
        if (::close(f.fd) != 0 && e == 0) e = errno;
        f.fd = -1;
        if (e != 0) {
            ::unlink(tmp.c_str());
            return os_error(e);
        }
    }
    // link(2) fails with EEXIST when anything is at `path`, a dangling link included, so a file
    // that appeared since the caller looked is never replaced.
    int e = ::link(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    // File systems without hard links (FAT, some network mounts) refuse link(2); a rename that
    // refuses to replace gives the same guarantee there.
    if (e == EPERM || e == EOPNOTSUPP) {
        if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
        e = errno;
    }
#endif
    ::unlink(tmp.c_str());
    if (e != 0) return os_error(e);
    return {};
}

Status append_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_NONBLOCK: opening a FIFO must fail at once, not wait for a reader.
    Fd f{::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (f.fd < 0) return os_error(errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return os_error(errno);
    if (!S_ISREG(st.st_mode)) return Error("not a regular file");
    if (int e = write_all(f.fd, bytes)) return os_error(e);
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) return os_error(errno);
    return {};
}

}  // namespace ombrix::fs

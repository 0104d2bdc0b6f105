#include "core/fs.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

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
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = path;
    tmp += fmt::format(".tmp.{}.{}", ::getpid(), counter++);
    {
        Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (f.fd < 0) return os_error(errno);
        if (int e = write_all(f.fd, bytes)) {
            ::unlink(tmp.c_str());
            return os_error(e);
        }
        if (::close(f.fd) != 0) {
            int e = errno;
            f.fd = -1;
            ::unlink(tmp.c_str());
            return os_error(e);
        }
        f.fd = -1;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        return os_error(e);
    }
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

#include "core/fs.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/unicode.hpp"

namespace ombrix::fs {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

// Reads from the file's current offset to its end, at most `max_bytes` bytes.
Result<std::string> read_rest(int fd, size_t expected, std::uint64_t max_bytes) {
    std::string out;
    out.reserve(expected);
    char buf[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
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

// Removes the temporary files of `name` that a killed run left in the folder open as `dir`: those
// of a process that no longer exists, and those carrying our own pid with a serial we have not
// handed out yet (an earlier process that had our pid, as happens in containers). Best effort:
// failures, an unreadable folder among them, are ignored.
void remove_stale_temporaries(int dir, std::string_view name) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* d = ::fdopendir(listing);
    if (d == nullptr) {
        ::close(listing);
        return;
    }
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
        if (stale) ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
}

// Flags of the folder handles: enough to name files relative to the folder, no read permission
// needed (a folder the user may write but not list still takes our files).
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The folder that holds `path`, opened as named (links followed), and the file's name in it.
int open_parent(const std::filesystem::path& path, std::string& name) {
    name = path.filename().string();
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    return ::open(dir.c_str(), kFolderFlags);
}

Status write_atomic_at(int dir, const std::string& name, std::string_view bytes) {
    remove_stale_temporaries(dir, name);
    const std::string pid = std::to_string(::getpid());
    std::string tmp;
    Fd f;
    // O_EXCL|O_NOFOLLOW: whatever already sits at a temporary name (a planted link above all) is
    // never opened; we move on to the next serial instead.
    for (int attempt = 0; attempt < kCreateAttempts && f.fd < 0; ++attempt) {
        tmp = name + ".tmp." + pid + "." + std::to_string(g_next_serial++);
        f.fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (f.fd < 0 && errno != EEXIST) return os_error(errno);
    }
    if (f.fd < 0) return os_error(EEXIST);
    if (int e = write_all(f.fd, bytes)) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return os_error(e);
    }
    const int closed = ::close(f.fd);
    f.fd = -1;
    if (closed != 0) {
        int e = errno;
        ::unlinkat(dir, tmp.c_str(), 0);
        return os_error(e);
    }
    // rename replaces whatever is at the final name, a link included, without following it.
    if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
        int e = errno;
        ::unlinkat(dir, tmp.c_str(), 0);
        return os_error(e);
    }
    return {};
}

Result<bool> create_exclusive_at(int dir, const std::string& name, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string tmp = fmt::format("{}.tmp.{}.{}", name, ::getpid(), counter++);
    {
        // O_EXCL | O_NOFOLLOW: the temporary name must not write through anything already there.
        // Mode 0666 lets the umask decide, as for any file the user creates.
        Fd f{::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)};
        if (f.fd < 0) return os_error(errno);
        int e = write_all(f.fd, bytes);
        if (::close(f.fd) != 0 && e == 0) e = errno;
        f.fd = -1;
        if (e != 0) {
            ::unlinkat(dir, tmp.c_str(), 0);
            return os_error(e);
        }
    }
    // link(2) fails with EEXIST when anything is at `name`, a dangling link included, so a file
    // that appeared since the caller looked is never replaced.
    int e = ::linkat(dir, tmp.c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    // File systems without hard links (FAT, some network mounts) refuse link(2); a rename that
    // refuses to replace gives the same guarantee there.
    if (e == EPERM || e == EOPNOTSUPP) {
        if (::renameat2(dir, tmp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return true;
        e = errno;
    }
#endif
    ::unlinkat(dir, tmp.c_str(), 0);
    if (e == EEXIST) return false;
    if (e != 0) return os_error(e);
    return true;
}

// Checks that `relative` is made of plain names, which open_folder_below walks one by one.
bool plain_names(const std::filesystem::path& relative) {
    if (relative.empty() || relative.has_root_path()) return false;
    for (const auto& part : relative) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

Error refusing_link(const std::filesystem::path& link) {
    return make_error("refusing to follow a symbolic link: {}", link.string());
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
    return read_rest(f.fd, static_cast<size_t>(st.st_size), max_bytes);
}

Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    OMBRIX_TRY_BIND(auto text, read_file(path, max_bytes));
    if (!unicode::is_valid_utf8(text)) return Error("stream did not contain valid UTF-8");
    return text;
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

bool Folder::holds(const std::string& name) const {
    struct stat st {};
    return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<Folder> open_folder(const std::filesystem::path& folder) {
    auto failed = [&](int e) { return os_error(e).context(fmt::format("creating {}", folder.string())); };
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failed(ec.value());
    const int fd = ::open(folder.c_str(), kFolderFlags);
    if (fd < 0) return failed(errno);
    return Folder(fd, folder);
}

Result<Folder> open_folder_below(const std::filesystem::path& base, const std::filesystem::path& relative) {
    auto failed = [&](int e) { return os_error(e).context(fmt::format("creating {}", (base / relative).string())); };
    if (!plain_names(relative)) return failed(EINVAL);
    Fd dir{::open(base.empty() ? "." : base.c_str(), kFolderFlags)};
    if (dir.fd < 0) return failed(errno);
    std::filesystem::path shown = base;
    for (const auto& part : relative) {
        shown /= part;
        // mkdir never follows a link at the name it creates: a link there gives EEXIST.
        if (::mkdirat(dir.fd, part.c_str(), 0777) != 0 && errno != EEXIST) return failed(errno);
        struct stat st {};
        if (::fstatat(dir.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            return refusing_link(shown);
        }
        Fd next{::openat(dir.fd, part.c_str(), kFolderFlags | O_NOFOLLOW)};
        if (next.fd < 0) return errno == ELOOP ? Result<Folder>(refusing_link(shown)) : failed(errno);
        // What was opened is what we walk into: a folder swapped for a link since the look above
        // is caught here, on the handle itself.
        if (::fstat(next.fd, &st) != 0) return failed(errno);
        if (S_ISLNK(st.st_mode)) return refusing_link(shown);
        if (!S_ISDIR(st.st_mode)) return failed(ENOTDIR);
        std::swap(dir.fd, next.fd);
    }
    const int fd = std::exchange(dir.fd, -1);
    return Folder(fd, std::move(shown));
}

Status check_no_links_below(const std::filesystem::path& base, const std::filesystem::path& relative) {
    std::filesystem::path at = base;
    for (const auto& part : relative) {
        at /= part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return {};
        if (S_ISLNK(st.st_mode)) return refusing_link(at);
        if (!S_ISDIR(st.st_mode)) return {};
    }
    return {};
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    std::string name;
    Fd dir{open_parent(path, name)};
    if (dir.fd < 0) return os_error(errno);
    return write_atomic_at(dir.fd, name, bytes);
}

Status write_file_atomic(const Folder& folder, const std::string& name, std::string_view bytes) {
    if (folder.fd_ < 0) return os_error(EBADF);
    return write_atomic_at(folder.fd_, name, bytes);
}

Status write_stdout(std::string_view bytes) {
    std::fflush(stdout);
    int e = write_all(STDOUT_FILENO, bytes);
    if (e == EPIPE) return Error("standard output closed", Error::Kind::broken_pipe);
    if (e != 0) return os_error(e).context("writing standard output");
    return {};
}

Result<bool> create_file_exclusive(const std::filesystem::path& path, std::string_view bytes) {
    std::string name;
    Fd dir{open_parent(path, name)};
    if (dir.fd < 0) return os_error(errno);
    return create_exclusive_at(dir.fd, name, bytes);
}

Result<bool> create_file_exclusive(const Folder& folder, const std::string& name, std::string_view bytes) {
    if (folder.fd_ < 0) return os_error(EBADF);
    return create_exclusive_at(folder.fd_, name, bytes);
}

Result<std::string> append_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                const std::function<std::string(std::string_view)>& addition) {
    if (contains_nul(path)) return os_error(ENOENT);
    // O_NONBLOCK: opening a FIFO must fail at once, not wait for a peer.
    Fd f{::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (f.fd < 0) return os_error(errno);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return os_error(errno);
    if (!S_ISREG(st.st_mode)) return Error("not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        return make_error("file too large ({} bytes)", static_cast<std::uint64_t>(st.st_size));
    }
    // Held until the descriptor is closed: another run completing the same file waits here and then
    // reads what this one appended, so the two never add the same text twice.
    while (::flock(f.fd, LOCK_EX) != 0) {
        if (errno != EINTR) return os_error(errno);
    }
    OMBRIX_TRY_BIND(auto text, read_rest(f.fd, static_cast<size_t>(st.st_size), max_bytes));
    std::string bytes = addition(text);
    if (int e = write_all(f.fd, bytes)) return os_error(e);
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) return os_error(errno);
    return bytes;
}

}  // namespace ombrix::fs

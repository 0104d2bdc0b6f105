#pragma once
// Whole-file reads; atomic writes, into folders opened with or without following links; and
// standard-output writing that honours a closed pipe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace ombrix::fs {

// Size caps of the files we read: input comes from repositories we did not write, so a link to
// /dev/zero or a gigabyte of generated text must fail like an unreadable file, not exhaust memory.
inline constexpr std::uint64_t max_text_file = 16ull << 20;      // project, solution, props, ignore, config, spec files
inline constexpr std::uint64_t max_source_file = 32ull << 20;    // .cs files
inline constexpr std::uint64_t max_assembly_file = 256ull << 20; // .dll / .exe files
inline constexpr std::uint64_t max_cache_file = 1ull << 30;      // the source-scan cache

// True when a path text holds a NUL byte. Such a text, read from a file we were given, names no
// file: the operating system would stop at the NUL and open some other file.
bool contains_nul(const std::filesystem::path& path);

// Reads a whole regular file of at most `max_bytes` bytes. Opening never blocks (a FIFO is refused,
// not waited on). Errors carry no path (callers add "reading {}"): the operating system's message
// (a path holding a NUL byte is "No such file or directory"), "not a regular file", or
// "file too large (N bytes)".
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes);
// Reads a whole regular file that must be UTF-8 text; otherwise fails with "stream did not contain
// valid UTF-8". Errors carry no path; callers add "reading {}".
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t max_bytes);
// A folder opened for writing files into it by name. The writes below go through the open folder,
// not through its path, so a folder on the way that is swapped for a link after the folder was
// opened cannot send them elsewhere. Move-only; the folder is closed with the object.
class Folder {
public:
    Folder() = default;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The folder's path as it was named when opened; messages show files as path() / name.
    const std::filesystem::path& path() const { return path_; }
    // True when anything at all is at `name` in the folder, a dangling link included (the link
    // itself is looked at, never followed).
    bool holds(const std::string& name) const;

private:
    friend Result<Folder> open_folder(const std::filesystem::path& folder);
    friend Result<Folder> open_folder_below(const std::filesystem::path& base, const std::filesystem::path& relative);
    friend Status write_file_atomic(const Folder& folder, const std::string& name, std::string_view bytes);
    friend Result<bool> create_file_exclusive(const Folder& folder, const std::string& name, std::string_view bytes);
    Folder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

// Creates `folder` and its missing parents (an existing folder is fine) and opens it. Links on the
// way are followed: the caller was given this path by the user. Fails with "creating {}" (the
// folder) over the operating system's reason.
Result<Folder> open_folder(const std::filesystem::path& folder);
// Creates `base / relative` one folder at a time and opens it, refusing to follow any symbolic link
// below `base` (`base` itself may be one), for folders inside a repository we did not write: a
// committed link would otherwise send our writes outside it. `relative` is made of plain names
// only. A link on the way fails with "refusing to follow a symbolic link: {}" (that link's path,
// `base` joined with the names up to it); any other failure is "creating {}" (`base / relative`)
// over the operating system's reason.
Result<Folder> open_folder_below(const std::filesystem::path& base, const std::filesystem::path& relative);
// The same refusal without creating or opening anything: fails with "refusing to follow a symbolic
// link: {}" when a folder on the way from `base` to `base / relative` that exists is a symbolic
// link. Missing folders, and anything that is neither a link nor a folder, pass: creating the
// folder reports those. Lets a command refuse before it has written anything.
Status check_no_links_below(const std::filesystem::path& base, const std::filesystem::path& relative);

// The one way we write a file. Writes `bytes` to a new temporary file "<name>.tmp.<pid>.<serial>"
// beside `path`, created exclusively (mode 0644 less the umask; nothing already at that name, a
// link least of all, is ever opened) and renames it over `path`, so readers never see a half-written
// file and a link at `path` is replaced, never written through. The folder must exist. Temporary
// files of `path` left by a killed run (their process is gone) are removed first. Not meant for
// two threads writing the same path at once. The error is the operating system's message; callers
// add "writing {}".
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same for the file `name` in an open folder.
Status write_file_atomic(const Folder& folder, const std::string& name, std::string_view bytes);

// Writes all of `bytes` to standard output. A closed pipe gives an Error of kind broken_pipe.
Status write_stdout(std::string_view bytes);

// Creates `path` holding `bytes` only when nothing at all is there, not even a dangling symbolic
// link: the bytes go to a temporary file in the same folder, which is then linked into place, an
// operation that never replaces anything. True when the file was created; false, with nothing
// written, when something is there or appeared since the caller looked (another run creating the
// same file, say). Errors carry no path; callers add "writing {}".
Result<bool> create_file_exclusive(const std::filesystem::path& path, std::string_view bytes);
// The same for the file `name` in an open folder.
Result<bool> create_file_exclusive(const Folder& folder, const std::string& name, std::string_view bytes);

// Appends to an existing regular file what `addition` returns for the text it holds, leaving that
// text untouched, and returns the appended bytes. An exclusive lock on the file is held from the
// read to the write, so runs completing the same file take turns and each sees what the one before
// appended. The file is not created ("No such file or directory"), a symbolic link is not followed
// ("Too many levels of symbolic links"), anything but a regular file fails with "not a regular
// file", and a file over `max_bytes` with "file too large (N bytes)". Errors carry no path; callers
// add "writing {}".
Result<std::string> append_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                const std::function<std::string(std::string_view)>& addition);

}  // namespace ombrix::fs

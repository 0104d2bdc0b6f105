#pragma once
// Whole-file reads and atomic writes, and standard-output writing that honours a closed pipe.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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
// The one way we write a file. Writes `bytes` to a new temporary file "<name>.tmp.<pid>.<serial>"
// beside `path`, created exclusively (mode 0644 less the umask; nothing already at that name, a
// link least of all, is ever opened) and renames it over `path`, so readers never see a half-written
// file and a link at `path` is replaced, never written through. The folder must exist. Temporary
// files of `path` left by a killed run (their process is gone) are removed first. Not meant for
// two threads writing the same path at once. The error is the operating system's message; callers
// add "writing {}".
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// Creates `folder` and its missing parents (an existing folder is fine). Fails with "creating {}"
// (the folder) over the operating system's reason.
Status create_folders(const std::filesystem::path& folder);
// Writes all of `bytes` to standard output. A closed pipe gives an Error of kind broken_pipe.
Status write_stdout(std::string_view bytes);

// Creates `path` holding `bytes` only when nothing at all is there, not even a dangling symbolic
// link: the bytes go to a temporary file in the same folder, which is then linked into place, an
// operation that never replaces anything. When something is there (or appears meanwhile) the error
// is the operating system's "File exists" and nothing is written. Errors carry no path; callers add
// "writing {}".
Status create_file_exclusive(const std::filesystem::path& path, std::string_view bytes);
// Appends `bytes` at the end of an existing regular file, leaving what it holds untouched. The file
// is not created ("No such file or directory"), a symbolic link is not followed ("Too many levels of
// symbolic links"), and anything but a regular file fails with "not a regular file". Errors carry
// no path; callers add "writing {}".
Status append_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ombrix::fs

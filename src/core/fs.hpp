#pragma once
// Whole-file reads and atomic writes, and standard-output writing that honours a closed pipe.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ombrix::fs {

// Reads a whole file. The error is the operating system's message alone; callers add "reading {}".
Result<std::string> read_file(const std::filesystem::path& path);
// Reads a whole file that must be UTF-8 text; otherwise fails with "stream did not contain valid
// UTF-8". Errors carry no path; callers add "reading {}".
Result<std::string> read_utf8_file(const std::filesystem::path& path);
// Writes a temporary file in the same folder and renames it over `path`, so readers never see a
// half-written file. The error is the operating system's message; callers add "writing {}".
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// Writes all of `bytes` to standard output. A closed pipe gives an Error of kind broken_pipe.
Status write_stdout(std::string_view bytes);

}  // namespace ombrix::fs

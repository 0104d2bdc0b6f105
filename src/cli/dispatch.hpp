#pragma once
// Turns a handler's result into the exit status.

#include <string>

#include "core/error.hpp"

namespace ombrix::cli {

// The exit status for a handler's result, and the text that goes to standard error:
// success 0 (nothing); failure 1 (the "Error: " report); a closed standard output 0 (nothing);
// a selection error 2 (its message alone, as one line).
int exit_status(const Status& result, std::string& to_stderr);

}  // namespace ombrix::cli

#pragma once
// `init`: prepares a repository for the agents and writes the whole artifact set into it.

#include <filesystem>

#include "core/error.hpp"

namespace ombrix::artifacts {

// Canonicalises PATH ("resolving {}"), refuses a symbolic link at .ombrix, .ombrix/gen,
// .ombrix/spec or .ombrix/cache ("refusing to follow a symbolic link: {}", before anything is
// written), creates .ombrix/gen ("creating {}"), adds the missing .gitignore entries, seeds the two
// spec files that do not exist, then runs the atlas with checks and references into .ombrix/gen
// and returns its result. Runs started together on one repository all succeed.
Status run_init(const std::filesystem::path& path);

}  // namespace ombrix::artifacts

// `ombrix install-skills`: puts the agent skill file where Claude Code looks for it.

#include <cstdio>

#include <fmt/format.h>

#include "artifacts/skill.hpp"
#include "commands/handlers.hpp"
#include "core/terminal_text.hpp"

namespace ombrix::commands {

Status run_install_skills(bool project) {
    OMBRIX_TRY_BIND(auto base, artifacts::skill_base_folder(project));
    // A project folder is usually a cloned repository: links in it are not ours to follow.
    OMBRIX_TRY_BIND(auto file, artifacts::install_skill_file(base, !project));
    fmt::print(stderr, "installed {}\n", text::terminal_safe(file.string()));
    return {};
}

}  // namespace ombrix::commands

// `ombrix install-skills`: puts the agent skill file where Claude Code looks for it.

#include <cstdio>

#include <fmt/format.h>

#include "artifacts/skill.hpp"
#include "commands/handlers.hpp"
#include "core/terminal_text.hpp"

namespace ombrix::commands {

Status run_install_skills(bool project) {
    auto base = artifacts::skill_base_folder(project);
    if (!base) return std::move(base).error();
    // A project folder is usually a cloned repository: links in it are not ours to follow.
    auto file = artifacts::install_skill_file(*base, !project);
    if (!file) return std::move(file).error();
    fmt::print(stderr, "installed {}\n", text::terminal_safe(file->string()));
    return {};
}

}  // namespace ombrix::commands

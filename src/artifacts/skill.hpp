#pragma once
// The agent skill file: its built-in text and where `install-skills` puts it.

#include <filesystem>
#include <string_view>

#include "core/error.hpp"

namespace ombrix::artifacts {

// The whole SKILL.md text: YAML front matter (name, description), then the guide to `ombrix
// lookup`; 83 lines, each ending with CR LF, the last one too.
std::string_view skill_md_text();

// `.claude/skills/ombrix/SKILL.md` under `base`, where the agent looks for the skill.
std::filesystem::path skill_file_path(const std::filesystem::path& base);

// The folder the skill goes under: the current directory when `project` is set (error "getting
// current directory" over the system's message), otherwise HOME as it is. HOME unset or empty
// fails with "HOME not set; cannot locate ~/.claude", which has no cause.
Result<std::filesystem::path> skill_base_folder(bool project);

// Creates the skill folder under `base` with its parents and writes the skill file, replacing one
// that is there ("writing {}"); the file is replaced, never written through. With `follow_links`
// (a HOME, whose linked dotfile folders are the user's own) links on the way are followed and a
// failure is "creating {}" (the folder). Without it (a project folder, usually a cloned
// repository) no symbolic link below `base` is followed: "refusing to follow a symbolic link: {}"
// (the link), else "creating {}". Returns the file's path.
Result<std::filesystem::path> install_skill_file(const std::filesystem::path& base, bool follow_links);

}  // namespace ombrix::artifacts

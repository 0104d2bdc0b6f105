#pragma once
// Recursive directory walk that honours ignore files the way git and ripgrep users expect:
// ".ignore" everywhere (and in folders above the root); ".gitignore", the repository's
// info/exclude and the global excludes file only inside a repository (a folder with a ".git" or
// ".jj" entry at or above the walked folder). Hidden entries are walked; symbolic links are
// reported but never followed. Depth is unbounded but the walk itself uses an explicit stack.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/error.hpp"

namespace ombrix::walk {

enum class EntryType { file, directory, symlink, other };

struct Entry {
    std::filesystem::path path;  // the walk's root joined with the path below it
    EntryType type = EntryType::other;
    size_t depth = 0;            // 0 for the root itself
};

struct Options {
    // Called for every directory below the root before it is entered; returning false skips it
    // (and everything under it). Unset: every directory that the ignore rules allow is entered.
    std::function<bool(const Entry&)> enter_directory;
    // False walks every entry: no ignore file is read and nothing is left out (build outputs such
    // as bin/ are usually git-ignored, yet they are what an assembly search looks for).
    bool ignore_files = true;
};

class Walker {
public:
    explicit Walker(std::filesystem::path root, Options options = {});
    ~Walker();
    Walker(Walker&&) noexcept;
    Walker& operator=(Walker&&) noexcept;

    // The next entry in walk order (the root first, then each folder's entries sorted by file
    // name), an error for an entry that could not be read, or nothing when the walk is over.
    std::optional<Result<Entry>> next();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ombrix::walk

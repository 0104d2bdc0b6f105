// The platform file of the walker: directory listing goes through POSIX calls here, because the
// listing's d_type saves one metadata query per entry on large trees.
#include "core/text.hpp"
#include "core/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/gitignore.hpp"

namespace ombrix::walk {
namespace {

namespace fsys = std::filesystem;
using gitignore::Match;
using gitignore::Matcher;

// Reads a whole ignore, git configuration or ".git" file through the capped regular-file read, so
// a link to a device or a FIFO planted in a repository fails like an unreadable file.
Result<std::string> read_whole(const std::string& path) { return fs::read_file(path, fs::max_text_file); }

bool exists_no_follow(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

using text::iequals_ascii;

// The value of core.excludesFile in one git configuration file, or empty. Only the plain
// `[core]` / `excludesFile = value` form is understood; includes are not followed.
std::string excludes_file_setting(const std::string& config_path, const std::string& home) {
    auto read = read_whole(config_path);
    if (!read) return {};
    const std::string& text = *read;
    std::string found;
    bool in_core = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        std::string_view line = trim(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            in_core = close != std::string_view::npos && iequals_ascii(trim(line.substr(1, close - 1)), "core");
            continue;
        }
        if (!in_core) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !iequals_ascii(trim(line.substr(0, eq)), "excludesfile")) continue;
        std::string_view value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.empty()) continue;
        if (value.size() >= 2 && value[0] == '~' && value[1] == '/') {
            found = home + std::string(value.substr(1));
        } else {
            found = std::string(value);
        }
    }
    return found;
}

// The user's global excludes file: core.excludesFile when set in the user's git configuration,
// otherwise git's default location.
std::string global_excludes_path() {
    const std::string home = env("HOME");
    const std::string xdg = env("XDG_CONFIG_HOME");
    const std::string config_dir = !xdg.empty() ? xdg + "/git" : (!home.empty() ? home + "/.config/git" : std::string());
    std::string setting;
    if (!config_dir.empty()) setting = excludes_file_setting(config_dir + "/config", home);
    if (!home.empty()) {
        std::string later = excludes_file_setting(home + "/.gitconfig", home);
        if (!later.empty()) setting = std::move(later);
    }
    if (!setting.empty()) return setting;
    return config_dir.empty() ? std::string() : config_dir + "/ignore";
}

// The folder that holds info/exclude for the repository whose ".git" entry is in `dir`: the ".git"
// folder itself, or, for a ".git" file (worktrees, submodules), the folder it points to and that
// folder's common directory.
std::string git_common_dir(const std::string& dir) {
    const std::string dot_git = join(dir, ".git");
    struct stat st;
    if (::stat(dot_git.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return dot_git;
    auto read = read_whole(dot_git);
    if (!read) return {};
    const std::string& text = *read;
    const std::string_view line = trim(std::string_view(text).substr(0, text.find('\n')));
    constexpr std::string_view key = "gitdir:";
    if (line.substr(0, key.size()) != key) return {};
    const std::string_view target = trim(line.substr(key.size()));
    if (target.empty()) return {};
    const std::string git_dir = target.front() == '/' ? std::string(target) : join(dir, target);
    if (auto common_text = read_whole(join(git_dir, "commondir"))) {
        std::string_view common = trim(*common_text);
        if (!common.empty()) return common.front() == '/' ? std::string(common) : join(git_dir, common);
    }
    return git_dir;
}

struct Child {
    uint32_t offset = 0;  // into the frame's name buffer
    uint32_t size = 0;
    EntryType type = EntryType::other;
};

struct Frame {
    fsys::path path;       // as the caller sees it
    std::string abs_slash;  // absolute form with a trailing "/", for matching
    size_t depth = 0;
    std::string names;     // all child names, back to back
    std::vector<Child> children;
    size_t next = 0;

    std::string_view name(const Child& c) const { return std::string_view(names).substr(c.offset, c.size); }
};

// The ignore files of one folder: the walked folders and the folders above the root.
struct Level {
    size_t prefix_len = 0;  // length of the folder's absolute path with its trailing "/"
    std::optional<Matcher> dot_ignore;
    std::optional<Matcher> git_ignore;
    std::optional<Matcher> exclude;  // info/exclude, on a repository's top folder only
    long repo = -1;                  // index of the innermost repository top folder at or above, or -1
};

struct PendingDir {
    fsys::path path;
    std::string abs_slash;
    size_t depth = 0;
};

EntryType type_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return EntryType::directory;
    if (S_ISREG(mode)) return EntryType::file;
    if (S_ISLNK(mode)) return EntryType::symlink;
    return EntryType::other;
}

}  // namespace

struct Walker::State {
    fsys::path root;
    Options options;
    bool started = false;
    std::vector<Level> levels;  // folders above the root, then one per frame
    std::vector<Frame> frames;
    std::optional<PendingDir> pending;
    std::deque<Error> errors;
    bool global_loaded = false;
    std::optional<Matcher> global;
    std::string abs_buf;    // the absolute path of the entry being tested

    void start();
    void open_dir(PendingDir dir);
    void load_ignore_file(const std::string& path, std::optional<Matcher>& out, bool missing_is_fine);
    void load_repo_files(Level& level, const std::string& dir, bool has_git);
    bool ignored(std::string_view abs, bool is_dir) const;
    std::optional<Result<Entry>> step();
};

void Walker::State::load_ignore_file(const std::string& path, std::optional<Matcher>& out, bool missing_is_fine) {
    if (missing_is_fine) {
        // A location named by a git file or setting that holds a NUL is as missing as one not there.
        if (fs::contains_nul(path)) return;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
    }
    auto text = read_whole(path);
    if (!text) {
        errors.push_back(std::move(text).error().context(fmt::format("reading {}", path)));
        return;
    }
    Matcher m = Matcher::compile(*text);
    for (const auto& p : m.problems()) {
        errors.push_back(make_error("line {}: {}", p.line, p.message).context(fmt::format("parsing {}", path)));
    }
    if (!m.empty()) out = std::move(m);
}

void Walker::State::load_repo_files(Level& level, const std::string& dir, bool has_git) {
    if (has_git) {
        const std::string common = git_common_dir(dir);
        if (!common.empty()) load_ignore_file(join(common, "info/exclude"), level.exclude, true);
    }
    if (!global_loaded) {
        global_loaded = true;
        const std::string path = global_excludes_path();
        if (!path.empty()) load_ignore_file(path, global, true);
    }
}

void Walker::State::start() {
    std::string root_abs;
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        root_abs = real;
        std::free(real);
    } else {
        std::error_code ec;
        root_abs = fsys::absolute(root, ec).lexically_normal().generic_string();
        while (root_abs.size() > 1 && root_abs.back() == '/') root_abs.pop_back();
    }

    // The folders above the root, outermost first: their ".ignore" files always apply, their
    // ".gitignore" files only from the innermost repository top folder down.
    std::vector<std::string> ancestors;
    if (root_abs != "/" && options.ignore_files) {
        for (size_t pos = root_abs.find('/'); pos != std::string::npos; pos = root_abs.find('/', pos + 1)) {
            ancestors.push_back(pos == 0 ? std::string("/") : root_abs.substr(0, pos));
        }
    }
    for (const std::string& dir : ancestors) {
        Level level;
        level.prefix_len = dir == "/" ? 1 : dir.size() + 1;
        level.repo = levels.empty() ? -1 : levels.back().repo;
        const bool has_git = exists_no_follow(join(dir, ".git"));
        const bool is_repo = has_git || exists_no_follow(join(dir, ".jj"));
        if (is_repo) level.repo = static_cast<long>(levels.size());
        load_ignore_file(join(dir, ".ignore"), level.dot_ignore, true);
        if (level.repo >= 0) load_ignore_file(join(dir, ".gitignore"), level.git_ignore, true);
        if (is_repo) load_repo_files(level, dir, has_git);
        levels.push_back(std::move(level));
    }
    pending = PendingDir{root, root_abs == "/" ? root_abs : root_abs + "/", 0};
}

void Walker::State::open_dir(PendingDir dir) {
    DIR* d = ::opendir(dir.path.c_str());
    if (d == nullptr) {
        errors.push_back(os_error(errno).context(fmt::format("reading {}", dir.path.string())));
        return;
    }
    Frame frame;
    frame.path = std::move(dir.path);
    frame.abs_slash = std::move(dir.abs_slash);
    frame.depth = dir.depth;
    bool has_git = false, has_jj = false, has_ignore = false, has_gitignore = false;
    const int dfd = ::dirfd(d);
    for (;;) {
        errno = 0;
        const dirent* de = ::readdir(d);
        if (de == nullptr) {
            if (errno != 0) errors.push_back(os_error(errno).context(fmt::format("reading {}", frame.path.string())));
            break;
        }
        const std::string_view name(de->d_name);
        if (name == "." || name == "..") continue;
        EntryType type = EntryType::other;
        switch (de->d_type) {
            case DT_DIR: type = EntryType::directory; break;
            case DT_REG: type = EntryType::file; break;
            case DT_LNK: type = EntryType::symlink; break;
            case DT_UNKNOWN: {
                struct stat st;
                if (::fstatat(dfd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) type = type_of_mode(st.st_mode);
                break;
            }
            default: break;
        }
        if (name == ".git") has_git = true;
        if (name == ".jj") has_jj = true;
        const bool readable = type == EntryType::file || type == EntryType::symlink;
        if (name == ".ignore" && readable) has_ignore = true;
        if (name == ".gitignore" && readable) has_gitignore = true;
        frame.children.push_back({static_cast<uint32_t>(frame.names.size()), static_cast<uint32_t>(name.size()), type});
        frame.names.append(name);
    }
    ::closedir(d);
    std::sort(frame.children.begin(), frame.children.end(),
              [&](const Child& a, const Child& b) { return frame.name(a) < frame.name(b); });

    if (!options.ignore_files) has_ignore = has_gitignore = has_git = has_jj = false;
    Level level;
    level.prefix_len = frame.abs_slash.size();
    level.repo = levels.empty() ? -1 : levels.back().repo;
    if (has_git || has_jj) level.repo = static_cast<long>(levels.size());
    const std::string dir_path = frame.path.string();
    if (has_ignore) load_ignore_file(join(dir_path, ".ignore"), level.dot_ignore, false);
    if (has_gitignore && level.repo >= 0) load_ignore_file(join(dir_path, ".gitignore"), level.git_ignore, false);
    if (has_git || has_jj) load_repo_files(level, dir_path, has_git);
    levels.push_back(std::move(level));
    frames.push_back(std::move(frame));
}

bool Walker::State::ignored(std::string_view abs, bool is_dir) const {
    // By kind first (".ignore" over ".gitignore" over info/exclude over the global file), then the
    // deepest folder with a matching pattern.
    for (size_t j = levels.size(); j-- > 0;) {
        const Level& lv = levels[j];
        if (!lv.dot_ignore) continue;
        const Match m = lv.dot_ignore->match(abs.substr(lv.prefix_len), is_dir);
        if (m != Match::none) return m == Match::ignore;
    }
    const long repo = levels.empty() ? -1 : levels.back().repo;
    if (repo < 0) return false;
    const auto top = static_cast<size_t>(repo);
    for (size_t j = levels.size(); j-- > top;) {
        const Level& lv = levels[j];
        if (!lv.git_ignore) continue;
        const Match m = lv.git_ignore->match(abs.substr(lv.prefix_len), is_dir);
        if (m != Match::none) return m == Match::ignore;
    }
    const std::string_view in_repo = abs.substr(levels[top].prefix_len);
    if (levels[top].exclude) {
        const Match m = levels[top].exclude->match(in_repo, is_dir);
        if (m != Match::none) return m == Match::ignore;
    }
    if (global) return global->match(in_repo, is_dir) == Match::ignore;
    return false;
}

std::optional<Result<Entry>> Walker::State::step() {
    if (!started) {
        started = true;
        struct stat st;
        // The root itself is followed when it is a link, so a linked checkout can be walked.
        if (::stat(root.c_str(), &st) != 0) {
            return Result<Entry>(os_error(errno).context(fmt::format("reading {}", root.string())));
        }
        const EntryType type = type_of_mode(st.st_mode);
        if (type == EntryType::directory) start();
        return Result<Entry>(Entry{root, type, 0});
    }
    for (;;) {
        if (!errors.empty()) {
            Error e = std::move(errors.front());
            errors.pop_front();
            return Result<Entry>(std::move(e));
        }
        if (pending) {
            PendingDir dir = std::move(*pending);
            pending.reset();
            open_dir(std::move(dir));
            continue;
        }
        if (frames.empty()) return std::nullopt;
        Frame& frame = frames.back();
        if (frame.next == frame.children.size()) {
            frames.pop_back();
            levels.pop_back();
            continue;
        }
        const Child child = frame.children[frame.next++];
        const std::string_view name = frame.name(child);
        const bool is_dir = child.type == EntryType::directory;
        abs_buf.assign(frame.abs_slash);
        abs_buf.append(name);
        if (ignored(abs_buf, is_dir)) continue;
        Entry entry{frame.path / name, child.type, frame.depth + 1};
        if (is_dir) {
            if (options.enter_directory && !options.enter_directory(entry)) continue;
            pending = PendingDir{entry.path, abs_buf + "/", entry.depth};
        }
        return Result<Entry>(std::move(entry));
    }
}

Walker::Walker(std::filesystem::path root, Options options) : state_(std::make_unique<State>()) {
    state_->root = std::move(root);
    state_->options = std::move(options);
}
Walker::~Walker() = default;
Walker::Walker(Walker&&) noexcept = default;
Walker& Walker::operator=(Walker&&) noexcept = default;

std::optional<Result<Entry>> Walker::next() {
    if (!state_) return std::nullopt;
    return state_->step();
}

}  // namespace ombrix::walk

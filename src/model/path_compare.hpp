#pragma once
// Paths compared as lists of components, and paths written relative to the root of a run.
//
// A path's components: a drive ("C:") or UNC share ("\\server\share") prefix, then the root
// separator, then each name; `\` and `/` both separate; repeated separators, "." names and a
// trailing separator make no component; ".." is an ordinary name. Components compare byte for byte,
// so case matters, and src/Web does not lead src/WebApi.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace ombrix::model {

// One component of a path's text: what it is, its text (a view into the path's text, or "/" for
// the root separator however written) and the offset just past it.
struct PathComponent {
    enum class Kind { share, drive, root, name };
    Kind kind;
    std::string_view text;
    size_t end;
};

// The one reading of a path's text into components, which every rule below and the path identity
// rules build on.
std::vector<PathComponent> split_path(std::string_view text);

// The components of `path`'s text, views into it (the root separator as the view of that one byte).
std::vector<std::string_view> path_components(std::string_view text);

// Component by component, byte-wise; a path whose components run out first sorts first.
// Negative, zero or positive like strcmp.
int compare_path_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Strict weak order for sorting and ordered maps.
struct PathComponentLess {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
        return compare_path_components(a, b) < 0;
    }
};

// True when `base`'s components are the leading components of `path` (equal paths included).
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& base);

// `path` with `root` taken off its front when it lies under `root`: the text after the root's last
// component and the separators that follow, as stored (the empty path for the root itself);
// otherwise `path` unchanged. The form in which documents write project and source-file paths.
std::filesystem::path root_relative(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace ombrix::model

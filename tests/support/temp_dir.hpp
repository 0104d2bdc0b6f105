#pragma once
// A fresh, uniquely named folder under the system's temporary folder, removed when the test ends.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrix::testing {

class TempDir {
public:
    // `name` only makes the folder easy to recognise; uniqueness comes from mkdtemp.
    explicit TempDir(std::string_view name = "test") {
        std::string tmpl =
            (std::filesystem::canonical(std::filesystem::temp_directory_path()) / ("ombrix-" + std::string(name) + "-XXXXXX"))
                .string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        path_ = tmpl;
        // mkdtemp makes the folder private; tests that run a child as another user must reach it.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to the relative path `rel`, creating its folders; returns the full path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const {
        const std::filesystem::path full = path_ / rel;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write test file " + full.string());
        return full;
    }

private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ignore file or repository marker in a folder above `path`, which would change what a walk of a
// tree below `path` finds; tests skip rather than give a wrong result there.
inline std::optional<std::filesystem::path> ignore_marker_above(const std::filesystem::path& path) {
    for (std::filesystem::path p = std::filesystem::canonical(path).parent_path();; p = p.parent_path()) {
        for (const char* marker : {".git", ".jj", ".ignore"}) {
            if (std::filesystem::exists(std::filesystem::symlink_status(p / marker))) return p / marker;
        }
        if (p == p.parent_path()) return std::nullopt;
    }
}

}  // namespace ombrix::testing

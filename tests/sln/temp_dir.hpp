#pragma once
// A fresh folder under the system's temporary folder, removed when the test ends.

#include <filesystem>
#include <string_view>

#include <unistd.h>

#include <fmt/format.h>

#include "core/fs.hpp"

namespace ombrix::sln::testing {

class TempDir {
public:
    explicit TempDir(std::string_view name)
        : path_(std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                fmt::format("ombrix-sln-{}-{}", name, ::getpid())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `text` to the relative path `rel`, creating its folders; returns the full path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view text) const {
        const std::filesystem::path full = path_ / rel;
        std::filesystem::create_directories(full.parent_path());
        if (!fs::write_file_atomic(full, text).ok()) throw std::runtime_error("cannot write test file");
        return full;
    }

private:
    std::filesystem::path path_;
};

}  // namespace ombrix::sln::testing

/*
 * Creates a folder under the system temporary folder, named from the process id and a per-process
 * counter, and writes the given bytes to one file in it. When the object is destroyed, it removes
 * the folder and its contents; copying is disabled, so only one object owns each folder.
 */
#pragma once
// A file in a fresh temporary folder, removed with the folder when the test ends.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ombrix::testing {

class TempFile {
public:
    TempFile(std::string_view name, std::string_view bytes) {
        // Shared by every TempFile in the process and bumped once per construction, so objects
        // made by the same process get different folders while the pid keeps processes apart.
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("ombrix-source-scan-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        path_ = dir_ / std::string(name);
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

}  // namespace ombrix::testing

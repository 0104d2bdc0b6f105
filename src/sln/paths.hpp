#pragma once
// Path normalisation and project ids.

#include <cstdint>
#include <filesystem>

namespace ombrix::sln {

std::filesystem::path normalize_path(const std::filesystem::path& path);
uint64_t path_key(const std::filesystem::path& path);

}  // namespace ombrix::sln

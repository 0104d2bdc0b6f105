#include "core/fs.hpp"

#include <filesystem>

#include <gtest/gtest.h>

namespace ombrix::fs {
namespace {

namespace stdfs = std::filesystem;

stdfs::path fresh_dir(const char* name) {
    auto dir = stdfs::temp_directory_path() / fmt::format("ombrix-fs-{}-{}", name, ::getpid());
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    return dir;
}

TEST(Fs, AtomicWriteReplacesAndLeavesNoTemporary) {
    auto dir = fresh_dir("atomic");
    auto file = dir / "out.txt";
    ASSERT_TRUE(write_file_atomic(file, "first").ok());
    ASSERT_TRUE(write_file_atomic(file, "second").ok());
    auto back = read_file(file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "second");
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 1);
    stdfs::remove_all(dir);
}

TEST(Fs, ErrorsCarryTheSystemMessage) {
    auto missing = read_file("/nonexistent/ombrix/file");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No such file or directory");
    auto bad = write_file_atomic("/nonexistent/ombrix/file", "x");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "No such file or directory");
}

}  // namespace
}  // namespace ombrix::fs

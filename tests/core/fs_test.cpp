#include "core/fs.hpp"

#include <filesystem>

#include <sys/stat.h>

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
    auto back = read_file(file, max_text_file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "second");
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 1);
    stdfs::remove_all(dir);
}

TEST(Fs, ErrorsCarryTheSystemMessage) {
    auto missing = read_file("/nonexistent/ombrix/file", max_text_file);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No such file or directory");
    auto bad = write_file_atomic("/nonexistent/ombrix/file", "x");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "No such file or directory");
}

TEST(Fs, ReadsOnlyRegularFilesUpToTheCap) {
    auto dir = fresh_dir("cap");
    auto file = dir / "ten.txt";
    ASSERT_TRUE(write_file_atomic(file, "0123456789").ok());
    auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case { stdfs::path path; std::uint64_t cap; const char* error; };
    const Case cases[] = {
        {file, 10, nullptr},
        {file, 9, "file too large (10 bytes)"},
        {"/dev/zero", 1 << 20, "not a regular file"},
        {fifo, 1 << 20, "not a regular file"},  // must not wait for a writer
        {dir, 1 << 20, "Is a directory"},
    };
    for (const auto& c : cases) {
        auto r = read_file(c.path, c.cap);
        if (c.error == nullptr) {
            ASSERT_TRUE(r.ok()) << c.path;
            EXPECT_EQ(*r, "0123456789");
        } else {
            ASSERT_FALSE(r.ok()) << c.path;
            EXPECT_EQ(r.error().message(), c.error) << c.path;
        }
    }
    stdfs::remove_all(dir);
}

}  // namespace
}  // namespace ombrix::fs

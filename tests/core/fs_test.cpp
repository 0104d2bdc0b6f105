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

TEST(Fs, ExclusiveCreateNeverReplacesOrWritesThroughAnything) {
    auto dir = fresh_dir("exclusive");
    auto fresh = dir / "fresh.txt";
    ASSERT_TRUE(create_file_exclusive(fresh, "new\n").ok());
    EXPECT_EQ(*read_file(fresh, max_text_file), "new\n");

    auto existing = dir / "existing.txt";
    ASSERT_TRUE(write_file_atomic(existing, "mine").ok());
    auto again = create_file_exclusive(existing, "theirs");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "File exists");
    EXPECT_EQ(*read_file(existing, max_text_file), "mine");

    auto dangling = dir / "dangling.txt";
    stdfs::create_symlink(dir / "target.txt", dangling);
    auto through = create_file_exclusive(dangling, "x");
    ASSERT_FALSE(through.ok());
    EXPECT_EQ(through.error().message(), "File exists");
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "target.txt")));
    EXPECT_TRUE(stdfs::is_symlink(dangling));

    // No temporary is left behind, whatever the outcome.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 3);
    stdfs::remove_all(dir);
}

TEST(Fs, AppendKeepsTheBytesAndRefusesAnythingButAnExistingRegularFile) {
    auto dir = fresh_dir("append");
    auto file = dir / "file.txt";
    ASSERT_TRUE(write_file_atomic(file, "\xEF\xBB\xBF" "a\r\nb").ok());
    ASSERT_TRUE(append_file(file, "\nc\n").ok());
    EXPECT_EQ(*read_file(file, max_text_file), "\xEF\xBB\xBF" "a\r\nb\nc\n");

    auto link = dir / "link.txt";
    stdfs::create_symlink(file, link);
    auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case { stdfs::path path; const char* error; };
    const Case cases[] = {
        {dir / "missing.txt", "No such file or directory"},
        {link, "Too many levels of symbolic links"},
        {dir, "Is a directory"},
        {fifo, nullptr},  // any error, but at once: there is no reader to wait for
    };
    for (const auto& c : cases) {
        auto r = append_file(c.path, "x");
        ASSERT_FALSE(r.ok()) << c.path;
        if (c.error != nullptr) {
            EXPECT_EQ(r.error().message(), c.error) << c.path;
        }
    }
    EXPECT_FALSE(stdfs::exists(dir / "missing.txt"));
    EXPECT_EQ(*read_file(file, max_text_file), "\xEF\xBB\xBF" "a\r\nb\nc\n");
    stdfs::remove_all(dir);
}

}  // namespace
}  // namespace ombrix::fs

#include "core/fs.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ombrix::fs {
namespace {

namespace stdfs = std::filesystem;


TEST(Fs, AtomicWriteReplacesAndLeavesNoTemporary) {
    testing::TempDir tmp("fs-atomic");
    const stdfs::path dir = tmp.path();
    auto file = dir / "out.txt";
    ASSERT_TRUE(write_file_atomic(file, "first").ok());
    ASSERT_TRUE(write_file_atomic(file, "second").ok());
    auto back = read_file(file, max_text_file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, "second");
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir), stdfs::directory_iterator()), 1);
}

std::vector<std::string> entries(const stdfs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string content(const stdfs::path& path) {
    auto r = read_file(path, max_text_file);
    return r.ok() ? *r : "<" + r.error().message() + ">";
}

// A pid that belonged to a process which has ended.
pid_t dead_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST(Fs, AtomicWriteNeverWritesThroughALink) {
    testing::TempDir tmp("fs-links");
    const stdfs::path dir = tmp.path();
    auto victim = dir / "victim.txt";
    ASSERT_TRUE(write_file_atomic(victim, "precious").ok());
    auto out = dir / "out.bin";
    const std::string pid = std::to_string(::getpid());
    // Links at the temporary names this process will use; folders there cannot even be removed,
    // so the write must pass them by.
    for (int serial = 0; serial < 8; ++serial) {
        stdfs::create_directory(dir / fmt::format("out.bin.tmp.{}.{}", pid, serial));
    }
    for (int serial = 8; serial < 40; ++serial) {
        stdfs::create_symlink(victim, dir / fmt::format("out.bin.tmp.{}.{}", pid, serial));
    }
    // And a link at the final name.
    stdfs::create_symlink(victim, out);

    ASSERT_TRUE(write_file_atomic(out, "new").ok());
    EXPECT_EQ(content(victim), "precious");
    EXPECT_FALSE(stdfs::is_symlink(stdfs::symlink_status(out)));
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(out)));
    EXPECT_EQ(content(out), "new");
    for (const auto& name : entries(dir)) {
        EXPECT_FALSE(stdfs::is_symlink(stdfs::symlink_status(dir / name))) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST(Fs, AtomicWriteRemovesTemporariesOfEndedRunsOnly) {
    testing::TempDir tmp("fs-stale");
    const stdfs::path dir = tmp.path();
    auto victim = dir / "victim.txt";
    ASSERT_TRUE(write_file_atomic(victim, "precious").ok());
    const pid_t dead = dead_pid();
    ASSERT_NE(::kill(dead, 0), 0);
    const std::string parent = std::to_string(::getppid());  // alive: it runs this test
    for (const std::string& name : {fmt::format("out.bin.tmp.{}.0", dead), fmt::format("out.bin.tmp.{}.7", dead),
                                    "out.bin.tmp." + parent + ".0", fmt::format("other.bin.tmp.{}.0", dead),
                                    fmt::format("out.bin.tmp.{}.x", dead), fmt::format("out.bin.tmp.{}", dead),
                                    fmt::format("out.bin.tmp.{}.0.1", dead), fmt::format("out.bin.tmp.-{}.0", dead)}) {
        ASSERT_TRUE(write_file_atomic(dir / name, "half").ok());
    }
    stdfs::create_symlink(victim, dir / fmt::format("out.bin.tmp.{}.9", dead));

    ASSERT_TRUE(write_file_atomic(dir / "out.bin", "done").ok());
    const std::vector<std::string> expected = {
        fmt::format("other.bin.tmp.{}.0", dead), "out.bin", fmt::format("out.bin.tmp.-{}.0", dead),
        fmt::format("out.bin.tmp.{}", dead),     fmt::format("out.bin.tmp.{}.0.1", dead),
        fmt::format("out.bin.tmp.{}.x", dead),   "out.bin.tmp." + parent + ".0",
        "victim.txt"};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(entries(dir), sorted);
    EXPECT_EQ(content(victim), "precious");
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
    testing::TempDir tmp("fs-cap");
    const stdfs::path dir = tmp.path();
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
}

TEST(Fs, ExclusiveCreateNeverReplacesOrWritesThroughAnything) {
    testing::TempDir tmp("fs-exclusive");
    const stdfs::path dir = tmp.path();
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
}

TEST(Fs, AppendKeepsTheBytesAndRefusesAnythingButAnExistingRegularFile) {
    testing::TempDir tmp("fs-append");
    const stdfs::path dir = tmp.path();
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
}

}  // namespace
}  // namespace ombrix::fs

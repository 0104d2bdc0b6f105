/*
 * Tests the file helpers: read_file with a size cap, write_file_atomic which writes under a
 * temporary name and then replaces the target, create_file_exclusive which writes only when the
 * name is free, append_file, and folder handles from open_folder and open_folder_below. The cases
 * plant links, folders and fifos at the names the helpers touch, then check that nothing outside
 * the intended file changed, that no temporaries remain, and that errors carry the system message.
 * Temporary names here have the form "<name>.tmp.<pid>.<serial>".
 */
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


// After two writes the second content must be in place and the folder must hold exactly one entry,
// so no temporary survives either write.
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

// Names come back sorted so comparisons don't depend on directory order.
std::vector<std::string> entries(const stdfs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A failed read shows up as its message in angle brackets inside the mismatch instead of stopping
// the test.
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
    // Temporary names embed this process's pid, so the test can predict and occupy them.
    const std::string pid = std::to_string(::getpid());
    // Links at the temporary names this process will use; folders there cannot even be removed,
    // so the write must pass them by.
    for (int serial = 0; serial < 8; ++serial) {
        // Serials 0 to 7 are folders, and 8 to 39 below are links to the victim.
        stdfs::create_directory(dir / fmt::format("out.bin.tmp.{}.{}", pid, serial));
    }
    for (int serial = 8; serial < 40; ++serial) {
        stdfs::create_symlink(victim, dir / fmt::format("out.bin.tmp.{}.{}", pid, serial));
    }
    // And a link at the final name.
    stdfs::create_symlink(victim, out);

    // The write succeeds and replaces the link at the final name with a regular file instead of
    // writing into the victim.
    ASSERT_TRUE(write_file_atomic(out, "new").ok());
    EXPECT_EQ(content(victim), "precious");
    EXPECT_FALSE(stdfs::is_symlink(stdfs::symlink_status(out)));
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(out)));
    EXPECT_EQ(content(out), "new");
    // The links planted at temporary names are gone as well; only the folders at serials 0 to 7
    // and the real files remain.
    for (const auto& name : entries(dir)) {
        EXPECT_FALSE(stdfs::is_symlink(stdfs::symlink_status(dir / name))) << name;
    }
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and restored at once; the file
    // must have 0644 less the umask bits, e.g. 0644 with umask 022 and 0600 with 077.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

// Writing out.bin removes only names of the exact form "out.bin.tmp.<pid>.<digits>" whose pid is
// gone: the dead pid's serials 0, 7 and 9 (the last a link, removed without touching the victim).
// The living parent's temporary, another file's prefix, a non-numeric serial, a missing serial, an
// extra part and a negative pid all stay.
TEST(Fs, AtomicWriteRemovesTemporariesOfEndedRunsOnly) {
    testing::TempDir tmp("fs-stale");
    const stdfs::path dir = tmp.path();
    auto victim = dir / "victim.txt";
    ASSERT_TRUE(write_file_atomic(victim, "precious").ok());
    const pid_t dead = dead_pid();
    // kill with signal 0 only probes for the process, and a nonzero result confirms no process
    // with that pid can be reached.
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
    // entries() returns names sorted, so the expectation is sorted the same way.
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(entries(dir), sorted);
    EXPECT_EQ(content(victim), "precious");
}

// Each helper passes the system's message through as message(), with any path kept out of it.
TEST(Fs, ErrorsCarryTheSystemMessage) {
    auto missing = read_file("/nonexistent/ombrix/file", max_text_file);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No such file or directory");
    auto bad = write_file_atomic("/nonexistent/ombrix/file", "x");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "No such file or directory");
    auto exclusive = create_file_exclusive("/nonexistent/ombrix/file", "x");
    ASSERT_FALSE(exclusive.ok());
    EXPECT_EQ(exclusive.error().message(), "No such file or directory");
}

// The cap is inclusive: ten bytes are read with cap 10 and refused with cap 9, the size named in
// the message. A device or fifo is refused as not a regular file, and a directory fails with the
// system message.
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

// create_file_exclusive answers ok(true) when it wrote and ok(false) when the name was taken, even
// by a dangling link, which is not followed. Both overloads, by path and by open folder, must
// behave alike.
TEST(Fs, ExclusiveCreateNeverReplacesOrWritesThroughAnything) {
    // Both ways in: by path, and by name in an open folder.
    for (const bool by_folder : {false, true}) {
        testing::TempDir tmp("fs-exclusive");
        const stdfs::path dir = tmp.path();
        auto folder = open_folder(dir);
        ASSERT_TRUE(folder.ok()) << folder.error().joined();
        auto create = [&](const std::string& name, std::string_view bytes) {
            return by_folder ? create_file_exclusive(*folder, name, bytes) : create_file_exclusive(dir / name, bytes);
        };
        auto fresh = create("fresh.txt", "new\n");
        ASSERT_TRUE(fresh.ok()) << fresh.error().joined();
        EXPECT_TRUE(*fresh);
        EXPECT_EQ(content(dir / "fresh.txt"), "new\n");

        // Something already there, or appearing between a caller's look and the create, is no
        // error: the answer says nothing was written.
        ASSERT_TRUE(write_file_atomic(dir / "existing.txt", "mine").ok());
        auto again = create("existing.txt", "theirs");
        ASSERT_TRUE(again.ok()) << again.error().joined();
        EXPECT_FALSE(*again);
        EXPECT_EQ(content(dir / "existing.txt"), "mine");

        // target.txt does not exist, so the link dangles and writing through it would create
        // target.txt.
        stdfs::create_symlink(dir / "target.txt", dir / "dangling.txt");
        auto through = create("dangling.txt", "x");
        ASSERT_TRUE(through.ok()) << through.error().joined();
        EXPECT_FALSE(*through);
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(dir / "target.txt")));
        EXPECT_TRUE(stdfs::is_symlink(stdfs::symlink_status(dir / "dangling.txt")));

        // No temporary is left behind, whatever the outcome.
        EXPECT_EQ(entries(dir), (std::vector<std::string>{"dangling.txt", "existing.txt", "fresh.txt"})) << by_folder;
    }
}

// Folders inside a repository are walked one name at a time and no link below the base is
// followed, whether it is created, opened or only checked.
TEST(Fs, FolderBelowABaseRefusesEveryLinkOnTheWay) {
    // Each case puts one directory link at a different depth of "a/b/c"; refused is the path the
    // message must name.
    struct Case {
        const char* name;
        const char* link;      // the name under the base that links to the outside folder; null: none
        const char* refused;   // the path the message names, under the base; null: no refusal
    };
    const Case cases[] = {
        {"nothing there yet", nullptr, nullptr},
        {"first folder linked", "a", "a"},
        {"middle folder linked", "a/b", "a/b"},
        {"last folder linked", "a/b/c", "a/b/c"},
    };
    for (const auto& c : cases) {
        testing::TempDir tmp("fs-below");
        const stdfs::path base = tmp.path() / "repo";
        const stdfs::path outside = tmp.path() / "outside";
        stdfs::create_directories(base);
        stdfs::create_directories(outside);
        if (c.link != nullptr) {
            stdfs::create_directories((base / c.link).parent_path());
            stdfs::create_directory_symlink(outside, base / c.link);
        }
        // check_no_links_below only inspects while open_folder_below also creates the missing
        // folders; both must stop at the same component with the same message.
        const Status checked = check_no_links_below(base, "a/b/c");
        auto opened = open_folder_below(base, "a/b/c");
        if (c.refused == nullptr) {
            EXPECT_TRUE(checked.ok()) << c.name;
            ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.error().joined();
            // path() reports the base joined with the relative path, and the handle takes writes
            // by name.
            EXPECT_EQ(opened->path(), base / "a/b/c") << c.name;
            ASSERT_TRUE(write_file_atomic(*opened, "f.txt", "x").ok()) << c.name;
            EXPECT_EQ(content(base / "a/b/c/f.txt"), "x") << c.name;
        } else {
            const std::string message = "refusing to follow a symbolic link: " + (base / c.refused).string();
            ASSERT_FALSE(checked.ok()) << c.name;
            EXPECT_EQ(checked.error().joined(), message) << c.name;
            ASSERT_FALSE(opened.ok()) << c.name;
            EXPECT_EQ(opened.error().joined(), message) << c.name;
        }
        // Refused or not, nothing may appear in the outside folder.
        EXPECT_TRUE(stdfs::is_empty(outside)) << c.name;
    }

    // A dangling link is refused like any other, and nothing is created at its target.
    testing::TempDir tmp("fs-below-dangling");
    // "gone" does not exist, and open_folder_below must not create it through the link.
    stdfs::create_directory_symlink(tmp.path() / "gone", tmp.path() / "a");
    auto dangling = open_folder_below(tmp.path(), "a/b");
    ASSERT_FALSE(dangling.ok());
    EXPECT_EQ(dangling.error().joined(), "refusing to follow a symbolic link: " + (tmp.path() / "a").string());
    EXPECT_FALSE(stdfs::exists(tmp.path() / "gone"));

    // The base itself was named by the caller and may be a link; a file on the way is no folder.
    testing::TempDir other("fs-below-base");
    stdfs::create_directories(other.path() / "real");
    stdfs::create_directory_symlink(other.path() / "real", other.path() / "base");
    // A link at the base itself is followed, so "a" is created inside "real".
    auto through_base = open_folder_below(other.path() / "base", "a");
    ASSERT_TRUE(through_base.ok()) << through_base.error().joined();
    EXPECT_TRUE(stdfs::is_directory(other.path() / "real" / "a"));
    other.write("real/file", "x");
    // The check passes because "file" is no link; only the open, which has to create "file/b",
    // fails, with the system reason after the path.
    EXPECT_TRUE(check_no_links_below(other.path() / "real", "file/b").ok());
    auto in_file = open_folder_below(other.path() / "real", "file/b");
    ASSERT_FALSE(in_file.ok());
    EXPECT_EQ(in_file.error().joined(), "creating " + (other.path() / "real/file/b").string() + ": Not a directory");
}

// The handle keeps the folder it opened, not its path: after the folder is moved and its old name
// becomes a link to outside, both files land in the moved folder and outside stays empty. holds()
// tells whether a name exists in the held folder.
TEST(Fs, AnOpenFolderTakesTheWritesEvenWhenItsPathIsSwappedForALink) {
    testing::TempDir tmp("fs-swap");
    const stdfs::path outside = tmp.path() / "outside";
    stdfs::create_directories(outside);
    auto folder = open_folder_below(tmp.path(), "repo/gen");
    ASSERT_TRUE(folder.ok()) << folder.error().joined();
    // After the folder was opened, someone moves it away and plants a link in its place.
    stdfs::rename(tmp.path() / "repo/gen", tmp.path() / "repo/moved");
    stdfs::create_directory_symlink(outside, tmp.path() / "repo/gen");
    ASSERT_TRUE(write_file_atomic(*folder, "atlas.yaml", "a").ok());
    auto created = create_file_exclusive(*folder, "areas.yaml", "b");
    ASSERT_TRUE(created.ok() && *created);
    EXPECT_TRUE(stdfs::is_empty(outside));
    EXPECT_EQ(entries(tmp.path() / "repo/moved"), (std::vector<std::string>{"areas.yaml", "atlas.yaml"}));
    EXPECT_TRUE(folder->holds("atlas.yaml"));
    EXPECT_FALSE(folder->holds("missing.yaml"));
}

// open_folder follows links in a path the user named, creates the missing last folder "out" and
// keeps the path as given; a regular file on the way fails with the outer message "creating
// <path>".
TEST(Fs, AFolderTheUserNamedIsReachedThroughLinks) {
    testing::TempDir tmp("fs-named");
    stdfs::create_directories(tmp.path() / "real");
    stdfs::create_directory_symlink(tmp.path() / "real", tmp.path() / "link");
    auto folder = open_folder(tmp.path() / "link" / "out");
    ASSERT_TRUE(folder.ok()) << folder.error().joined();
    EXPECT_EQ(folder->path(), tmp.path() / "link" / "out");
    ASSERT_TRUE(write_file_atomic(*folder, "f.txt", "x").ok());
    EXPECT_EQ(content(tmp.path() / "real/out/f.txt"), "x");

    tmp.write("file", "x");
    auto blocked = open_folder(tmp.path() / "file" / "out");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message(), "creating " + (tmp.path() / "file/out").string());
}

// append_file hands the current text, byte order mark and CRLF untouched, to the callback, appends
// what it returns and also returns it.
TEST(Fs, AppendKeepsTheBytesAndRefusesAnythingButAnExistingRegularFile) {
    testing::TempDir tmp("fs-append");
    const stdfs::path dir = tmp.path();
    auto file = dir / "file.txt";
    ASSERT_TRUE(write_file_atomic(file, "\xEF\xBB\xBF" "a\r\nb").ok());
    auto appended = append_file(file, max_text_file, [](std::string_view text) {
        EXPECT_EQ(text, "\xEF\xBB\xBF" "a\r\nb");
        return std::string("\nc\n");
    });
    ASSERT_TRUE(appended.ok()) << appended.error().joined();
    EXPECT_EQ(*appended, "\nc\n");
    EXPECT_EQ(*read_file(file, max_text_file), "\xEF\xBB\xBF" "a\r\nb\nc\n");

    auto link = dir / "link.txt";
    stdfs::create_symlink(file, link);
    auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case { stdfs::path path; const char* error; };
    // A missing file is never created, a link is refused with the system's "Too many levels of
    // symbolic links" message rather than appended through, and a directory fails with its own
    // message.
    const Case cases[] = {
        {dir / "missing.txt", "No such file or directory"},
        {link, "Too many levels of symbolic links"},
        {dir, "Is a directory"},
        {fifo, nullptr},  // any error, but at once: there is no reader to wait for
    };
    for (const auto& c : cases) {
        auto r = append_file(c.path, max_text_file, [](std::string_view) { return std::string("x"); });
        ASSERT_FALSE(r.ok()) << c.path;
        if (c.error != nullptr) {
            EXPECT_EQ(r.error().message(), c.error) << c.path;
        }
    }
    // After all the failures the missing file is still absent and the real file holds its earlier
    // bytes.
    EXPECT_FALSE(stdfs::exists(dir / "missing.txt"));
    EXPECT_EQ(*read_file(file, max_text_file), "\xEF\xBB\xBF" "a\r\nb\nc\n");
}

}  // namespace
}  // namespace ombrix::fs

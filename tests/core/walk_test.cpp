/*
 * Tests Walker, which yields the root and then every entry depth first, folders in byte order of
 * their names, each with path, type and depth, and which reports failures as error results while
 * the walk goes on. The cases pin down which ignore files count: .ignore everywhere, and
 * .gitignore, .git/info/exclude and the global excludes file only inside a repository marked by
 * .git or .jj, each ranked against the others. WalkTest builds a fresh tree per test in a
 * temporary folder, with HOME and XDG_CONFIG_HOME pointed inside it. Its walk helper flattens the
 * results into root-relative strings, depths and error messages. without_privileges reruns a walk
 * as an unprivileged child when the tests run as root.
 */
#include "core/walk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace ombrix::walk {
namespace {

namespace fsys = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Sets an environment variable for the life of the object and puts the old value back.
class EnvOverride {
public:
    // Saves the current value only when the variable is set, then overwrites it unconditionally.
    EnvOverride(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvOverride() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes string
    // literals.
    const char* name_;
    // Empty when the variable was unset, which makes the destructor remove it rather than set it
    // to an empty value.
    std::optional<std::string> old_;
};

// entries and depths grow together, one item per successful result; errors hold the failed results
// in the order met, and these add no entry.
struct Walked {
    std::vector<std::string> entries;  // relative to the root; "/" marks folders, "@" links
    std::vector<std::string> errors;
    std::vector<size_t> depths;
};

class WalkTest : public ::testing::Test {
protected:
    // Held in an optional so TearDown can drop the folder at a chosen point, after the environment
    // is restored and any locked folder is opened again.
    std::optional<testing::TempDir> dir_;
    void SetUp() override {
        dir_.emplace("walk");
        base_ = dir_->path();
        // Ignore files or repositories above the temporary folder would change every result.
        if (auto marker = testing::ignore_marker_above(base_)) GTEST_SKIP() << "temporary folder lies below " << *marker;
        // Keep the user's own global excludes file out of the results.
        home_ = base_ / "home";
        fsys::create_directories(home_);
        // HOME and XDG_CONFIG_HOME both point into the temporary folder, so any git config or
        // global ignore file the walker finds there is one a test wrote.
        env_home_.emplace("HOME", home_.string());
        env_xdg_.emplace("XDG_CONFIG_HOME", (home_ / ".config").string());
        root_ = base_ / "tree";
        fsys::create_directories(root_);
    }
    void TearDown() override {
        // The environment values go back first, in reverse order of setting, before the folder
        // they point into is dropped.
        env_xdg_.reset();
        env_home_.reset();
        std::error_code ec;
        // A test that locked this folder leaves it unreadable; owner rights come back so the
        // temporary folder can be deleted, and ec absorbs the error when no such folder exists.
        fsys::permissions(base_ / "tree" / "locked", fsys::perms::owner_all, ec);
        dir_.reset();
    }

    void write(const fsys::path& rel, const std::string& text = "") {
        const fsys::path p = base_ / rel;
        fsys::create_directories(p.parent_path());
        // Binary mode writes the text byte for byte, and the default empty text creates an empty
        // file. Paths are relative to base_, so tests name "tree/…", "home/…" or "main/…".
        std::ofstream(p, std::ios::binary) << text;
    }
    void mkdir(const fsys::path& rel) { fsys::create_directories(base_ / rel); }

    Walked walk(const fsys::path& root, Options options = {}) {
        Walked out;
        Walker w(root, std::move(options));
        // next returns an empty value once the walk is done; each result it returns holds either
        // an entry or an error.
        while (auto r = w.next()) {
            if (!r->ok()) {
                out.errors.push_back(r->error().joined());
                continue;
            }
            const Entry& e = r->value();
            std::string rel = ".";
            // The root has depth 0 and shows as "."; a folder two levels down, root/a/b, shows as
            // "a/b/" with depth 2.
            if (e.depth > 0) {
                // Entry paths begin with the root exactly as passed in, so lexically_relative
                // strips it without touching the disk.
                rel = e.path.lexically_relative(root).generic_string();
                if (e.type == EntryType::directory) rel += "/";
                if (e.type == EntryType::symlink) rel += "@";
            }
            out.entries.push_back(rel);
            out.depths.push_back(e.depth);
        }
        return out;
    }
    std::vector<std::string> entries(const fsys::path& root, Options options = {}) {
        Walked w = walk(root, std::move(options));
        // Tests that use this helper expect a walk with no errors at all.
        EXPECT_THAT(w.errors, ElementsAre());
        return w.entries;
    }

    // base_ is the temporary folder, home_ the fake home, and root_ is base_/tree, where most
    // walks start.
    fsys::path base_, home_, root_;
    std::optional<EnvOverride> env_home_, env_xdg_;
};

TEST_F(WalkTest, RootFirstThenEachFolderSortedByNameDepthFirst) {
    write("tree/b.txt");
    write("tree/a/x.txt");
    write("tree/a/.hidden");
    write("tree/B/y.cs");
    write("tree/.config/z");
    write("tree/a.txt");
    Walked w = walk(root_);
    EXPECT_THAT(w.errors, ElementsAre());
    // Names sort by bytes, so ".config" < "B" < "a" < "a.txt" < "b.txt", and each folder's
    // contents come right after it, before its next sibling; hidden names are walked like any
    // other.
    EXPECT_THAT(w.entries, ElementsAre(".", ".config/", ".config/z", "B/", "B/y.cs", "a/", "a/.hidden", "a/x.txt",
                                       "a.txt", "b.txt"));
    // Depth counts steps below the root: "a/x.txt" has depth 2 and "a.txt" depth 1.
    EXPECT_THAT(w.depths, ElementsAre(0, 1, 2, 1, 2, 1, 2, 2, 1, 1));
}

TEST_F(WalkTest, EntryPathsJoinTheRootAsGiven) {
    write("tree/sub/f.cs");
    Walker w(root_ / "sub");
    std::vector<fsys::path> paths;
    while (auto r = w.next()) {
        ASSERT_TRUE(r->ok());
        paths.push_back(r->value().path);
    }
    // The paths are root_/"sub" joined with the names, neither canonical nor relative.
    EXPECT_THAT(paths, ElementsAre(root_ / "sub", root_ / "sub" / "f.cs"));
}

TEST_F(WalkTest, GitignoreAppliesOnlyInsideARepository) {
    write("tree/.gitignore", "ignored/\n*.log\n");
    write("tree/.ignore", "secret.txt\n");
    write("tree/ignored/p.csproj");
    write("tree/a.log");
    write("tree/secret.txt");
    write("tree/keep.cs");
    // Not a repository: only ".ignore" counts.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".gitignore", ".ignore", "a.log", "ignored/", "ignored/p.csproj",
                                            "keep.cs"));
    mkdir("tree/.git");
    // With a .git folder present, the .gitignore rules "ignored/" and "*.log" take effect as well.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", ".gitignore", ".ignore", "keep.cs"));
    fsys::remove_all(root_ / ".git");
    mkdir("tree/.jj");
    // A .jj folder marks a repository just as .git does, and is itself listed as a folder.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".gitignore", ".ignore", ".jj/", "keep.cs"));
    fsys::remove_all(root_ / ".jj");
    // A ".git" file (a worktree or submodule) marks a repository too.
    write("tree/.git", "gitdir: /nowhere\n");
    // ".git" has no "/" here because it is a regular file.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git", ".gitignore", ".ignore", "keep.cs"));
}

TEST_F(WalkTest, WithoutIgnoreFilesEveryEntryIsWalked) {
    mkdir("tree/.git");
    write("tree/.gitignore", "bin/\n");
    write("tree/.ignore", "*.tmp\n[oops\n");
    write("tree/bin/App.dll");
    write("tree/a.tmp");
    write("home/.config/git/ignore", "*.dll\n");
    Options plain;
    plain.ignore_files = false;
    const Walked w = walk(root_, plain);
    // Even the malformed "[oops" line gives no error, since no ignore file is read at all, the
    // global one included.
    EXPECT_THAT(w.errors, ElementsAre());
    EXPECT_THAT(w.entries, ElementsAre(".", ".git/", ".gitignore", ".ignore", "a.tmp", "bin/", "bin/App.dll"));
}

TEST_F(WalkTest, MetadataFoldersAreWalkedLikeAnyOther) {
    write("tree/.git/HEAD", "ref: refs/heads/main\n");
    write("tree/.jj/repo/store/x");
    // The contents of .git and .jj are not skipped on their own account; only ignore rules remove
    // entries.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", ".git/HEAD", ".jj/", ".jj/repo/", ".jj/repo/store/",
                                            ".jj/repo/store/x"));
}

TEST_F(WalkTest, RepositoryFoundAboveTheRootAndItsGitignoresBetweenApply) {
    mkdir("tree/.git");
    write("tree/.gitignore", "*.tmp\n");
    write("tree/src/.gitignore", "gen/\n");
    write("tree/src/app/a.cs");
    write("tree/src/app/a.tmp");
    write("tree/src/app/gen/g.cs");
    // The walk starts two levels below the repository top, yet tree/.gitignore still hides a.tmp
    // and tree/src/.gitignore hides gen/.
    EXPECT_THAT(entries(root_ / "src" / "app"), ElementsAre(".", "a.cs"));
}

TEST_F(WalkTest, GitignoreAboveTheRepositoryTopDoesNotApply) {
    write("tree/.gitignore", "*.cs\n");
    mkdir("tree/repo/.git");
    write("tree/repo/a.cs");
    // The walk starts at repo, whose .git makes it the top, so tree/.gitignore above it leaves
    // a.cs visible.
    EXPECT_THAT(entries(root_ / "repo"), ElementsAre(".", ".git/", "a.cs"));
    // Walking from above, the same file is inside no repository at the level of that .gitignore.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".gitignore", "repo/", "repo/.git/", "repo/a.cs"));
}

TEST_F(WalkTest, NestedRepositoryIsNotGovernedByTheOuterGitignore) {
    mkdir("tree/.git");
    write("tree/.gitignore", "*.log\n");
    mkdir("tree/inner/.git");
    write("tree/inner/x.log");
    write("tree/y.log");
    // The outer *.log hides y.log, but inner/x.log stays because inner/.git starts another
    // repository.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", ".gitignore", "inner/", "inner/.git/", "inner/x.log"));
}

TEST_F(WalkTest, DotIgnoreAboveTheRootAppliesWithoutARepository) {
    write("tree/.ignore", "*.bak\n/sub/skip.cs\n");
    write("tree/sub/a.cs");
    write("tree/sub/a.bak");
    write("tree/sub/skip.cs");
    write("tree/sub/deeper/skip.cs");
    // "*.bak" hides a.bak, and "/sub/skip.cs", anchored at tree, hides sub/skip.cs but not
    // sub/deeper/skip.cs.
    EXPECT_THAT(entries(root_ / "sub"), ElementsAre(".", "a.cs", "deeper/", "deeper/skip.cs"));
}

TEST_F(WalkTest, DeeperFilesOverrideShallowerAndDotIgnoreOverridesGitignore) {
    mkdir("tree/.git");
    write("tree/.gitignore", "*.txt\nlocal.cs\n");
    write("tree/.ignore", "!local.cs\n");
    write("tree/sub/.gitignore", "!keep.txt\n");
    write("tree/sub/keep.txt");
    write("tree/sub/other.txt");
    write("tree/sub/local.cs");
    write("tree/sub/deep/.ignore", "keep.txt\n");
    write("tree/sub/deep/keep.txt");
    write("tree/top.txt");
    // Trace: *.txt hides top.txt and sub/other.txt; sub/.gitignore brings back sub/keep.txt;
    // local.cs, ignored by .gitignore, returns through .ignore in the same folder;
    // sub/deep/.ignore hides sub/deep/keep.txt again.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", ".gitignore", ".ignore", "sub/", "sub/.gitignore",
                                            "sub/deep/", "sub/deep/.ignore", "sub/keep.txt", "sub/local.cs"));
}

TEST_F(WalkTest, AnchoredPatternsAreRelativeToTheirOwnFolder) {
    mkdir("tree/.git");
    write("tree/sub/.gitignore", "/x\nd/y\n");
    write("tree/sub/x");
    write("tree/sub/d/y");
    write("tree/sub/e/x");
    write("tree/sub/e/d/y");
    write("tree/x");
    // "/x" hides only sub/x, not sub/e/x or the top-level x; "d/y", which contains a slash, is
    // anchored too and hides sub/d/y but not sub/e/d/y.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", "sub/", "sub/.gitignore", "sub/d/", "sub/e/", "sub/e/d/",
                                            "sub/e/d/y", "sub/e/x", "x"));
}

TEST_F(WalkTest, NegationCannotReincludeInsideAnIgnoredFolder) {
    write("tree/.ignore", "build/\n!build/keep.txt\n!keep2.txt\n");
    write("tree/build/keep.txt");
    write("tree/build/keep2.txt");
    write("tree/src/build/x");
    write("tree/src/a");
    // "build/" matches at any depth, so src/build goes too; the negations have no effect because
    // neither build folder is entered.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".ignore", "src/", "src/a"));
}

TEST_F(WalkTest, InfoExcludeAndGlobalExcludesRankBelowGitignore) {
    mkdir("tree/.git/info");
    write("tree/.git/info/exclude", "*.ex\n!back.gl\n");
    write("home/.config/git/ignore", "*.gl\n!back.ex\nsub/n.only\n");
    write("tree/.gitignore", "!kept.ex\n");
    write("tree/a.ex");
    write("tree/kept.ex");
    write("tree/b.gl");
    write("tree/back.gl");
    write("tree/back.ex");  // the global file cannot undo what info/exclude decided
    write("tree/sub/n.only");  // global patterns are anchored at the repository top
    write("tree/sub/sub/n.only");
    // Trace: info/exclude hides a.ex and back.ex, and .gitignore brings back kept.ex; the global
    // file hides b.gl, and info/exclude brings back back.gl; sub/n.only is hidden but
    // sub/sub/n.only is not.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", ".git/info/", ".git/info/exclude", ".gitignore", "back.gl",
                                            "kept.ex", "sub/", "sub/sub/", "sub/sub/n.only"));
}

TEST_F(WalkTest, GlobalExcludesOnlyInsideARepository) {
    write("home/.config/git/ignore", "*.gl\n");
    write("tree/a.gl");
    // Outside a repository the global file is not applied, so a.gl is listed; once a .jj folder
    // exists it is hidden.
    EXPECT_THAT(entries(root_), ElementsAre(".", "a.gl"));
    write("tree/.jj/x");
    EXPECT_THAT(entries(root_), ElementsAre(".", ".jj/", ".jj/x"));
}

TEST_F(WalkTest, GlobalExcludesFileNamedInGitConfig) {
    // HOME is home_, so "~/my-ignores" names the file written next; the key sits under [core],
    // after an unrelated section.
    write("home/.gitconfig", "[user]\n\tname = x\n[core]\n\texcludesFile = ~/my-ignores\n");
    write("home/my-ignores", "*.mine\n");
    write("home/.config/git/ignore", "*.default\n");  // not used once the setting names another file
    mkdir("tree/.git");
    write("tree/a.mine");
    write("tree/a.default");
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git/", "a.default"));
}

TEST_F(WalkTest, WorktreeGitFileLeadsToTheCommonExcludeFile) {
    mkdir("main/.git/worktrees/wt");
    write("main/.git/info/exclude", "*.ex\n");
    write("main/.git/worktrees/wt/commondir", "../..\n");
    // The .git file names the worktree folder; its commondir "../.." leads from
    // main/.git/worktrees/wt back to main/.git, whose info/exclude hides a.ex.
    write("tree/.git", "gitdir: " + (base_ / "main/.git/worktrees/wt").string() + "\n");
    write("tree/a.ex");
    write("tree/b.cs");
    EXPECT_THAT(entries(root_), ElementsAre(".", ".git", "b.cs"));
}

TEST_F(WalkTest, SymbolicLinksAreReportedAndNotFollowed) {
    write("tree/real/f.cs");
    write("tree/.ignore", "linkdir/\n");  // a folder-only pattern does not catch a link
    fsys::create_directory_symlink(root_ / "real", root_ / "linkdir");
    fsys::create_symlink(root_ / "real" / "f.cs", root_ / "linkfile.cs");
    fsys::create_symlink(root_ / "missing", root_ / "broken");
    // Links are listed with "@" and nothing below linkdir appears; the broken link is listed
    // without an error.
    EXPECT_THAT(entries(root_), ElementsAre(".", ".ignore", "broken@", "linkdir@", "linkfile.cs@", "real/",
                                            "real/f.cs"));
}

TEST_F(WalkTest, RootThatIsALinkToAFolderIsWalked) {
    write("tree/real/f.cs");
    fsys::create_directory_symlink(root_ / "real", base_ / "link");
    Walker w(base_ / "link");
    auto first = w.next();
    ASSERT_TRUE(first && first->ok());
    // A root that is itself a link is followed: it reports as a folder and its contents are
    // listed.
    EXPECT_EQ(first->value().type, EntryType::directory);
    EXPECT_THAT(entries(base_ / "link"), ElementsAre(".", "f.cs"));
}

TEST_F(WalkTest, EnterDirectoryPrunesAFolderAndEverythingUnderIt) {
    write("tree/a/x");
    write("tree/b/c/y");
    write("tree/b/z");
    std::vector<std::string> asked;
    Options options;
    options.enter_directory = [&](const Entry& e) {
        asked.push_back(e.path.lexically_relative(root_).generic_string());
        // Returning false for b drops the b entry itself as well as b/c and b/z.
        return e.path.filename() != "b";
    };
    EXPECT_THAT(entries(root_, options), ElementsAre(".", "a/", "a/x"));
    EXPECT_THAT(asked, ElementsAre("a", "b"));  // never the root, never an ignored folder
}

TEST_F(WalkTest, IgnoredFoldersAreNotOfferedToEnterDirectory) {
    write("tree/.ignore", "skip/\n");
    write("tree/skip/x");
    std::vector<std::string> asked;
    Options options;
    options.enter_directory = [&](const Entry& e) {
        asked.push_back(e.path.filename().string());
        return true;
    };
    // skip/ is removed by the ignore rule before the callback is consulted, so asked stays empty.
    EXPECT_THAT(entries(root_, options), ElementsAre(".", ".ignore"));
    EXPECT_THAT(asked, ElementsAre());
}

// Root reads every folder whatever its permissions, so under root the walk runs in a child
// process that first becomes the unprivileged user "nobody".
template <typename Run>
Walked without_privileges(Run run) {
    // Without root rights the walk runs in this process and keeps its depths; the child route
    // below passes back only entries and errors, so its depths come back empty.
    if (::geteuid() != 0) return run();
    const std::optional<std::string> walked = ombrix::test::in_unprivileged_child([&] {
        const Walked w = run();
        std::string out;
        // The layout is the entries one per line, then a line holding only "\x01", then the errors
        // one per line.
        for (const auto& e : w.entries) out += e + "\n";
        out += "\x01\n";
        for (const auto& e : w.errors) out += e + "\n";
        return out;
    });
    // If the child fails, the text is empty and the returned Walked holds nothing, so the test's
    // own checks fail as well.
    EXPECT_TRUE(walked) << "the unprivileged child failed";
    const std::string text = walked.value_or("");
    Walked w;
    bool errors = false;
    size_t start = 0;
    // Every line, the last included, ends in '\n', so splitting on '\n' loses nothing; lines after
    // the "\x01" marker go to errors.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        if (line == "\x01") {
            errors = true;
        } else {
            (errors ? w.errors : w.entries).push_back(line);
        }
    }
    return w;
}

TEST_F(WalkTest, UnreadableFolderGivesAnErrorAndTheWalkGoesOn) {
    write("tree/locked/secret");
    write("tree/open/f");
    // perms::none removes every right, so reading this folder fails for any user but root.
    fsys::permissions(root_ / "locked", fsys::perms::none);
    // The unprivileged walker must be able to reach the tree itself (the temporary folder is private).
    fsys::permissions(base_, fsys::perms::others_exec, fsys::perm_options::add);
    // When root runs the tests, the child running as "nobody" must still be able to pass through
    // every folder above root_; otherwise the test is skipped.
    if (::geteuid() == 0 && !ombrix::test::reachable_by_anyone(root_))
        GTEST_SKIP() << root_ << " is not reachable by an unprivileged user";
    const Walked w = without_privileges([&] { return walk(root_); });
    // locked/ is still listed as an entry; only its contents are missing, and its read error
    // appears once.
    EXPECT_THAT(w.entries, ElementsAre(".", "locked/", "open/", "open/f"));
    ASSERT_EQ(w.errors.size(), 1u);
    EXPECT_EQ(w.errors[0], fmt::format("reading {}: Permission denied", (root_ / "locked").string()));
}

TEST_F(WalkTest, FolderThatVanishesBeforeItIsReadGivesAnErrorAndTheWalkGoesOn) {
    write("tree/gone/x");
    write("tree/later/y");
    Options options;
    options.enter_directory = [&](const Entry& e) {
        // The folder is deleted after its entry is produced but before the walker lists it, so
        // reading it fails.
        if (e.path.filename() == "gone") fsys::remove_all(e.path);
        return true;
    };
    const Walked w = walk(root_, options);
    EXPECT_THAT(w.entries, ElementsAre(".", "gone/", "later/", "later/y"));
    EXPECT_THAT(w.errors, ElementsAre(fmt::format("reading {}: No such file or directory", (root_ / "gone").string())));
}

TEST_F(WalkTest, BadIgnoreLineGivesAnErrorAndTheOtherLinesApply) {
    write("tree/.ignore", "[oops\n*.tmp\n");
    write("tree/a.tmp");
    write("tree/b.cs");
    const Walked w = walk(root_);
    EXPECT_THAT(w.entries, ElementsAre(".", ".ignore", "b.cs"));
    EXPECT_THAT(w.errors, ElementsAre(fmt::format("parsing {}: line 1: unclosed character class",
                                                  (root_ / ".ignore").string())));
}

// Ignore files come from repositories we did not write: a link to a device or a FIFO must not hang
// or exhaust memory, but be dropped as an unreadable file is; a path text holding a NUL names nothing.
TEST_F(WalkTest, SpecialIgnoreFilesAreDroppedLikeUnreadableOnes) {
    enum class Kind { zero_link, fifo, nul_gitdir };
    struct Case {
        const char* where;  // below the temporary folder
        Kind kind;
        std::vector<std::string> entries;  // a.tmp is ignored by nothing, so always found
        bool error;                        // the walk reports "reading {}: not a regular file" for it
    };
    const Case cases[] = {
        {"tree/.gitignore", Kind::zero_link, {".", ".git/", ".git/info/", ".gitignore@", "a.tmp"}, true},
        {"tree/.ignore", Kind::zero_link, {".", ".git/", ".git/info/", ".ignore@", "a.tmp"}, true},
        // Not a file by its listing: never opened.
        {"tree/.ignore", Kind::fifo, {".", ".git/", ".git/info/", ".ignore", "a.tmp"}, false},
        // Above the root: opened without a listing, and refused.
        {".ignore", Kind::fifo, {".", ".git/", ".git/info/", "a.tmp"}, true},
        {"tree/.git/info/exclude", Kind::zero_link, {".", ".git/", ".git/info/", ".git/info/exclude@", "a.tmp"}, true},
        {"home/.config/git/ignore", Kind::fifo, {".", ".git/", ".git/info/", "a.tmp"}, true},
        {"tree/.git", Kind::nul_gitdir, {".", ".git", "a.tmp"}, false},
    };
    // Each case starts from scratch: the tree, the global config, the .ignore above the root and
    // the main folder from the previous case are removed, and ec tolerates whatever is absent.
    for (const auto& c : cases) {
        std::error_code ec;
        fsys::remove_all(root_, ec);
        fsys::remove_all(home_ / ".config", ec);
        fsys::remove(base_ / ".ignore", ec);
        fsys::remove_all(base_ / "main", ec);
        // The NUL case writes .git as a file, so it must not already exist as a folder.
        if (c.kind != Kind::nul_gitdir) mkdir("tree/.git/info");
        write("tree/a.tmp");
        const fsys::path special = base_ / c.where;
        fsys::create_directories(special.parent_path());
        switch (c.kind) {
            // A link to /dev/zero is listed as a link and refused when it is read as an ignore
            // file.
            case Kind::zero_link: fsys::create_symlink("/dev/zero", special); break;
            case Kind::fifo: ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0) << special; break;
            case Kind::nul_gitdir:
                // Cut at the NUL, the path would name a repository whose exclude file hides a.tmp.
                write("main/.git/info/exclude", "*.tmp\n");
                // The explicit length 12 keeps the NUL: one NUL, the ten characters of
                // "/elsewhere" and the newline. This case expects a.tmp and no error, so the
                // gitdir text is taken as naming nothing.
                write("tree/.git", "gitdir: " + (base_ / "main/.git").string() + std::string("\0/elsewhere\n", 12));
                break;
        }
        const Walked w = walk(root_);
        EXPECT_EQ(w.entries, c.entries) << c.where;
        if (c.error) {
            EXPECT_THAT(w.errors, ElementsAre(fmt::format("reading {}: not a regular file", special.string()))) << c.where;
        } else {
            EXPECT_THAT(w.errors, ElementsAre()) << c.where;
        }
    }
}

TEST_F(WalkTest, MissingRootGivesOneErrorAndAFileRootOneEntry) {
    const Walked missing = walk(root_ / "nope");
    // A missing root gives no entry and exactly one error; a file given as the root gives only
    // itself.
    EXPECT_THAT(missing.entries, ElementsAre());
    EXPECT_THAT(missing.errors,
                ElementsAre(fmt::format("reading {}: No such file or directory", (root_ / "nope").string())));
    write("tree/one.csproj");
    const Walked file = walk(root_ / "one.csproj");
    EXPECT_THAT(file.errors, ElementsAre());
    EXPECT_THAT(file.entries, ElementsAre("."));
}

TEST_F(WalkTest, DeepTreesNeedNoRecursion) {
    fsys::path rel = "tree";
    // 120 nested "d" folders plus the root and leaf.cs make 122 entries, with the leaf at depth
    // 121.
    for (int i = 0; i < 120; ++i) rel /= "d";
    write(rel / "leaf.cs");
    const Walked w = walk(root_);
    EXPECT_THAT(w.errors, ElementsAre());
    ASSERT_EQ(w.entries.size(), 122u);
    EXPECT_EQ(w.depths.back(), 121u);
}

}  // namespace
}  // namespace ombrix::walk

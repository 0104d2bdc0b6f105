// `ombrix install-skills` end to end: where the skill file lands, and the refusal without a HOME.

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "artifacts/skill.hpp"
#include "core/fs.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::commands {
namespace {

namespace stdfs = std::filesystem;

const stdfs::path skill_rel = stdfs::path(".claude") / "skills" / "ombrix" / "SKILL.md";

test::RunOptions in(const stdfs::path& cwd, std::optional<std::string> home) {
    test::RunOptions o;
    o.cwd = cwd.string();
    o.env.emplace_back("HOME", std::move(home));
    return o;
}

std::string read(const stdfs::path& p) {
    auto r = fs::read_file(p, fs::max_text_file);
    return r.ok() ? *r : "<" + r.error().message() + ">";
}

TEST(InstallSkillsCli, WritesUnderHomeAndAgainOnASecondRun) {
    testing::TempDir home("home");
    testing::TempDir cwd("cwd");
    for (int run = 0; run < 2; ++run) {
        const test::RunResult r = test::run_ombrix({"install-skills"}, in(cwd.path(), home.path().string()));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "installed " + (home.path() / skill_rel).string() + "\n");
        EXPECT_EQ(read(home.path() / skill_rel), artifacts::skill_md_text());
    }
    EXPECT_TRUE(stdfs::is_empty(cwd.path()));
}

TEST(InstallSkillsCli, ProjectWritesUnderTheCurrentFolderAsItIs) {
    testing::TempDir home("home");
    testing::TempDir repo("repo");
    // A subfolder of a repository: no root is searched for.
    stdfs::create_directories(repo.path() / ".git");
    stdfs::create_directories(repo.path() / "src" / "App");
    const stdfs::path cwd = repo.path() / "src" / "App";
    const test::RunResult r =
        test::run_ombrix({"install-skills", "--project"}, in(cwd, home.path().string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "installed " + (cwd / skill_rel).string() + "\n");
    EXPECT_EQ(read(cwd / skill_rel), artifacts::skill_md_text());
    EXPECT_TRUE(stdfs::is_empty(home.path()));
    EXPECT_FALSE(stdfs::exists(repo.path() / ".claude"));
}

TEST(InstallSkillsCli, NoUsableHomeFailsAndWritesNothing) {
    testing::TempDir cwd("cwd");
    for (const auto& home : {std::optional<std::string>(""), std::optional<std::string>()}) {
        const test::RunResult r = test::run_ombrix({"install-skills"}, in(cwd.path(), home));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: HOME not set; cannot locate ~/.claude\n");
        EXPECT_TRUE(stdfs::is_empty(cwd.path()));
    }
}

TEST(InstallSkillsCli, AFolderThatCannotBeCreatedIsTheError) {
    testing::TempDir home("home");
    home.write(".claude", "a file where the folder should be");
    const test::RunResult r =
        test::run_ombrix({"install-skills"}, in(home.path(), home.path().string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: creating " + (home.path() / ".claude/skills/ombrix").string() + "\n\nCaused by:\n    ", 0),
              0u)
        << r.err;
}

// A link on the way to the skill file, pointing at a folder that holds a user's own skill file
// where ours would land through it. In a project folder (a cloned repository, say) no folder link
// is followed; under HOME, linked dotfile folders are the user's and are followed. The file itself
// is replaced, never written through, in both.
TEST(InstallSkillsCli, LinkedFoldersAreRefusedInAProjectAndFollowedUnderHome) {
    struct Case {
        const char* link;        // under the base
        const char* user_file;   // the user's file under the linked folder; empty: the link is the file
        bool project_refused;
    };
    const Case cases[] = {
        {".claude", "skills/ombrix/SKILL.md", true},
        {".claude/skills", "ombrix/SKILL.md", true},
        {".claude/skills/ombrix", "SKILL.md", true},
        {".claude/skills/ombrix/SKILL.md", "", false},
    };
    for (const auto& c : cases) {
        for (const bool project : {true, false}) {
            const std::string what = std::string(c.link) + (project ? " (--project)" : " (HOME)");
            testing::TempDir base("base");
            testing::TempDir outside("outside");
            const bool file_link = *c.user_file == '\0';
            const stdfs::path user_file =
                outside.write(file_link ? stdfs::path("SKILL.md") : stdfs::path("target") / c.user_file, "the user's own\n");
            stdfs::create_directories((base.path() / c.link).parent_path());
            if (file_link) {
                stdfs::create_symlink(user_file, base.path() / c.link);
            } else {
                stdfs::create_directory_symlink(outside.path() / "target", base.path() / c.link);
            }
            const test::RunResult r = project
                ? test::run_ombrix({"install-skills", "--project"}, in(base.path(), outside.path().string()))
                : test::run_ombrix({"install-skills"}, in(outside.path(), base.path().string()));
            EXPECT_EQ(r.out, "") << what;
            if (project && c.project_refused) {
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_EQ(r.err, "Error: refusing to follow a symbolic link: " + (base.path() / c.link).string() + "\n")
                    << what;
                EXPECT_EQ(read(user_file), "the user's own\n") << what;
                continue;
            }
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(r.err, "installed " + (base.path() / skill_rel).string() + "\n") << what;
            EXPECT_EQ(read(base.path() / skill_rel), artifacts::skill_md_text()) << what;
            if (file_link) {
                // The linked file itself: replaced by a file of ours, its target untouched.
                EXPECT_FALSE(stdfs::is_symlink(base.path() / skill_rel)) << what;
                EXPECT_EQ(read(user_file), "the user's own\n") << what;
            } else {
                // Through the followed folder link, over the file the user had there.
                EXPECT_TRUE(stdfs::is_symlink(base.path() / c.link)) << what;
                EXPECT_EQ(read(user_file), artifacts::skill_md_text()) << what;
            }
        }
    }
}

// Each line goes through the terminal-safe text: a HOME holding ESC and BEL cannot drive the
// terminal, while the file is still written at the real path.
TEST(InstallSkillsCli, TheInstalledLineIsTerminalSafe) {
    testing::TempDir dir("home");
    const stdfs::path home = dir.path() / "a\x1b]0;title\x07" "b";
    stdfs::create_directories(home);
    const test::RunResult r = test::run_ombrix({"install-skills"}, in(dir.path(), home.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "installed " + dir.path().string() + "/a\xEF\xBF\xBD]0;title\xEF\xBF\xBD" "b/" + skill_rel.string() + "\n");
    EXPECT_EQ(read(home / skill_rel), artifacts::skill_md_text());
}

}  // namespace
}  // namespace ombrix::commands

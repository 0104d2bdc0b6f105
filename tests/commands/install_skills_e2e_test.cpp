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

}  // namespace
}  // namespace ombrix::commands

// `ombrix init` as a user runs it: the built binary on a copy of the sample repository.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_bombs.hpp"

namespace ombrix::commands {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

// Standard error without the timestamped log lines.
std::vector<std::string> plain_lines(const std::string& err) {
    std::vector<std::string> out;
    std::stringstream ss(err);
    for (std::string line; std::getline(ss, line);) out.push_back(line);
    return out;
}

class InitCommand : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::copy(stdfs::path(OMBRIX_EXAMPLES) / "shop", repo(), stdfs::copy_options::recursive);
        // A repository that was never set up: no working folder and no ignore file of its own.
        stdfs::remove_all(repo() / ".ombrix");
        stdfs::remove(repo() / ".gitignore");
    }
    stdfs::path repo() const { return dir_.path() / "shop"; }
    test::RunResult init(const std::vector<std::string>& args, const stdfs::path& cwd) const {
        test::RunOptions options;
        options.cwd = cwd.string();
        options.env = {{"OMBRIX_LOG", "error"}};
        std::vector<std::string> all = {"init"};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_ombrix(all, options);
    }

    testing::TempDir dir_{"init"};
};

TEST_F(InitCommand, PreparesTheRepositoryAndWritesTheArtifactSet) {
    const auto first = init({}, repo());  // PATH defaults to the working folder
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    const stdfs::path root = stdfs::canonical(repo());
    const stdfs::path gen = root / ".ombrix" / "gen";
    const std::vector<std::string> lines = plain_lines(first.err);
    ASSERT_GE(lines.size(), 4u) << first.err;
    EXPECT_EQ(lines[0], "added /.ombrix/gen/, /.ombrix/cache/ to " + (root / ".gitignore").string());
    EXPECT_EQ(lines[1], "seeded " + (root / ".ombrix/spec/areas.yaml").string());
    EXPECT_EQ(lines[2], "seeded " + (root / ".ombrix/spec/rules.yaml").string());
    EXPECT_EQ(lines[3], "wrote " + (gen / "atlas.yaml").string());
    EXPECT_EQ(lines.back(), "wrote " + (gen / "AGENTS.md").string());
    for (const char* name : {"atlas.yaml", "classes.yaml", "metrics.yaml", "checks.yaml", "references.yaml", "tips.yaml",
                             "endpoints.yaml", "build-deps.json", "build-plan.json", "AGENTS.md"}) {
        EXPECT_TRUE(stdfs::is_regular_file(gen / name)) << name;
    }
    EXPECT_EQ(testing::read_bytes(root / ".gitignore"), "/.ombrix/gen/\n/.ombrix/cache/\n");
    // The seeded spec files read as empty specs: the atlas keeps its inferred areas.
    EXPECT_THAT(testing::read_bytes(gen / "atlas.yaml"), HasSubstr("- name: Shop.Api\n"));

    // A second run changes neither the ignore file nor the spec files, and says nothing of them.
    const std::string areas = testing::read_bytes(root / ".ombrix/spec/areas.yaml");
    const auto second = init({root.string()}, dir_.path());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(plain_lines(second.err).front(), "wrote " + (gen / "atlas.yaml").string());
    EXPECT_EQ(testing::read_bytes(root / ".gitignore"), "/.ombrix/gen/\n/.ombrix/cache/\n");
    EXPECT_EQ(testing::read_bytes(root / ".ombrix/spec/areas.yaml"), areas);
}

TEST_F(InitCommand, ExistingIgnoreLinesAndSpecFilesAreKept) {
    {
        std::ofstream(repo() / ".gitignore", std::ios::binary) << "bin/\r\n.ombrix/gen";
        stdfs::create_directories(repo() / ".ombrix/spec");
        std::ofstream(repo() / ".ombrix/spec/rules.yaml", std::ios::binary) << "rules: []\n";
    }
    const auto r = init({"."}, repo());
    ASSERT_EQ(r.status, 0) << r.err;
    const stdfs::path root = stdfs::canonical(repo());
    const std::vector<std::string> lines = plain_lines(r.err);
    EXPECT_EQ(lines[0], "added /.ombrix/cache/ to " + (root / ".gitignore").string());
    EXPECT_EQ(lines[1], "seeded " + (root / ".ombrix/spec/areas.yaml").string());
    EXPECT_EQ(lines[2], "wrote " + (root / ".ombrix/gen/atlas.yaml").string());
    EXPECT_EQ(testing::read_bytes(root / ".gitignore"), "bin/\r\n.ombrix/gen\n/.ombrix/cache/\n");
    EXPECT_EQ(testing::read_bytes(root / ".ombrix/spec/rules.yaml"), "rules: []\n");
}

// A cloned repository with a planted areas file that aliases without end: one warning, and the
// artifact set is written with the inferred areas.
TEST_F(InitCommand, AnAliasBombInTheAreasFileIsOneWarning) {
    stdfs::create_directories(repo() / ".ombrix/spec");
    std::ofstream(repo() / ".ombrix/spec/areas.yaml", std::ios::binary) << testing::alias_bomb();
    const auto r = init({}, repo());
    ASSERT_EQ(r.status, 0) << r.err;
    const stdfs::path root = stdfs::canonical(repo());
    EXPECT_THAT(plain_lines(r.err), ::testing::Contains("warning: parsing " + (root / ".ombrix/spec/areas.yaml").string() +
                                                         ": " + testing::kAliasBombMessage));
    EXPECT_THAT(testing::read_bytes(root / ".ombrix/gen/atlas.yaml"), HasSubstr("- name: Shop.Api\n"));
}

TEST_F(InitCommand, PathsThatCannotBeARoot) {
    const auto missing = init({"no-such-folder"}, dir_.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: resolving no-such-folder\n\nCaused by:\n    No such file or directory\n");
    EXPECT_FALSE(stdfs::exists(dir_.path() / "no-such-folder"));

    const stdfs::path sln = stdfs::canonical(repo() / "Shop.sln");
    const auto file = init({sln.string()}, dir_.path());
    EXPECT_EQ(file.status, 1);
    EXPECT_THAT(file.err, HasSubstr("Error: creating " + (sln / ".ombrix/gen").string()));
}

}  // namespace
}  // namespace ombrix::commands

// `ombrix init` as a user runs it: the built binary on a copy of the sample repository.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/lines.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_bombs.hpp"

namespace ombrix::commands {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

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
    const std::vector<std::string> lines = testing::lines_of(first.err);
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
    EXPECT_EQ(testing::lines_of(second.err).front(), "wrote " + (gen / "atlas.yaml").string());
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
    const std::vector<std::string> lines = testing::lines_of(r.err);
    EXPECT_EQ(lines[0], "added /.ombrix/cache/ to " + (root / ".gitignore").string());
    EXPECT_EQ(lines[1], "seeded " + (root / ".ombrix/spec/areas.yaml").string());
    EXPECT_EQ(lines[2], "wrote " + (root / ".ombrix/gen/atlas.yaml").string());
    EXPECT_EQ(testing::read_bytes(root / ".gitignore"), "bin/\r\n.ombrix/gen\n/.ombrix/cache/\n");
    EXPECT_EQ(testing::read_bytes(root / ".ombrix/spec/rules.yaml"), "rules: []\n");
}

// A repository folder whose name holds terminal controls is shown with them replaced, so the names
// printed of what init wrote cannot retitle or recolour the user's terminal.
TEST_F(InitCommand, ControlsInTheRepositoryPathAreNotPrinted) {
    const stdfs::path odd = dir_.path() / "a\x1b]0;title\x07" "b";
    stdfs::rename(repo(), odd);
    const auto r = init({odd.string()}, dir_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    const std::string shown = stdfs::canonical(dir_.path()).string() + "/a\xEF\xBF\xBD]0;title\xEF\xBF\xBD" "b";
    const std::vector<std::string> lines = testing::lines_of(r.err);
    ASSERT_GE(lines.size(), 4u) << r.err;
    EXPECT_EQ(lines[0], "added /.ombrix/gen/, /.ombrix/cache/ to " + shown + "/.gitignore");
    EXPECT_EQ(lines[1], "seeded " + shown + "/.ombrix/spec/areas.yaml");
    EXPECT_EQ(lines[3], "wrote " + shown + "/.ombrix/gen/atlas.yaml");
    EXPECT_TRUE(stdfs::is_regular_file(odd / ".ombrix/gen/atlas.yaml"));
}

// A cloned repository with a planted areas file that aliases without end: one warning, and the
// artifact set is written with the inferred areas.
TEST_F(InitCommand, AnAliasBombInTheAreasFileIsOneWarning) {
    stdfs::create_directories(repo() / ".ombrix/spec");
    std::ofstream(repo() / ".ombrix/spec/areas.yaml", std::ios::binary) << testing::alias_bomb();
    const auto r = init({}, repo());
    ASSERT_EQ(r.status, 0) << r.err;
    const stdfs::path root = stdfs::canonical(repo());
    EXPECT_THAT(testing::lines_of(r.err), ::testing::Contains("warning: parsing " + (root / ".ombrix/spec/areas.yaml").string() +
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

// A folder of .ombrix committed as a link to a folder outside the repository: init refuses it
// before writing anything, the repository's .gitignore included.
TEST_F(InitCommand, RefusesLinkedWorkingFoldersAndWritesNothing) {
    const stdfs::path root = stdfs::canonical(repo());
    const stdfs::path outside = dir_.path() / "outside";
    for (const char* link : {".ombrix", ".ombrix/gen", ".ombrix/spec", ".ombrix/cache"}) {
        stdfs::remove_all(root / ".ombrix");
        stdfs::remove_all(outside);
        // The user's files behind the link, where each folder's writes would land.
        stdfs::create_directories(outside);
        for (const char* name : {"atlas.yaml", "areas.yaml", "gen/atlas.yaml", "spec/areas.yaml"}) {
            stdfs::create_directories((outside / name).parent_path());
            std::ofstream(outside / name, std::ios::binary) << "mine\n";
        }
        stdfs::create_directories((root / link).parent_path());
        stdfs::create_directory_symlink(outside, root / link);

        const auto r = init({}, repo());
        EXPECT_EQ(r.status, 1) << link;
        EXPECT_EQ(r.out, "") << link;
        EXPECT_EQ(r.err, "Error: refusing to follow a symbolic link: " + (root / link).string() + "\n") << link;
        std::vector<std::string> behind;
        for (const auto& e : stdfs::recursive_directory_iterator(outside)) {
            if (e.is_regular_file()) {
                behind.push_back(e.path().lexically_relative(outside).string() + "=" + testing::read_bytes(e.path()));
            }
        }
        std::sort(behind.begin(), behind.end());
        EXPECT_EQ(behind, (std::vector<std::string>{"areas.yaml=mine\n", "atlas.yaml=mine\n", "gen/atlas.yaml=mine\n",
                                                    "spec/areas.yaml=mine\n"}))
            << link;
        EXPECT_FALSE(stdfs::exists(root / ".gitignore")) << link;
        // In the repository, only what the test made: the link and the folder leading to it.
        EXPECT_TRUE(stdfs::is_symlink(root / link)) << link;
        if (stdfs::path(link) != ".ombrix") {
            std::vector<std::string> made;
            for (const auto& e : stdfs::recursive_directory_iterator(root / ".ombrix")) {
                made.push_back(e.path().lexically_relative(root).string());
            }
            EXPECT_EQ(made, std::vector<std::string>{link}) << link;
        }
    }
}

// Starts `count` runs of `ombrix init` in `cwd` at the same instant: each child waits on a pipe
// that is closed once all are forked. Returns each run's exit status and standard error.
std::vector<std::pair<int, std::string>> init_together(int count, const stdfs::path& cwd, const stdfs::path& logs) {
    int gate[2];
    if (::pipe(gate) != 0) return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const std::string err = (logs / std::to_string(i)).string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {}
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
            ::setenv("OMBRIX_LOG", "error", 1);
            ::execl(OMBRIX_BIN, OMBRIX_BIN, "init", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<std::pair<int, std::string>> runs;
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        while (::waitpid(children[i], &status, 0) < 0 && errno == EINTR) {}
        runs.emplace_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                          testing::read_bytes(logs / std::to_string(i)));
    }
    return runs;
}

// Runs started together on a repository that was never set up all succeed, whichever of them
// creates .gitignore and the spec seeds, and they leave the same files as a run alone does.
TEST(InitTogether, EveryRunSucceedsWithTheSameResult) {
    testing::TempDir dir("init-together");
    const stdfs::path root = dir.path() / "repo";
    const stdfs::path logs = dir.path() / "logs";
    stdfs::create_directories(logs);
    dir.write("repo/App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n");
    dir.write("repo/App/Order.cs", "namespace App;\npublic class Order { public int Id { get; set; } }\n");
    auto snapshot = [&] {
        std::vector<std::string> files;
        for (const auto& e : stdfs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || e.path().parent_path().filename() == "cache") continue;
            files.push_back(e.path().lexically_relative(root).string() + "\n" + testing::read_bytes(e.path()));
        }
        std::sort(files.begin(), files.end());
        return files;
    };
    // Even rounds start without a .gitignore (the runs race to create it), odd ones with the user's
    // own (the runs race to append to it, and must add the entries once).
    auto fresh = [&](int round) {
        stdfs::remove_all(root / ".ombrix");
        stdfs::remove(root / ".gitignore");
        if (round % 2 == 1) dir.write("repo/.gitignore", "bin/\n");
    };
    std::vector<std::string> expected[2];
    for (int variant = 0; variant < 2; ++variant) {
        fresh(variant);
        const auto alone = init_together(1, root, logs);
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(alone[0].first, 0) << alone[0].second;
        expected[variant] = snapshot();
    }
    EXPECT_EQ(testing::read_bytes(root / ".gitignore"), "bin/\n/.ombrix/gen/\n/.ombrix/cache/\n");

    for (int round = 0; round < 12; ++round) {
        fresh(round);
        const auto runs = init_together(4, root, logs);
        ASSERT_EQ(runs.size(), 4u);
        for (const auto& [status, err] : runs) {
            ASSERT_EQ(status, 0) << "round " << round << ":\n" << err;
            EXPECT_EQ(err.find("Error"), std::string::npos) << err;
        }
        ASSERT_EQ(snapshot(), expected[round % 2]) << "round " << round;
    }
}

}  // namespace
}  // namespace ombrix::commands

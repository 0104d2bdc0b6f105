// `ombrix metrics` as a user runs it: the built binary on a copy of the sample repository.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/lines.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::commands {
namespace {

using testing::lines_of;
namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

// The sample repository copied into a fresh folder, so that the scan's cache lands outside the
// source tree; the binary runs in that folder.
class MetricsCli : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own TempDir, so every test starts from an
    // unscanned copy of the sample with no cache left over from an earlier run.
    void SetUp() override {
        stdfs::copy(stdfs::path(OMBRIX_EXAMPLES) / "shop", dir_.path() / "shop", stdfs::copy_options::recursive);
    }
    // The temporary folder is the working folder, so relative arguments such as "shop" or
    // "shop/Shop.sln" resolve inside the copy.
    test::RunResult run(const Strings& args) {
        return test::run_ombrix_plain(args, dir_.path());
    }
    testing::TempDir dir_{"metrics-cli"};
};

// One parsed table row: the name and its four numbers.
struct Row {
    std::string name;
    // Zero-initialised, so any number the stream fails to read stays 0 rather than being left
    // unset.
    uint64_t numbers[4] = {};
};
// Splits on whitespace, which works because no project name in the table contains a space; the
// TOTAL line parses with the name "TOTAL".
Row parse_row(const std::string& line) {
    Row r;
    std::istringstream in(line);
    in >> r.name >> r.numbers[0] >> r.numbers[1] >> r.numbers[2] >> r.numbers[3];
    return r;
}

// Ten lines: header, rule, six project rows, rule, TOTAL. Both rules are 55 dashes, the width of
// the header: 20 + 5 + 9 + 9 + 12. The TOTAL row adds up the rows, e.g. types 8+7+4+3+2+1 = 25.
const Strings kShopTable = {
    "project             types      loc  members  complexity",
    std::string(55, '-'),
    "Shop.Domain             8      187       28          16",
    "Contoso.Shop.Api        7      135       18           8",
    "Shop.Legacy             4      111       18           5",
    "Shop.Data               3       97       13           4",
    "Shop.Contracts          2       29        8           0",
    "Shop.Domain.Tests       1       39        4           0",
    std::string(55, '-'),
    "TOTAL                  25      598       89          33",
};

TEST_F(MetricsCli, TableAndTopMethodsOfTheSample) {
    const test::RunResult r = run({"metrics", "shop", "--top", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Strings lines = lines_of(r.out);
    // The 10 table lines, a blank line, the heading and the five methods asked for by --top 5 make
    // 17.
    ASSERT_EQ(lines.size(), kShopTable.size() + 7) << r.out;
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + 10), kShopTable);
    // The TOTAL line is the sum of the rows.
    uint64_t sums[4] = {};
    // Indices 2 to 7 are the six project rows; 0 and 1 are the header and the rule, 8 is the
    // closing rule and 9 is TOTAL.
    for (size_t i = 2; i < 8; ++i) {
        const Row row = parse_row(lines[i]);
        for (int c = 0; c < 4; ++c) sums[c] += row.numbers[c];
    }
    const Row total = parse_row(lines[9]);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(total.numbers[c], sums[c]) << c;

    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "top 5 methods by complexity:");
    // Order.Total (Shop.Domain/Order.Pricing.cs): three ifs and one `when` guard.
    EXPECT_EQ(lines[12], "           4     29  Shop.Domain::Shop.Domain.Order.Total");
    // Starting at the maximum lets the first method pass, so each later line must not exceed the
    // one before it.
    uint64_t previous = UINT64_MAX;
    for (size_t i = 12; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], HasSubstr("::")) << lines[i];
        // stoull skips the leading spaces and stops at the first non-digit, so it reads only the
        // complexity column.
        const uint64_t complexity = std::stoull(lines[i]);
        EXPECT_LE(complexity, previous) << lines[i];
        previous = complexity;
    }
    EXPECT_TRUE(stdfs::is_regular_file(dir_.path() / "shop" / ".ombrix" / "cache" / "source_scan.bin"));
}

// "Data" selects Shop.Data. The table keeps all six projects, and the method names lose their
// "Project::" prefix.
TEST_F(MetricsCli, ProjectSelectsOneProjectWithoutPrefix) {
    const test::RunResult r = run({"metrics", "shop", "--project", "Data"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Strings lines = lines_of(r.out);
    ASSERT_GT(lines.size(), 12u) << r.out;
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + 10), kShopTable);
    // With no --top, the count in the heading has to match however many method lines follow the
    // heading at index 11.
    EXPECT_EQ(lines[11], "top " + std::to_string(lines.size() - 12) + " methods by complexity in Data:");
    EXPECT_EQ(lines[12], "           3     22  Shop.Data.SqlOrderRepository.SaveAsync");
    for (size_t i = 12; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], ::testing::Not(HasSubstr("::"))) << lines[i];
        EXPECT_THAT(lines[i], HasSubstr("  Shop.Data.")) << lines[i];
    }
}

TEST_F(MetricsCli, TopZeroAndUnmatchedProjectPrintTheTableOnly) {
    // --top 0 and a lowercase "data" that matches no project both give exactly the ten table
    // lines, with no blank line or heading after them.
    for (const Strings& args : {Strings{"metrics", "shop", "--top", "0"}, Strings{"metrics", "shop", "--project", "data"}}) {
        const test::RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines_of(r.out), kShopTable) << args.back();
    }
}

// A solution file roots the cache at its folder, not at the working folder.
TEST_F(MetricsCli, SolutionPathKeepsTheCacheBesideIt) {
    const test::RunResult r = run({"metrics", "shop/Shop.sln", "--top", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith(kShopTable[0] + "\n"));
    EXPECT_TRUE(stdfs::is_regular_file(dir_.path() / "shop" / ".ombrix" / "cache" / "source_scan.bin"));
    // Nothing is written in the working folder itself.
    EXPECT_FALSE(stdfs::exists(dir_.path() / ".ombrix"));
}

TEST_F(MetricsCli, FolderWithoutProjectsAndMissingPath) {
    stdfs::create_directory(dir_.path() / "empty");
    const test::RunResult empty = run({"metrics", "empty"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    // With no projects, the header shrinks to 50 characters and the two rules sit next to each
    // other above an all-zero TOTAL.
    EXPECT_EQ(empty.out,
              "project        types      loc  members  complexity\n" + std::string(50, '-') + "\n" +
                  std::string(50, '-') + "\n" + "TOTAL              0        0        0           0\n");

    // A path that does not exist exits with status 1, and only standard error gets the message.
    const test::RunResult missing = run({"metrics", "nowhere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, StartsWith("Error: "));
}

}  // namespace
}  // namespace ombrix::commands

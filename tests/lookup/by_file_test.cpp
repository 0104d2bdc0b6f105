// `lookup --file`: suffix matching of source paths and the type lines of each matched file.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lookup/by_file.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::lookup {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// File ids of Domain: 0 Program.cs, 1 src\Domain/Customer.cs, 2 src\Domain/BigCustomer.cs,
// 3 src\Domain/Empty.cs ("." sorts before "src\Domain").
constexpr const char* kMetrics = R"(# metrics.yaml — test header
projects:
- name: Domain
  path: src/Domain/Domain.csproj
  totals: {types: 4, loc: 1, members: 0, complexity: 0}
  source_files:
    src\Domain: [Customer.cs, BigCustomer.cs, Empty.cs]
    .: [Program.cs]
  namespaces:
    Shop.Domain:
      class:
        Customer:
          loc: 1
          members: 0
          complexity: 0
          spans:
          - f1:3-9
          - f1:3-9
          - f1:40-50
          - f7:1-2
        BigCustomer:
          spans:
          - f2:1-5
      record:
        A.B:
          spans:
          - f1:10-20
          - f1:9-12
      struct: [NotAMapping]
    <global>:
      class:
        Program:
          spans:
          - f0:1-3
- name: Twin
  path: twin/Twin.csproj
  source_files:
    src/Domain: [Customer.cs]
  namespaces:
    '':
      class:
        T:
          spans:
          - f0:1-2
- name: NoNamespaces
  path: x/X.csproj
  source_files:
    src/Domain: [Customer.cs]
)";

std::vector<std::string> described(const FileQueryResult& r) {
    std::vector<std::string> out;
    for (const auto& m : r.matches) {
        std::string line = m.project + " " + m.project_path + " " + m.file + ":";
        for (const auto& t : m.types) line += " [" + t + "]";
        out.push_back(line);
    }
    return out;
}

class LookupByFile : public ::testing::Test {
protected:
    void SetUp() override { dir_.write("metrics.yaml", kMetrics); }
    FileQueryResult query(const stdfs::path& q) {
        ArtifactSet artifacts(dir_.path());
        auto r = lookup_by_file(artifacts, q, dir_.path());
        EXPECT_TRUE(r.ok()) << r.error().joined();
        return r.ok() ? std::move(*r) : FileQueryResult{};
    }
    testing::TempDir dir_{"lookup-file"};
};

const std::string customer = "Domain src/Domain/Domain.csproj src\\Domain/Customer.cs: [Shop.Domain.A.B L10-20] "
                             "[Shop.Domain.A.B L9-12] [Shop.Domain.Customer L3-9] [Shop.Domain.Customer L40-50]";
const std::string big = "Domain src/Domain/Domain.csproj src\\Domain/BigCustomer.cs: [Shop.Domain.BigCustomer L1-5]";
const std::string empty_file = "Domain src/Domain/Domain.csproj src\\Domain/Empty.cs:";
const std::string program = "Domain src/Domain/Domain.csproj Program.cs: [Program L1-3]";
const std::string twin = "Twin twin/Twin.csproj src/Domain/Customer.cs: [T L1-2]";

TEST_F(LookupByFile, PathsEndingWithTheQueryMatch) {
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Customer.cs", {customer, big, twin}},  // a plain text suffix, not a whole file name
        {"Domain/Customer.cs", {customer, twin}},
        {"Domain\\Customer.cs", {customer, twin}},
        {"customer.cs", {}},
        {"/repo/src/Domain/Customer.cs", {}},
        {"Empty.cs", {empty_file}},
        {"Program.cs", {program}},
        {"", {program, customer, big, empty_file, twin}},
    };
    for (const auto& c : cases) {
        const FileQueryResult r = query(c.query);
        EXPECT_EQ(r.query, stdfs::path(c.query));
        EXPECT_EQ(described(r), c.expected) << c.query;
    }
}

// A path from the working folder names one file: resolved lexically, then matched whole against
// the paths relative to the repository root. A path outside the root is a suffix like any other.
TEST_F(LookupByFile, PathsFromTheWorkingFolder) {
    testing::TempDir repo("lookup-file");
    const stdfs::path root = repo.path();
    repo.write(".ombrix/gen/metrics.yaml", kMetrics);
    repo.write("src/Domain/Customer.cs", "");
    // A link to src/Domain: ".." from it is the root lexically, src on disk.
    stdfs::create_directory_symlink(root / "src" / "Domain", root / "link");
    const std::string abs = root.string();
    struct Case {
        std::string from;  // working folder, relative to the root
        std::string query;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", "./src/Domain/Customer.cs", {customer, twin}},  // not BigCustomer.cs
        {"", "./Customer.cs", {}},                           // no such file at the root
        {"", "./Program.cs", {program}},
        {"", ".\\src\\Domain\\Empty.cs", {empty_file}},
        {"src/Domain", "./Empty.cs", {empty_file}},
        {"src/Domain", "../Domain/BigCustomer.cs", {big}},
        {"src/Domain", "../../Program.cs", {program}},
        {"src", "../src/./x/../Domain//Customer.cs", {customer, twin}},
        {"link", "../Program.cs", {program}},
        {"src", abs + "/src/Domain/Customer.cs", {customer, twin}},
        {"", abs + "/src/Domain/../Domain/Empty.cs", {empty_file}},
        {"", "./", {}},
        // Outside the root: the typed text is a suffix.
        {"", "/Domain/Customer.cs", {customer, twin}},
        {"", "../Domain/Customer.cs", {}},
        {"src", abs + "-other/src/Domain/Customer.cs", {}},
        // Not a path from the working folder: a suffix, even from a sub-folder.
        {"src/Domain", "Domain/Customer.cs", {customer, twin}},
    };
    for (const Case& c : cases) {
        ArtifactSet artifacts(root / ".ombrix" / "gen");
        auto r = lookup_by_file(artifacts, c.query, root / c.from);
        ASSERT_TRUE(r.ok()) << r.error().joined();
        EXPECT_EQ(r->query, stdfs::path(c.query));
        EXPECT_EQ(described(*r), c.expected) << c.from << ": " << c.query;
    }

    // An atlas folder outside a .ombrix folder is the root of its own paths.
    ArtifactSet plain(dir_.path());
    auto own_root = lookup_by_file(plain, "./Program.cs", dir_.path());
    ASSERT_TRUE(own_root.ok());
    EXPECT_EQ(described(*own_root), std::vector<std::string>{program});
}

TEST(NamesFileFromWorkingFolder, AbsoluteOrDotted) {
    for (const char* q : {"/a/B.cs", "./B.cs", "../B.cs", ".\\B.cs", "..\\a\\B.cs", "\\a\\B.cs"}) {
        EXPECT_TRUE(names_file_from_working_folder(q)) << q;
    }
    for (const char* q : {"B.cs", "a/B.cs", ".B.cs", "..B.cs", ".", "..", ""}) {
        EXPECT_FALSE(names_file_from_working_folder(q)) << q;
    }
}

TEST_F(LookupByFile, ClassesDocumentAloneMatchesNothing) {
    testing::TempDir only_classes("lookup-file");
    only_classes.write("classes.yaml", "projects:\n- name: A\n  path: a.csproj\n  namespaces:\n    N:\n      class: [T]\n");
    ArtifactSet artifacts(only_classes.path());
    auto r = lookup_by_file(artifacts, "T.cs", only_classes.path());
    ASSERT_TRUE(r.ok()) << r.error().joined();
    EXPECT_THAT(r->matches, IsEmpty());
}

TEST_F(LookupByFile, ArtifactErrors) {
    // A damaged classes document fails the query even though the metrics document is sound.
    dir_.write("classes.yaml", "projects: [\n");
    ArtifactSet damaged_set(dir_.path());
    auto damaged = lookup_by_file(damaged_set, "Customer.cs", dir_.path());
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().message(), "parsing " + (dir_.path() / "classes.yaml").string());

    testing::TempDir empty("lookup-file");
    ArtifactSet none_set(empty.path() / "gen");
    auto none = lookup_by_file(none_set, "Customer.cs", empty.path());
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().joined(),
              "atlas dir " + (empty.path() / "gen").string() + " contains neither metrics.yaml nor classes.yaml");
}

}  // namespace
}  // namespace ombrix::lookup

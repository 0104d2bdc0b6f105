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
        auto r = lookup_by_file(dir_.path(), q);
        EXPECT_TRUE(r.ok()) << r.error().joined();
        return r.ok() ? std::move(*r) : FileQueryResult{};
    }
    testing::TempDir dir_{"lookup-file"};
};

TEST_F(LookupByFile, PathsEndingWithTheQueryMatch) {
    const std::string customer = "Domain src/Domain/Domain.csproj src\\Domain/Customer.cs: [Shop.Domain.A.B L10-20] "
                                 "[Shop.Domain.A.B L9-12] [Shop.Domain.Customer L3-9] [Shop.Domain.Customer L40-50]";
    const std::string big = "Domain src/Domain/Domain.csproj src\\Domain/BigCustomer.cs: [Shop.Domain.BigCustomer L1-5]";
    const std::string twin = "Twin twin/Twin.csproj src/Domain/Customer.cs: [T L1-2]";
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
        {"Empty.cs", {"Domain src/Domain/Domain.csproj src\\Domain/Empty.cs:"}},
        {"Program.cs", {"Domain src/Domain/Domain.csproj Program.cs: [Program L1-3]"}},
        {"", {"Domain src/Domain/Domain.csproj Program.cs: [Program L1-3]", customer, big,
              "Domain src/Domain/Domain.csproj src\\Domain/Empty.cs:", twin}},
    };
    for (const auto& c : cases) {
        const FileQueryResult r = query(c.query);
        EXPECT_EQ(r.query, stdfs::path(c.query));
        EXPECT_EQ(described(r), c.expected) << c.query;
    }
}

TEST_F(LookupByFile, ClassesDocumentAloneMatchesNothing) {
    testing::TempDir only_classes("lookup-file");
    only_classes.write("classes.yaml", "projects:\n- name: A\n  path: a.csproj\n  namespaces:\n    N:\n      class: [T]\n");
    auto r = lookup_by_file(only_classes.path(), "T.cs");
    ASSERT_TRUE(r.ok()) << r.error().joined();
    EXPECT_THAT(r->matches, IsEmpty());
}

TEST_F(LookupByFile, ArtifactErrors) {
    // A damaged classes document fails the query even though the metrics document is sound.
    dir_.write("classes.yaml", "projects: [\n");
    auto damaged = lookup_by_file(dir_.path(), "Customer.cs");
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().message(), "parsing " + (dir_.path() / "classes.yaml").string());

    testing::TempDir empty("lookup-file");
    auto none = lookup_by_file(empty.path() / "gen", "Customer.cs");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().joined(),
              "atlas dir " + (empty.path() / "gen").string() + " contains neither metrics.yaml nor classes.yaml");
}

}  // namespace
}  // namespace ombrix::lookup

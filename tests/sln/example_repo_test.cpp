// The readers on the sample repository, as written on Windows (backslash paths, a BOM, CRLF).

#include <filesystem>

#include <gtest/gtest.h>

#include "sln/csproj.hpp"
#include "core/paths.hpp"
#include "model/path_identity.hpp"
#include "sln/solution.hpp"

namespace ombrix::sln {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// Resolves the sample folder once through weakly_canonical, so the expected paths built from it
// compare equal to the absolute paths the readers return; OMBRIX_EXAMPLES must name the folder
// that holds the shop sample.
const stdfs::path& shop_root() {
    static const stdfs::path root = stdfs::weakly_canonical(stdfs::path(OMBRIX_EXAMPLES) / "shop");
    return root;
}

// Names come back in the order the solution lists them, and each path must be an existing regular
// file, so every backslash entry has to become a path that exists on this system.
TEST(ExampleShop, SolutionListsTheCSharpProjects) {
    auto entries = read_solution(shop_root() / "Shop.sln");
    ASSERT_TRUE(entries.ok()) << entries.error().joined();
    Strings names;
    for (const SolutionProject& entry : *entries) {
        names.push_back(entry.name);
        EXPECT_TRUE(stdfs::is_regular_file(entry.path)) << entry.path;
    }
    EXPECT_EQ(names, (Strings{"Shop.Domain", "Shop.Data", "Shop.Api", "Shop.Contracts", "Shop.Legacy",
                              "Shop.Domain.Tests"}));
}

TEST(ExampleShop, ProjectFiles) {
    auto api = read_csproj(shop_root() / "src/Shop.Api/Shop.Api.csproj");
    ASSERT_TRUE(api.ok());
    // The expected name differs from the file stem Shop.Api, so the reader does not take the name
    // from the file name.
    EXPECT_EQ(api->name, "Contoso.Shop.Api");
    EXPECT_TRUE(api->sdk_style);
    EXPECT_EQ(api->target_frameworks, Strings{"net8.0"});
    EXPECT_EQ(api->project_refs, (std::vector<stdfs::path>{shop_root() / "src/Shop.Domain/Shop.Domain.csproj",
                                                           shop_root() / "src/Shop.Data/Shop.Data.csproj"}));
    ASSERT_EQ(api->package_refs.size(), 1u);
    // The single package reference carries no version of its own in this project file.
    EXPECT_EQ(api->package_refs[0].version, std::nullopt);

    auto domain = read_csproj(shop_root() / "src/Shop.Domain/Shop.Domain.csproj");
    ASSERT_TRUE(domain.ok());
    EXPECT_EQ(domain->target_frameworks, (Strings{"netstandard2.0", "net8.0"}));

    auto tests = read_csproj(shop_root() / "tests/Shop.Domain.Tests/Shop.Domain.Tests.csproj");
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->project_refs.size(), 1u);
    // The test project's reference resolves to the same path that was read for Shop.Domain, and
    // its path_key equals that project's id, so references can be matched to projects by key.
    EXPECT_EQ(tests->project_refs[0], domain->path);
    EXPECT_EQ(model::path_key(tests->project_refs[0]), domain->id);

    auto legacy = read_csproj(shop_root() / "legacy/Shop.Legacy/Shop.Legacy.csproj");
    ASSERT_TRUE(legacy.ok());
    EXPECT_FALSE(legacy->sdk_style);
    EXPECT_TRUE(legacy->target_frameworks.empty());
    // Reference includes are kept verbatim, including a full strong name with its commas and
    // spaces.
    EXPECT_EQ(legacy->assembly_refs,
              (Strings{"System", "System.Core", "System.Runtime.Serialization", "System.ServiceModel", "Shop.Contracts",
                       "Newtonsoft.Json, Version=13.0.0.0, Culture=neutral, PublicKeyToken=30ad4fe6b2a6aeed, "
                       "processorArchitecture=MSIL"}));
    EXPECT_EQ(legacy->package_refs,
              (std::vector<model::PackageReference>{{"System.Runtime.CompilerServices.Unsafe", "6.0.0", std::nullopt}}));
}

TEST(ExampleShop, CentralPackageVersions) {
    // A search that starts from a project file deep in src finds the props file at the sample's
    // root; the result is ok, holds a value, and eight package versions are read from it.
    auto found = find_packages_props(shop_root() / "src/Shop.Data/Shop.Data.csproj");
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->path, shop_root() / "Directory.Packages.props");
    EXPECT_EQ((*found)->versions.at("Microsoft.EntityFrameworkCore.SqlServer"), "8.0.1");
    EXPECT_EQ((*found)->versions.size(), 8u);
}

}  // namespace
}  // namespace ombrix::sln

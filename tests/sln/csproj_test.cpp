/*
 * Tests how a single .csproj file is read into a model::Project, and the helpers behind that. Most
 * cases write text into a temporary folder through TempDir and read it back with read_csproj. They
 * check which root attributes, properties and items are picked up, how names and paths are
 * normalised, and how read and XML failures become error chains. The lower-level pieces are then
 * checked alone: attr_value matching, handle_itemgroup_element routing, read_packages_props
 * parsing, and find_packages_props searching upwards for the central package file.
 */
#include "sln/csproj.hpp"
#include "sln/detail.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/paths.hpp"
#include "model/path_identity.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::sln {
namespace {

namespace stdfs = std::filesystem;
using Strings = std::vector<std::string>;

// Reads `text` saved as `name` in a fresh folder; the test fails when reading fails.
model::Project read_text(const testing::TempDir& dir, std::string_view text, const char* name = "App.csproj") {
    // The name may contain folders, as in src/App/App.csproj; they are created below the temporary
    // root, and that path is what gets read.
    auto project = read_csproj(dir.write(name, text));
    EXPECT_TRUE(project.ok()) << (project.ok() ? "" : project.error().joined());
    // On failure an empty Project is returned, so the calling test keeps running and reports its
    // own mismatch as well.
    return project.ok() ? *project : model::Project{};
}

// Only the root element's Sdk attribute counts. A lower-case project with a lower-case sdk gives
// false, while PROJECT with Sdk gives true. An empty Sdk value still counts. An Sdk child element,
// a namespace-only root, or a Project element below another root does not.
TEST(ReadCsproj, SdkStyleFromTheRootElement) {
    testing::TempDir dir("sdk-style");
    struct Case {
        const char* text;
        bool sdk_style;
    };
    const Case cases[] = {
        {R"(<Project Sdk="Microsoft.NET.Sdk"></Project>)", true},
        {R"(<?xml version="1.0"?><!-- c --><Project Sdk="Microsoft.NET.Sdk.Web"/>)", true},
        {R"(<project sdk="Microsoft.NET.Sdk"></project>)", false},
        {R"(<PROJECT Sdk="Microsoft.NET.Sdk"></PROJECT>)", true},
        {R"(<Project><Sdk Name="Microsoft.NET.Sdk"/></Project>)", false},
        {R"(<Project Sdk=""></Project>)", true},
        {R"(<Project ToolsVersion="15.0" xmlns="http://schemas.microsoft.com/developer/msbuild/2003"></Project>)", false},
        {R"(<Root><Project Sdk="x"/></Root>)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(read_text(dir, c.text).sdk_style, c.sdk_style) << c.text;
}

// The web SDK adds its shared framework even when the value has spaces, another case, a /version
// suffix or sits in a semicolon list. A longer SDK name sharing the prefix adds nothing.
// FrameworkReference items are taken, in file order, only inside an ItemGroup.
TEST(ReadCsproj, SharedFrameworksFromTheWebSdkAndFrameworkReferences) {
    testing::TempDir dir("frameworks");
    struct Case {
        const char* text;
        Strings frameworks;
    };
    const Case cases[] = {
        {R"(<Project Sdk="Microsoft.NET.Sdk"></Project>)", {}},
        {R"(<Project Sdk="Microsoft.NET.Sdk.Web"></Project>)", {"Microsoft.AspNetCore.App"}},
        {R"(<Project Sdk=" microsoft.net.sdk.web/8.0.100 "></Project>)", {"Microsoft.AspNetCore.App"}},
        {R"(<Project Sdk="Microsoft.NET.Sdk;Microsoft.NET.Sdk.Web"></Project>)", {"Microsoft.AspNetCore.App"}},
        {R"(<Project Sdk="Microsoft.NET.Sdk.WebAssembly"></Project>)", {}},
        {R"(<Project Sdk="Microsoft.NET.Sdk"><ItemGroup><FrameworkReference Include="Microsoft.AspNetCore.App" />
           <FrameworkReference Include="Microsoft.WindowsDesktop.App" /></ItemGroup></Project>)",
         {"Microsoft.AspNetCore.App", "Microsoft.WindowsDesktop.App"}},
        {R"(<Project><FrameworkReference Include="NotInAnItemGroup" /></Project>)", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_text(dir, c.text).framework_refs, c.frameworks) << c.text;
}

// TargetFramework and TargetFrameworks values are appended in file order. The plural is split at
// semicolons, trimmed and stripped of empty pieces, so net8.0 followed by net8.0;net9.0 gives
// three entries including the repeat. For AssemblyName the last non-blank value wins, whatever its
// Condition. Comments are dropped and entities decoded, element names match without case, and
// CDATA content or a bare ampersand leaves the value unused.
TEST(ReadCsproj, PropertiesUnderAPropertyGroup) {
    testing::TempDir dir("properties");
    struct Case {
        const char* text;
        const char* name;
        Strings frameworks;
    };
    const Case cases[] = {
        {"<Project><PropertyGroup><TargetFrameworks> net6.0 ; ;net8.0; </TargetFrameworks></PropertyGroup></Project>",
         "App", {"net6.0", "net8.0"}},
        {"<Project><PropertyGroup><TargetFramework>net8.0</TargetFramework></PropertyGroup>"
         "<PropertyGroup><TargetFrameworks>net8.0;net9.0</TargetFrameworks></PropertyGroup></Project>",
         "App", {"net8.0", "net8.0", "net9.0"}},
        {"<Project><PropertyGroup><AssemblyName>First</AssemblyName></PropertyGroup>"
         "<PropertyGroup Condition=\"'$(X)'=='1'\"><AssemblyName>Second</AssemblyName><AssemblyName></AssemblyName>"
         "<AssemblyName> </AssemblyName></PropertyGroup></Project>",
         "Second", {}},
        {"<Project><PropertyGroup><AssemblyName>My<!-- c --> App</AssemblyName></PropertyGroup></Project>", "MyApp", {}},
        {"<Project><PropertyGroup><AssemblyName>A &amp; B</AssemblyName></PropertyGroup></Project>", "A & B", {}},
        {"<Project><PropertyGroup><AssemblyName>A & B</AssemblyName></PropertyGroup></Project>", "App", {}},
        {"<Project><PropertyGroup><TargetFramework><![CDATA[net8.0]]></TargetFramework></PropertyGroup></Project>",
         "App", {}},
        {"<Project><PropertyGroup><assemblyname>lower</assemblyname><targetframework>net48</targetframework>"
         "</PropertyGroup></Project>",
         "lower", {"net48"}},
        // Only the direct parent counts; a group inside a target counts like any other.
        {"<Project><PropertyGroup><Inner><AssemblyName>Deep</AssemblyName></Inner></PropertyGroup>"
         "<Target Name=\"T\"><PropertyGroup><TargetFramework>net7.0</TargetFramework></PropertyGroup></Target></Project>",
         "App", {"net7.0"}},
        {"<Project><AssemblyName>Outside</AssemblyName></Project>", "App", {}},
    };
    for (const auto& c : cases) {
        const model::Project p = read_text(dir, c.text);
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.target_frameworks, c.frameworks) << c.text;
    }
}

// Without an AssemblyName the name is the file name minus its extension. In std::filesystem a file
// named only .csproj has no extension, so the whole name is kept.
TEST(ReadCsproj, NameFallsBackToTheFileStem) {
    testing::TempDir dir("stem");
    EXPECT_EQ(read_text(dir, "<Project/>", "Shop.Core.Tests.csproj").name, "Shop.Core.Tests");
    EXPECT_EQ(read_text(dir, "<Project/>", ".csproj").name, ".csproj");
}

// Items count only as direct children of an ItemGroup, whatever its Condition. Items that carry
// only Update or Remove are skipped, and a second Include is ignored in favour of the first. For
// PackageReference a direct Version child overrides the attribute and is trimmed, while a Version
// nested deeper is ignored. PrivateAssets comes only from the attribute.
TEST(ReadCsproj, ItemsDirectlyUnderAnItemGroup) {
    testing::TempDir dir("items");
    const model::Project p = read_text(dir, R"(<Project Sdk="Microsoft.NET.Sdk">
  <ItemGroup Condition="'$(TargetFramework)' == 'net48'">
    <Reference Include="System.Web, Version=4.0.0.0, Culture=neutral" />
    <Reference Include="Shop.Domain">
      <HintPath>..\lib\Shop.Domain.dll</HintPath>
    </Reference>
    <Reference Update="Ignored" />
  </ItemGroup>
  <ItemGroup>
    <PackageReference Include="Newtonsoft.Json" Version="13.0.3" PrivateAssets="all" />
    <PackageReference Include="Serilog" />
    <PackageReference Update="Serilog" Version="3.0.0" />
    <PackageReference Remove="Other" />
    <packagereference include="lower" version="1.0" />
    <PackageReference include="First" Include="Second" />
    <PackageReference Include="A&amp;B" Version=" 1.0 " />
    <PackageReference Include="Polly"><Version>8.2.0</Version><PrivateAssets>all</PrivateAssets></PackageReference>
    <PackageReference Include="Both" Version="1.0"><Version>
      2.0
    </Version></PackageReference>
    <PackageReference Include="Nested"><Meta><Version>9.9</Version></Meta></PackageReference>
    <Wrapper><PackageReference Include="Deep" Version="1.0" /></Wrapper>
    <ProjectReference Include="..\Lib\Lib.csproj" />
    <ProjectReference Include="../Lib/Lib.csproj" />
    <ProjectReference Include="..\..\Outside\Outside.csproj" />
    <ProjectReference Include="Sub\.\Sub.csproj" />
  </ItemGroup>
  <PackageReference Include="NotInItemGroup" />
  <Version>1.0</Version>
</Project>)", "src/App/App.csproj");

    // Reference keeps its whole Include text, version and culture parts included, and the
    // Update-only item adds nothing.
    EXPECT_EQ(p.assembly_refs, (Strings{"System.Web, Version=4.0.0.0, Culture=neutral", "Shop.Domain"}));
    const std::vector<model::PackageReference> packages = {
        {"Newtonsoft.Json", "13.0.3", "all"},
        {"Serilog", std::nullopt, std::nullopt},
        {"lower", "1.0", std::nullopt},
        {"First", std::nullopt, std::nullopt},
        {"A&amp;B", " 1.0 ", std::nullopt},
        {"Polly", "8.2.0", std::nullopt},
        {"Both", "2.0", std::nullopt},
        {"Nested", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(p.package_refs, packages);
    const stdfs::path root = dir.path();
    // Project refs resolve against the project's folder with either separator and are cleaned, so
    // . and .. parts drop out; duplicates are kept. A path climbing above the project's folder is
    // resolved like any other, not rejected.
    EXPECT_EQ(p.project_refs, (std::vector<stdfs::path>{root / "src/Lib/Lib.csproj", root / "src/Lib/Lib.csproj",
                                                         root / "Outside/Outside.csproj",
                                                         root / "src/App/Sub/Sub.csproj"}));
}

// read_csproj normalises the path it is given, so the . and .. parts drop out, and the id is the
// path_key of that normalised path.
TEST(ReadCsproj, IdAndPathComeFromTheNormalisedPath) {
    testing::TempDir dir("identity");
    dir.write("src/App/App.csproj", "<Project/>");
    const stdfs::path roundabout = dir.path() / "src/Other/../App/./App.csproj";
    stdfs::create_directories(dir.path() / "src/Other");
    auto p = read_csproj(roundabout);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->path, dir.path() / "src/App/App.csproj");
    EXPECT_EQ(p->id, model::path_key(p->path));
    // read_csproj does not fill in usings or source files.
    EXPECT_TRUE(p->usings.empty());
    EXPECT_TRUE(p->source_files.empty());
}

// A missing file, undecodable bytes and a folder all fail with a chain whose first entry names the
// path being read. Malformed XML instead fails with a single entry beginning with xml error:, with
// no reading entry above it.
TEST(ReadCsproj, Failures) {
    testing::TempDir dir("csproj-fail");
    // Ten bytes given with an explicit length, so the NUL bytes are kept where a C string would
    // stop at the first one.
    const stdfs::path utf16 = dir.write("Utf16.csproj", std::string_view("\xFF\xFE<\0P\0/\0>\0", 10));
    for (const stdfs::path& path : {dir.path() / "Missing.csproj", utf16, dir.path()}) {
        auto result = read_csproj(path);
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error().chain().front(), "reading " + path.string());
    }
    for (const char* broken : {"<Project></Projct>", "<Project><ItemGroup></Project>", "<Project", "</Project>"}) {
        auto result = read_csproj(dir.write("Broken.csproj", broken));
        ASSERT_FALSE(result.ok()) << broken;
        EXPECT_EQ(result.error().chain().size(), 1u) << broken;
        EXPECT_EQ(result.error().message().rfind("xml error: ", 0), 0u) << result.error().message();
    }
}

// Names are compared without ASCII case, so the lower-case include comes first and wins. INCLUDES
// matches only the exact longer name; a prefix never matches.
TEST(AttrValue, FirstMatchIgnoringAsciiCase) {
    const std::vector<xml::Attribute> attrs = {{"include", "first"}, {"Include", "second"}, {"Bad", "\xFF"},
                                               {"bad", "later"}, {"Includes", "x"}};
    EXPECT_EQ(attr_value(attrs, "Include"), "first");
    EXPECT_EQ(attr_value(attrs, "INCLUDES"), "x");
    // A value that is not UTF-8 makes the attribute absent; later ones are not tried.
    EXPECT_EQ(attr_value(attrs, "Bad"), std::nullopt);
    EXPECT_EQ(attr_value(attrs, "Version"), std::nullopt);
}

// The parent name must be ItemGroup, ignoring ASCII case; under any other parent, or none, nothing
// is added. Item names also match without case, unknown items such as Compile are ignored, and the
// ProjectReference Include text is stored before any path resolution.
TEST(HandleItemgroupElement, OnlyUnderAnItemGroup) {
    ItemLists lists;
    const std::vector<xml::Attribute> attrs = {{"Include", "X"}};
    handle_itemgroup_element(lists, "PropertyGroup", "Reference", attrs);
    handle_itemgroup_element(lists, "", "PackageReference", attrs);
    EXPECT_TRUE(lists.assembly_refs.empty());
    EXPECT_TRUE(lists.package_refs.empty());
    handle_itemgroup_element(lists, "itemgroup", "REFERENCE", attrs);
    handle_itemgroup_element(lists, "ItemGroup", "ProjectReference", attrs);
    handle_itemgroup_element(lists, "ItemGroup", "Compile", attrs);
    EXPECT_EQ(lists.assembly_refs, Strings{"X"});
    EXPECT_EQ(lists.project_ref_texts, Strings{"X"});
}

// Unlike csproj items, PackageVersion counts at any depth. Keys are case-sensitive, so Serilog and
// serilog both stay, and a repeated name keeps its last version. Attribute order and case do not
// matter, items lacking Include or Version are dropped, and version text is kept even when it is a
// range.
TEST(ReadPackagesProps, VersionsUnderAnyParent) {
    auto versions = read_packages_props(R"x(<?xml version="1.0"?>
<Project>
  <PropertyGroup><ManagePackageVersionsCentrally>true</ManagePackageVersionsCentrally></PropertyGroup>
  <ItemGroup>
    <PackageVersion Include="Serilog" Version="3.1.1" />
    <PackageVersion Include="serilog" Version="1.0.0" />
    <PackageVersion Include="Polly" Version="7.0.0" />
    <PackageVersion Include="Polly" Version="8.2.0" />
    <packageversion version="2.0" include="Lower"></packageversion>
    <PackageVersion Include="NoVersion" />
    <PackageVersion Version="1.0" />
    <PackageVersion Include="Raw" Version="[1.0, 2.0)" />
  </ItemGroup>
  <Deep><Deeper><PackageVersion Include="Deep" Version="4.0" /></Deeper></Deep>
</Project>)x");
    ASSERT_TRUE(versions.ok());
    const std::map<std::string, std::string> expected = {
        {"Serilog", "3.1.1"}, {"serilog", "1.0.0"}, {"Polly", "8.2.0"},
        {"Lower", "2.0"},     {"Raw", "[1.0, 2.0)"}, {"Deep", "4.0"},
    };
    EXPECT_EQ(*versions, expected);

    // Only text is given here, so the failure is the bare xml error with no file named.
    auto broken = read_packages_props("<Project><ItemGroup></Project>");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().message().rfind("xml error: ", 0), 0u);
}

// The search starts at the project's folder and climbs. A folder bearing the file's name does not
// count, so the file at the root is the one found.
TEST(FindPackagesProps, NearestFileAbove) {
    testing::TempDir dir("props");
    dir.write("Directory.Packages.props", R"(<Project><ItemGroup><PackageVersion Include="Top" Version="1.0"/></ItemGroup></Project>)");
    const stdfs::path project = dir.write("src/App/App.csproj", "<Project/>");
    // A folder with the file's name is passed over.
    stdfs::create_directories(dir.path() / "src/App/Directory.Packages.props");

    auto found = find_packages_props(project);
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->path, dir.path() / "Directory.Packages.props");
    EXPECT_EQ((*found)->versions, (std::map<std::string, std::string>{{"Top", "1.0"}}));

    // A folder as the start is searched itself; the nearest file wins even without versions.
    dir.write("src/Directory.Packages.props", "<Project/>");
    auto nearer = find_packages_props(dir.path() / "src/App");
    ASSERT_TRUE(nearer.ok());
    ASSERT_TRUE(nearer->has_value());
    EXPECT_EQ((*nearer)->path, dir.path() / "src/Directory.Packages.props");
    // The nearer file is returned even though it is empty; the search does not go on to the one
    // above.
    EXPECT_TRUE((*nearer)->versions.empty());
}

TEST(FindPackagesProps, NoneFoundAndFailures) {
    testing::TempDir dir("props-fail");
    // Relative start: the search stops at the current folder instead of climbing to the root.
    const stdfs::path old_cwd = stdfs::current_path();
    stdfs::current_path(dir.path());
    dir.write("src/App/App.csproj", "<Project/>");
    // The path is resolved against the temporary folder, which is now the working folder. The
    // search stops there, so a file higher up on the real disk cannot be found.
    auto none = find_packages_props("src/App/App.csproj");
    // The working folder is restored before any ASSERT can return early, so later tests start in
    // the original folder.
    stdfs::current_path(old_cwd);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());

    // These bytes are not valid UTF-8, so the read fails: a reading entry naming the file sits
    // above the decoder's message.
    const stdfs::path unreadable = dir.write("bad/Directory.Packages.props", "\xFF\xFE<\0");
    auto failed = find_packages_props(dir.path() / "bad");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().chain(), (Strings{"reading " + unreadable.string(), "stream did not contain valid UTF-8"}));

    // Broken XML names the file it is in.
    const stdfs::path broken_props = dir.write("broken/Directory.Packages.props", "<Project><ItemGroup></Project>");
    auto broken = find_packages_props(dir.path() / "broken");
    ASSERT_FALSE(broken.ok());
    // Parse failures get a parsing entry naming the file, and under it the xml error from
    // read_packages_props.
    ASSERT_EQ(broken.error().chain().size(), 2u);
    EXPECT_EQ(broken.error().chain()[0], "parsing " + broken_props.string());
    EXPECT_EQ(broken.error().chain()[1].rfind("xml error: ", 0), 0u);
}

}  // namespace
}  // namespace ombrix::sln

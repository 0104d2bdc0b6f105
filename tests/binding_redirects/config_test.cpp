/*
 * Checks the binding-redirect reader against tables of XML text, version strings and version
 * ranges, then against real files, folders, links and a named pipe under a temporary folder. block
 * and config wrap XML fragments in the usual configuration, runtime and assemblyBinding elements.
 * parse_brief runs parse_config_file on a fixed path and flattens each record through brief, so
 * each case compares one string per redirect. The later tests build a project graph from paths
 * only and check which config files collect_binding_redirects reads, in what order, and how their
 * paths are made relative to a root. load_config_file is checked for the exact error texts of the
 * file layer.
 */
#include "binding_redirects/config.hpp"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/project.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::binding_redirects {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One redirect as name, token ("-" for none), old and new version, for compact expectations.
std::string brief(const BindingRedirect& r) {
    // Fields are joined with single spaces, so blanks kept inside a value show up as extra spaces:
    // a token written " x " gives two spaces before x and one after it.
    return r.assembly_name + " " + r.public_key_token.value_or("-") + " " + r.old_version + " " + r.new_version;
}

std::vector<std::string> parse_brief(const std::string& xml) {
    // Every record must carry this path back as config_path, which the loop below checks.
    auto records = parse_config_file(xml, "app.config");
    // gtest evaluates the streamed message only when the check fails, so error() is reached only
    // on a failed result. A failed parse returns an empty list, which also fails the comparison
    // unless the case expected nothing.
    EXPECT_TRUE(records.ok()) << records.error().joined();
    std::vector<std::string> out;
    if (records) {
        for (const auto& r : *records) {
            EXPECT_EQ(r.config_path, stdfs::path("app.config"));
            out.push_back(brief(r));
        }
    }
    return out;
}

// Wraps fragments in one dependentAssembly element; several calls can be joined to make several
// blocks.
std::string block(const std::string& inner) { return "<dependentAssembly>" + inner + "</dependentAssembly>"; }
std::string config(const std::string& inner) {
    // The namespace is written as real config files carry it; the prefix case below shows that
    // asm: prefixes inside this wrapper are also accepted.
    return "<?xml version=\"1.0\"?><configuration><runtime><assemblyBinding xmlns=\"urn:schemas-microsoft-com:asm.v1\">" +
           inner + "</assemblyBinding></runtime></configuration>";
}

// Element names match in any case and with their prefix dropped, but attribute keys keep their
// prefix, so x:name is not name. A key repeated exactly keeps its first value, while the same key
// in another case takes the later value, as in name="Lower" Name="Upper" giving Upper. Values are
// kept raw, with entities and blanks unchanged.
TEST(ParseConfigFile, ReadsTheXmlLeniently) {
    struct Case {
        const char* what;
        std::string xml;
        std::vector<std::string> expected;
    };
    // A redirect takes the identity of its own block wherever that identity sits in the block;
    // outside any block it takes the last identity met before it. A block without a name yields
    // nothing.
    const std::vector<Case> cases = {
        {"plain block",
         config(block(R"(<assemblyIdentity name="Foo" publicKeyToken="abc" culture="neutral"/>)"
                      R"(<bindingRedirect oldVersion="0.0.0.0-2.0.0.0" newVersion="2.0.0.0"/>)")),
         {"Foo abc 0.0.0.0-2.0.0.0 2.0.0.0"}},
        {"prefixes and key case",
         config(R"(<asm:dependentAssembly><asm:assemblyIdentity NAME="Foo" publickeytoken="abc"/>)"
                R"(<asm:bindingRedirect OLDVERSION="1.0" NewVersion="2.0"/></asm:dependentAssembly>)"),
         {"Foo abc 1.0 2.0"}},
        {"element names in any case",
         config(R"(<DEPENDENTASSEMBLY><AssemblyIdentity name="Foo"/><BINDINGREDIRECT oldVersion="1" newVersion="2"/></DEPENDENTASSEMBLY>)"),
         {"Foo - 1 2"}},
        {"a prefixed key is another key",
         config(block(R"(<assemblyIdentity x:name="Foo"/><bindingRedirect oldVersion="1" newVersion="2"/>)")),
         {}},
        {"exact repeat of a key: the first stays",
         config(block(R"(<assemblyIdentity name="First" name="Second"/><bindingRedirect oldVersion="1" newVersion="2"/>)")),
         {"First - 1 2"}},
        {"same key in another case: the later wins",
         config(block(R"(<assemblyIdentity name="Lower" Name="Upper"/><bindingRedirect oldVersion="1" newVersion="2" NEWVERSION="3"/>)")),
         {"Upper - 1 3"}},
        {"bad attributes are skipped, the rest still read",
         config(block(R"(<assemblyIdentity broken name="Foo" other=unquoted publicKeyToken="abc"/>)"
                      R"(<bindingRedirect oldVersion="1" = newVersion="2"/>)")),
         {"Foo abc 1 2"}},
        {"entities and blanks kept as written",
         config(block(R"(<assemblyIdentity name="A&amp;B" publicKeyToken=" x "/><bindingRedirect oldVersion=" 1.0 - 2.0 " newVersion="&#50;.0"/>)")),
         {"A&amp;B  x   1.0 - 2.0  &#50;.0"}},
        {"identity after the redirect in its block",
         config(block(R"(<bindingRedirect oldVersion="1" newVersion="2"/><assemblyIdentity name="Foo"/>)")),
         {"Foo - 1 2"}},
        {"a block without identity gives nothing, not the previous block's name",
         config(block(R"(<assemblyIdentity name="Foo" publicKeyToken="abc"/><bindingRedirect oldVersion="1" newVersion="2"/>)") +
                block(R"(<bindingRedirect oldVersion="3" newVersion="4"/>)")),
         {"Foo abc 1 2"}},
        {"identity reset: the token of an earlier identity does not carry over",
         config(block(R"(<assemblyIdentity name="Foo" publicKeyToken="abc"/><bindingRedirect oldVersion="1" newVersion="2"/>)") +
                block(R"(<assemblyIdentity name="Bar"/><bindingRedirect oldVersion="1" newVersion="2"/>)")),
         {"Foo abc 1 2", "Bar - 1 2"}},
        {"an identity without a name gives nothing",
         config(block(R"(<assemblyIdentity publicKeyToken="abc"/><bindingRedirect oldVersion="1" newVersion="2"/>)")),
         {}},
        {"a redirect needs both versions",
         config(block(R"(<assemblyIdentity name="Foo"/><bindingRedirect newVersion="2"/><bindingRedirect oldVersion="1"/>)")),
         {}},
        {"several redirects of one block, in document order",
         config(block(R"(<bindingRedirect oldVersion="1" newVersion="2"/><assemblyIdentity name="Foo"/><bindingRedirect oldVersion="3" newVersion="4"/>)")),
         {"Foo - 1 2", "Foo - 3 4"}},
        {"outside any block: the last identity met before it",
         R"(<configuration><bindingRedirect oldVersion="0" newVersion="1"/><assemblyIdentity name="Foo"/>)"
         R"(<bindingRedirect oldVersion="1" newVersion="2"/>)" +
             block(R"(<assemblyIdentity name="Bar"/>)") + R"(<bindingRedirect oldVersion="3" newVersion="4"/></configuration>)",
         {"Foo - 1 2", "Bar - 3 4"}},
        {"an empty-element block holds nothing",
         config(R"(<assemblyIdentity name="Foo"/><dependentAssembly/><bindingRedirect oldVersion="1" newVersion="2"/>)"),
         {"Foo - 1 2"}},
        {"a block left open at the end of the text still ends",
         R"(<configuration><dependentAssembly><bindingRedirect oldVersion="1" newVersion="2"/><assemblyIdentity name="Foo"/>)",
         {"Foo - 1 2"}},
        {"comments, CDATA, processing instructions and other elements are passed over",
         config("<!-- <bindingRedirect oldVersion=\"9\" newVersion=\"9\"/> -- -->" +
                block(R"(<?pi x?><assemblyIdentity name="Foo"/><![CDATA[<bindingRedirect oldVersion="8" newVersion="8"/>]]>)"
                      R"(<codeBase version="1" href="x"/><bindingRedirect oldVersion="1" newVersion="2"/>)")),
         {"Foo - 1 2"}},
        {"a byte-order mark is skipped",
         "\xEF\xBB\xBF" + config(block(R"(<assemblyIdentity name="Foo"/><bindingRedirect oldVersion="1" newVersion="2"/>)")),
         {"Foo - 1 2"}},
        {"end tag with trailing blanks",
         R"(<configuration><dependentAssembly ><assemblyIdentity name="Foo"/><bindingRedirect oldVersion="1" newVersion="2"/></dependentAssembly  ></configuration >)",
         {"Foo - 1 2"}},
    };
    // SCOPED_TRACE names the case in any failure message, since all cases share one test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_brief(c.xml), c.expected);
    }
}

// A single stray end tag after a valid block drops every record of the file; the message names the
// path as given and the offending tag.
TEST(ParseConfigFile, AnXmlErrorDropsTheWholeFile) {
    const std::string xml = config(block(R"(<assemblyIdentity name="Foo"/><bindingRedirect oldVersion="1" newVersion="2"/>)")) +
                            "</extra>";
    auto records = parse_config_file(xml, "/repo/app.config");
    ASSERT_FALSE(records.ok());
    EXPECT_THAT(records.error().joined(), ::testing::StartsWith("xml error in /repo/app.config: end tag `</extra>`"));

    // Mismatched nesting fails the same way, and a relative path is reported exactly as passed in.
    auto mismatched = parse_config_file("<configuration><runtime></configuration>", "web.config");
    ASSERT_FALSE(mismatched.ok());
    EXPECT_THAT(mismatched.error().joined(), ::testing::StartsWith("xml error in web.config: "));
}

// Up to four dot-separated decimal parts are read and missing parts become 0, so "+1.2" is
// 1.2.0.0. Blanks, Unicode spaces included, are trimmed, one leading plus and leading zeros are
// allowed, and each part must fit in 32 bits, so 4294967296 fails. Text after a fourth part is
// ignored, but an empty or non-digit part before that fails.
TEST(ParseVersion4, Table) {
    struct Case {
        const char* text;
        std::optional<Version4> expected;
    };
    using V = Version4;
    const std::vector<Case> cases = {
        {"1.2.3.4", V{1, 2, 3, 4}},
        {"  1.2.3.4\t", V{1, 2, 3, 4}},
        {"\u00a01.2.3.4\u2003", V{1, 2, 3, 4}},
        {"+1.2", V{1, 2, 0, 0}},
        {"7", V{7, 0, 0, 0}},
        {"01.002", V{1, 2, 0, 0}},
        {"1.2.3.4.5", V{1, 2, 3, 4}},
        {"1.2.3.4.x", V{1, 2, 3, 4}},
        {"1.2.3.4.", V{1, 2, 3, 4}},
        {"65535.65535.65535.65535", V{65535, 65535, 65535, 65535}},
        {"4294967295", V{4294967295u, 0, 0, 0}},
        {"00000000000000000000004294967295", V{4294967295u, 0, 0, 0}},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {".1", std::nullopt},
        {"-1.0", std::nullopt},
        {"1.0-beta", std::nullopt},
        {"v1.0", std::nullopt},
        {"1. 2", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"1.+", std::nullopt},
        {"\xd9\xa1", std::nullopt},  // ARABIC-INDIC DIGIT ONE is not an ASCII digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_version4(c.text), c.expected);
    }
}

TEST(SplitVersionRange, Table) {
    struct Case {
        const char* text;
        const char* low;
        const char* high;
    };
    const std::vector<Case> cases = {
        {"1.0.0.0 - 2.0.0.0", "1.0.0.0", "2.0.0.0"},
        {"0.0.0.0-13.0.0.0", "0.0.0.0", "13.0.0.0"},
        {" 12.0.0.0 ", "12.0.0.0", "12.0.0.0"},
        {"1-2-3", "1", "2-3"},
        {"-2.0", "", "2.0"},
        {"1.0-", "1.0", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VersionRange r = split_version_range(c.text);
        EXPECT_EQ(r.low, c.low);
        EXPECT_EQ(r.high, c.high);
    }
    // The high half of "1-2-3" keeps its later dash, so it is no valid version.
    EXPECT_FALSE(parse_version4(split_version_range("1-2-3").high));
}

// Names are matched in any case: app.config, web.config, or any name ending in .exe.config, even
// the bare ".exe.config". Build variants, backups and deploy copies do not match. Only entries
// directly in the folder count, returned in byte order, which puts "." and capitals first and
// Cyrillic last.
TEST(FindConfigFiles, TakesTheConfigNamesOnly) {
    TempDir dir("configs");
    for (const char* name : {"App.Config", "MyService.EXE.CONFIG", "web.config", ".exe.config", "app.config.bak",
                             "web.Release.config", "web.Debug.config", "tool.exe.config.deploy", "App.csproj",
                             "ДОМ.exe.config"}) {
        dir.write(name, "<configuration/>");
    }
    dir.write("sub/app.config", "<configuration/>");
    // A directory with a matching name is not a config file and is left out.
    stdfs::create_directory(dir.path() / "app.config");
    stdfs::create_directory(dir.path() / "folder.exe.config");
    // A link to a regular file is kept under the link's own name.
    stdfs::create_symlink(dir.path() / "web.config", dir.path() / "linked.exe.config");
    // A link to nothing is left out.
    stdfs::create_symlink(dir.path() / "missing", dir.path() / "broken.exe.config");
    // Not valid UTF-8: passed over.
    dir.write("bad\xff.exe.config", "<configuration/>");

    std::vector<std::string> names;
    // Each result is a full path inside the searched folder, never in sub.
    for (const auto& p : find_config_files(dir.path())) {
        EXPECT_EQ(p.parent_path(), dir.path());
        names.push_back(p.filename().string());
    }
    EXPECT_THAT(names, ElementsAre(".exe.config", "App.Config", "MyService.EXE.CONFIG", "linked.exe.config",
                                   "web.config", "ДОМ.exe.config"));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_THAT(find_config_files(dir.path() / "missing"), IsEmpty());
}

// Project records for the projects at `paths`; only their paths matter here.
graph::ProjectGraph graph_of(const std::vector<stdfs::path>& paths) {
    std::vector<model::Project> projects;
    // Ids start at 1 and follow the order of paths.
    uint64_t id = 1;
    for (const auto& p : paths) {
        model::Project project;
        project.id = id++;
        project.name = p.stem().string();
        project.path = p;
        projects.push_back(std::move(project));
    }
    return graph::build_project_graph(std::move(projects), false);
}

std::string redirect_config(const std::string& name, const std::string& version) {
    return config(block("<assemblyIdentity name=\"" + name + "\"/><bindingRedirect oldVersion=\"0.0.0.0-" + version +
                        "\" newVersion=\"" + version + "\"/>"));
}

// Two projects in src/App make its configs appear once. Bad (an XML error) and Utf16 (not UTF-8)
// add nothing, and the other files are still read. Paths sort by components, so src/App/... comes
// before src/App-Tests/... even though "-" sorts before "/" as a byte.
TEST(CollectBindingRedirects, FilesOnceInPathOrderRelativeToTheRoot) {
    TempDir dir("collect");
    const stdfs::path root = dir.path();
    // Two projects share src/App; src/App-Tests sorts after src/App by components although "-" < "/".
    dir.write("src/App/App.csproj", "<Project/>");
    dir.write("src/App/Other.csproj", "<Project/>");
    dir.write("src/App/web.config", redirect_config("Web", "1.0.0.0"));
    dir.write("src/App/app.config", redirect_config("A", "1.0.0.0"));
    dir.write("src/App-Tests/App-Tests.csproj", "<Project/>");
    dir.write("src/App-Tests/app.config", redirect_config("T", "2.0.0.0"));
    dir.write("src/Bad/Bad.csproj", "<Project/>");
    dir.write("src/Bad/app.config", "<configuration><runtime></configuration>");
    dir.write("src/Utf16/Utf16.csproj", "<Project/>");
    dir.write("src/Utf16/app.config", std::string("\xFF\xFE<\0c\0", 6));

    const auto graph = graph_of({root / "src/App/App.csproj", root / "src/App/Other.csproj",
                                 root / "src/App-Tests/App-Tests.csproj", root / "src/Bad/Bad.csproj",
                                 root / "src/Utf16/Utf16.csproj"});
    std::vector<std::string> seen;
    for (const BindingRedirect& r : collect_binding_redirects(graph, root)) {
        seen.push_back(r.config_path.string() + " " + r.assembly_name);
    }
    // Within one folder app.config comes before web.config.
    EXPECT_THAT(seen, ElementsAre("src/App/app.config A", "src/App/web.config Web", "src/App-Tests/app.config T"));

    // A root that is no leading part of the files (a solution file) leaves the paths in full.
    const auto full = collect_binding_redirects(graph, root / "All.sln");
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].config_path, root / "src/App/app.config");
    // The root is normalised first, so a spelling with "." and ".." still makes the paths relative.
    const auto spelled = collect_binding_redirects(graph, root / "src" / ".." / ".");
    ASSERT_EQ(spelled.size(), 3u);
    EXPECT_EQ(spelled[2].config_path, stdfs::path("src/App-Tests/app.config"));
}

// Each failure text is passed through unchanged, with no path or prefix added.
TEST(LoadConfigFile, ReadErrorsComeAsTheFileLayerGivesThem) {
    TempDir dir("load");
    const stdfs::path utf16 = dir.write("app.config", std::string("\xFF\xFE<\0c\0", 6));
    auto r = load_config_file(utf16);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().joined(), "stream did not contain valid UTF-8");

    auto missing = load_config_file(dir.path() / "none.config");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().joined(), "No such file or directory");

    const stdfs::path fifo = dir.path() / "fifo.exe.config";
    // mkfifo makes a named pipe; the loader refuses it as not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto from_fifo = load_config_file(fifo);
    ASSERT_FALSE(from_fifo.ok());
    EXPECT_EQ(from_fifo.error().joined(), "not a regular file");
}

}  // namespace
}  // namespace ombrix::binding_redirects

// `check-bindings` as a user runs it: the built binary on the sample repository, on small
// repositories of its own, and with folders of crafted assemblies.

#include <yaml.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dotnet_dll/image_builder.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_events.hpp"

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using test::build_image;
using test::ImageSpec;
using test::TestAssemblyRef;
using test::TestAssemblyRow;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const std::string kShop = std::string(OMBRIX_EXAMPLES) + "/shop";

// Prefixes the subcommand name so that each case lists only its own arguments. The result carries
// the exit status, stdout and stderr that the tests compare.
test::RunResult run_check(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"check-bindings"};
    all.insert(all.end(), args.begin(), args.end());
    return test::run_ombrix_plain(all);
}

// How many documents libyaml reads in a text, or -1 when it does not parse.
int yaml_document_count(const std::string& text) {
    yaml_parser_t parser;
    // A failed initialization returns -1, the same as a parse error, so any caller expecting a
    // positive count fails either way.
    if (!yaml_parser_initialize(&parser)) return -1;
    // The parser reads the string's bytes in place and is given the length, so no terminator is
    // needed, but text must outlive the loop.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    int documents = 0;
    bool done = false;
    while (!done) {
        yaml_event_t event;
        // On any parse error the parser is freed before returning -1, so a malformed stream never
        // yields a partial count.
        if (!yaml_parser_parse(&parser, &event)) {
            yaml_parser_delete(&parser);
            return -1;
        }
        // Each document start counts once, whether or not a --- marks it. For example, "[]\n---\n-
        // []\n- []\n" gives two starts, so 2.
        if (event.type == YAML_DOCUMENT_START_EVENT) ++documents;
        // Stream end is the last event, and stopping here avoids another parse call after it.
        if (event.type == YAML_STREAM_END_EVENT) done = true;
        // Every event is freed after it is inspected, including the final stream-end event.
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    return documents;
}

// Expected text report for the sample: escape codes for bold and colour wrap the counts and
// severities, one error comes first, then two warnings. In the inconsistent-redirect warning,
// web.config is listed before app.config, while the JSON and YAML below list the two configs the
// other way round, so each format pins its own order.
const std::string kShopText =
    "\x1b[1mFindings:\x1b[0m \x1b[31m1\x1b[39m error(s), \x1b[33m2\x1b[39m warning(s), \x1b[2m0\x1b[0m info\n"
    "\n"
    "\x1b[31mERROR  \x1b[39m inverted binding redirect: legacy/Shop.Legacy/app.config System.Memory "
    "oldVersion=0.0.0.0-4.0.1.2 newVersion=4.0.1.1\n"
    "\x1b[33mWARN   \x1b[39m inconsistent binding redirect: Newtonsoft.Json\n"
    "           src/Shop.Api/web.config: 12.0.0.0\n"
    "           legacy/Shop.Legacy/app.config: 13.0.0.0\n"
    "\x1b[33mWARN   \x1b[39m duplicate binding redirect: legacy/Shop.Legacy/app.config "
    "System.Runtime.CompilerServices.Unsafe \u2192 [6.0.0.0, 6.0.0.0]\n";

// The same three findings as one compact JSON array with a trailing line break. For the
// inconsistent redirect, versions is an array of [config, version] pairs. The duplicate keeps both
// versions even though they are equal.
const std::string kShopJson =
    R"([{"kind":"binding_redirect_inverted","config_path":"legacy/Shop.Legacy/app.config","assembly_name":"System.Memory",)"
    R"("old_version":"0.0.0.0-4.0.1.2","new_version":"4.0.1.1"},)"
    R"({"kind":"binding_redirect_inconsistent","assembly_name":"Newtonsoft.Json","versions":)"
    R"([["legacy/Shop.Legacy/app.config","13.0.0.0"],["src/Shop.Api/web.config","12.0.0.0"]]},)"
    R"({"kind":"duplicate_binding_redirect","config_path":"legacy/Shop.Legacy/app.config",)"
    R"("assembly_name":"System.Runtime.CompilerServices.Unsafe","versions":["6.0.0.0","6.0.0.0"]}])"
    "\n";

// Block YAML of the same findings. Each [config, version] pair becomes a nested sequence, which
// shows as a "- - " line followed by an indented "- " line.
const std::string kShopYaml =
    "- kind: binding_redirect_inverted\n"
    "  config_path: legacy/Shop.Legacy/app.config\n"
    "  assembly_name: System.Memory\n"
    "  old_version: 0.0.0.0-4.0.1.2\n"
    "  new_version: 4.0.1.1\n"
    "- kind: binding_redirect_inconsistent\n"
    "  assembly_name: Newtonsoft.Json\n"
    "  versions:\n"
    "  - - legacy/Shop.Legacy/app.config\n"
    "    - 13.0.0.0\n"
    "  - - src/Shop.Api/web.config\n"
    "    - 12.0.0.0\n"
    "- kind: duplicate_binding_redirect\n"
    "  config_path: legacy/Shop.Legacy/app.config\n"
    "  assembly_name: System.Runtime.CompilerServices.Unsafe\n"
    "  versions:\n"
    "  - 6.0.0.0\n"
    "  - 6.0.0.0\n";

TEST(CheckBindingsCommand, SampleRepositoryInEveryFormat) {
    // expected is a reference bound to the file-level constants above, which outlive the cases
    // vector.
    struct Case {
        std::vector<std::string> args;
        const std::string& expected;
    };
    // For this repository, --compact and --full leave the text and YAML bytes unchanged, and
    // --full leaves compact JSON unchanged. A solution file as input gives the same report as its
    // folder.
    const std::vector<Case> cases = {
        {{kShop}, kShopText},
        {{kShop, "--compact"}, kShopText},
        {{kShop, "--format", "json", "--compact"}, kShopJson},
        {{kShop, "--format", "json", "--compact", "--full"}, kShopJson},
        {{kShop + "/Shop.sln", "--format", "json", "--compact"}, kShopJson},  // rooted at the solution's folder
        {{kShop, "--format", "yaml"}, kShopYaml},
        {{kShop, "--format", "yaml", "--compact", "--full"}, kShopYaml},
    };
    for (const Case& c : cases) {
        // Labels each failure with its argument list, so a mismatch names the case that failed.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = run_check(c.args);
        EXPECT_EQ(r.status, 0);  // an inverted redirect is an error finding, not a failure
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
    // Pretty JSON is the same document.
    const auto pretty = run_check({kShop, "--format", "json"});
    // Only the framing of pretty JSON is checked: two-space indentation with the inverted redirect
    // first, then a closing bracket and one line break.
    EXPECT_THAT(pretty.out, ::testing::StartsWith("[\n  {\n    \"kind\": \"binding_redirect_inverted\",\n"));
    EXPECT_THAT(pretty.out, ::testing::EndsWith("\n]\n"));
}

// bin/Shop.Legacy.dll references Newtonsoft.Json 12 (covered by both configs), mscorlib (not
// redirected) and System.Runtime.CompilerServices.Unsafe (redirected twice in one file);
// bin/tools/Other.exe references newtonsoft.json 13 without a token; bin/native.dll is no assembly.
struct BinFolder {
    // Each test builds its own folder. Other.exe sits one level deeper, in bin/tools, so the scan
    // must descend into subfolders to report it.
    TempDir dir{"check-bindings-bin"};
    stdfs::path bin = dir.path() / "bin";

    BinFolder() {
        // These bytes are copied into the reference rows as they stand. None of the expected
        // check-bindings output below prints a token.
        const std::vector<std::uint8_t> json_token = {0x30, 0xad, 0x4f, 0xe6, 0xb2, 0xa6, 0xae, 0xed};
        const std::vector<std::uint8_t> ms_token = {0xb0, 0x3f, 0x5f, 0x7f, 0x11, 0xd5, 0x0a, 0x3a};
        ImageSpec legacy;
        legacy.assembly = TestAssemblyRow{"Shop.Legacy", {1, 0, 0, 0}, {}, 0};
        // Newtonsoft.Json 12 matches redirects in both configs. mscorlib matches none. The Unsafe
        // reference matches the two duplicate redirects in app.config, so it produces two causes.
        legacy.references = {{"Newtonsoft.Json", {12, 0, 0, 0}, json_token, 0},
                             {"mscorlib", {4, 0, 0, 0}, test::kEcmaToken, 0},
                             {"System.Runtime.CompilerServices.Unsafe", {4, 0, 4, 1}, ms_token, 0}};
        dir.write("bin/Shop.Legacy.dll", build_image(legacy).bytes);
        ImageSpec other;
        other.assembly = TestAssemblyRow{"Other", {1, 0, 0, 0}, {}, 0};
        // The lower-case name with no token is still reported below as a cause under
        // Newtonsoft.Json, matched only against app.config's redirect.
        other.references = {{"newtonsoft.json", {13, 0, 0, 0}, {}, 0}};
        dir.write("bin/tools/Other.exe", build_image(other).bytes);
        ImageSpec native;
        // With no CLI header the image is not an assembly. The scan logs one warning for it and
        // carries on with the other files.
        native.cli_header = false;
        dir.write("bin/native.dll", build_image(native).bytes);
    }
};

TEST(CheckBindingsCommand, DllsShowCausesAndUnusedRedirects) {
    BinFolder f;
    const std::string legacy = (f.bin / "Shop.Legacy.dll").string();
    const std::string other = (f.bin / "tools" / "Other.exe").string();
    // Cause lines are indented two spaces and tagged in green, unlike top-level findings.
    const std::string cause = "  \x1b[32mCAUSE  \x1b[39m ";
    const auto r = run_check({kShop, "--dlls", f.bin.string()});
    EXPECT_EQ(r.status, 0);
    // The findings are unchanged and are followed by two sections. The first has one cause per
    // matching redirect and referencing assembly: Newtonsoft.Json 12 appears twice because both
    // configs redirect it, and Unsafe appears twice for its duplicate redirect. The second lists
    // the System.Memory redirect, which no scanned assembly references, as unused.
    EXPECT_EQ(r.out, kShopText +
                         "\n\x1b[1mBinding redirect causes:\x1b[0m\n" +
                         cause + "Newtonsoft.Json 12.0.0.0 \u2192 needed by " + legacy + "\n" +
                         cause + "Newtonsoft.Json 12.0.0.0 \u2192 needed by " + legacy + "\n" +
                         cause + "System.Runtime.CompilerServices.Unsafe 4.0.4.1 \u2192 needed by " + legacy + "\n" +
                         cause + "System.Runtime.CompilerServices.Unsafe 4.0.4.1 \u2192 needed by " + legacy + "\n" +
                         cause + "Newtonsoft.Json 13.0.0.0 \u2192 needed by " + other + "\n" +
                         "\n\x1b[1m\x1b[33mRedirects with no matching reference in the scanned DLLs:\x1b[39m\x1b[0m\n"
                         "  \x1b[33mUNUSED \x1b[39m legacy/Shop.Legacy/app.config System.Memory "
                         "oldVersion=0.0.0.0-4.0.1.2 newVersion=4.0.1.1\n");
    // The skipped native image is the only stderr output: one timestamped warning line, while the
    // exit status stays 0.
    const std::string native = (f.bin / "native.dll").string();
    EXPECT_THAT(r.err, MatchesRegex("[-0-9T:.]+Z  WARN ombrix::dotnet_dll: skipping " + native + ": parsing " + native +
                                    ": not a .NET assembly: no CLI header\n"));

    // In compact JSON the findings array comes first. A second line then holds a two-element
    // array: the causes, then the unused redirects. Each JSON cause also names its config file,
    // which the text lines omit.
    const auto json = run_check({kShop, "--format", "json", "--compact", "--dlls", f.bin.string()});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out,
              kShopJson +
                  R"([[{"config_path":"legacy/Shop.Legacy/app.config","assembly_name":"Newtonsoft.Json",)"
                  R"("referenced_version":"12.0.0.0","referencing_dll":")" + legacy + R"("},)"
                  R"({"config_path":"src/Shop.Api/web.config","assembly_name":"Newtonsoft.Json",)"
                  R"("referenced_version":"12.0.0.0","referencing_dll":")" + legacy + R"("},)"
                  R"({"config_path":"legacy/Shop.Legacy/app.config","assembly_name":"System.Runtime.CompilerServices.Unsafe",)"
                  R"("referenced_version":"4.0.4.1","referencing_dll":")" + legacy + R"("},)"
                  R"({"config_path":"legacy/Shop.Legacy/app.config","assembly_name":"System.Runtime.CompilerServices.Unsafe",)"
                  R"("referenced_version":"4.0.4.1","referencing_dll":")" + legacy + R"("},)"
                  R"({"config_path":"legacy/Shop.Legacy/app.config","assembly_name":"Newtonsoft.Json",)"
                  R"("referenced_version":"13.0.0.0","referencing_dll":")" + other + R"("}],)"
                  R"([{"config_path":"legacy/Shop.Legacy/app.config","assembly_name":"System.Memory",)"
                  R"("old_version":"0.0.0.0-4.0.1.2","new_version":"4.0.1.1"}]])"
                  "\n");
}

TEST(CheckBindingsCommand, YamlWithDllsIsAStreamOfTwoDocuments) {
    BinFolder f;
    const auto r = run_check({kShop, "--format", "yaml", "--dlls", f.bin.string()});
    EXPECT_EQ(r.status, 0);
    // ASSERT stops the test when this prefix differs, because the checks below assume the findings
    // document comes first and a --- separator opens the second.
    ASSERT_THAT(r.out, ::testing::StartsWith(kShopYaml + "---\n- - config_path: legacy/Shop.Legacy/app.config\n"));
    // libyaml must see exactly two documents, which shows the separator forms a valid stream and
    // not just text that resembles one.
    EXPECT_EQ(yaml_document_count(r.out), 2);
    const std::string legacy = (f.bin / "Shop.Legacy.dll").string();
    const std::string other = (f.bin / "tools" / "Other.exe").string();
    const std::string app = "legacy/Shop.Legacy/app.config";
    // Expected shape of the second document: a sequence holding the five causes, followed by a
    // sequence holding the one unused redirect.
    const std::string causes =
        "[[{config_path " + app + " assembly_name Newtonsoft.Json referenced_version 12.0.0.0 referencing_dll " + legacy +
        "} {config_path src/Shop.Api/web.config assembly_name Newtonsoft.Json referenced_version 12.0.0.0 referencing_dll " +
        legacy + "} {config_path " + app +
        " assembly_name System.Runtime.CompilerServices.Unsafe referenced_version 4.0.4.1 referencing_dll " + legacy +
        "} {config_path " + app +
        " assembly_name System.Runtime.CompilerServices.Unsafe referenced_version 4.0.4.1 referencing_dll " + legacy +
        "} {config_path " + app + " assembly_name Newtonsoft.Json referenced_version 13.0.0.0 referencing_dll " + other +
        "}] [{config_path " + app + " assembly_name System.Memory old_version 0.0.0.0-4.0.1.2 new_version 4.0.1.1}]]";
    // Only the suffix is compared, so the findings document's shape before it is not repeated
    // here.
    EXPECT_THAT(testing::yaml_shape(r.out), ::testing::EndsWith("] " + causes));

    // With no findings and nothing found in the assemblies, still two documents.
    TempDir repo("check-bindings-yaml-empty");
    // A single project file and no configs. The --dlls folder given below does not exist.
    repo.write("App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"/>");
    const auto empty = run_check({repo.path().string(), "--format", "yaml", "--dlls", (repo.path() / "none").string()});
    // Both documents are written even when empty. The findings are an empty sequence, then a
    // sequence of two empty sequences follows, so a reader can always expect two documents.
    EXPECT_EQ(empty.out, "[]\n---\n- []\n- []\n");
    EXPECT_EQ(yaml_document_count(empty.out), 2);
}

TEST(CheckBindingsCommand, RepositoryWithoutConfigs) {
    TempDir repo("check-bindings-none");
    // The project file makes the folder a repository that discovery accepts, while it holds no
    // app.config or web.config.
    repo.write("App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"/>");
    const std::string path = repo.path().string();
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // With no findings, text shows a check-mark line and JSON and YAML give an empty array. With
    // --dlls, JSON adds a [[],[]] line and text adds the causes heading with a note in place of
    // entries. No unused-redirects section appears, since there are no redirects.
    const std::vector<Case> cases = {
        {{path}, "\x1b[1m\x1b[32m\u2713\x1b[39m\x1b[0m no findings\n"},
        {{path, "--format", "json"}, "[]\n"},
        {{path, "--format", "yaml"}, "[]\n"},
        // A --dlls folder that does not exist holds no assemblies.
        {{path, "--format", "json", "--compact", "--dlls", path + "/missing"}, "[]\n[[],[]]\n"},
        {{path, "--dlls", path + "/missing"},
         "\x1b[1m\x1b[32m\u2713\x1b[39m\x1b[0m no findings\n\n\x1b[1mBinding redirect causes:\x1b[0m\n"
         "  (none of the scanned DLLs reference a redirected assembly)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto r = run_check(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.expected);
        // stderr stays empty here, so a missing --dlls folder produces no warning.
        EXPECT_EQ(r.err, "");
    }
}

TEST(CheckBindingsCommand, UnreadableConfigIsWarnedAboutOncePerCollection) {
    TempDir repo("check-bindings-utf16");
    repo.write("App/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"/>");
    // As the expected warning states, these bytes are not valid UTF-8. The config is skipped and
    // the command still succeeds.
    const stdfs::path config = repo.write("App/app.config", std::string("\xFF\xFE<\0c\0", 6));
    // One warning line per reading of the configs. The leading pattern matches the timestamp.
    const std::string warning = "[-0-9T:.]+Z  WARN ombrix::binding_redirects: skipping " + config.string() +
                                ": stream did not contain valid UTF-8\n";
    const auto once = run_check({repo.path().string()});
    EXPECT_EQ(once.status, 0);
    EXPECT_THAT(once.err, MatchesRegex(warning));
    // With --dlls the configs are collected a second time, so the same warning appears twice in a
    // row. The bin folder does not need to exist.
    const auto twice = run_check({repo.path().string(), "--dlls", (repo.path() / "bin").string()});
    EXPECT_EQ(twice.status, 0);
    EXPECT_THAT(twice.err, MatchesRegex(warning + warning));
}

TEST(CheckBindingsCommand, DiscoveryErrorEndsTheCommandBeforeAnyOutput) {
    TempDir dir("check-bindings-bad-path");
    // A plain text file is accepted neither as a folder nor as a supported input file.
    const stdfs::path notes = dir.write("notes.txt", "text");
    const auto r = run_check({notes.string()});
    // Exit status 1 with empty stdout: discovery fails before any findings or headings are
    // printed.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("unsupported file: " + notes.string()));
}

}  // namespace
}  // namespace ombrix

// The `dlls` command as a user runs it: the built binary on folders of crafted assemblies.

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dotnet_dll/image_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/run.hpp"

namespace ombrix::dotnet_dll {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using test::build_image;
using test::kEcmaKey;
using test::kEcmaToken;
using test::ImageSpec;
using test::TestAssemblyRow;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Prefixes the subcommand name in the same way as the check-bindings runner.
test::RunResult run_dlls(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"dlls"};
    all.insert(all.end(), args.begin(), args.end());
    return test::run_ombrix_plain(all);
}

// bin/App.exe (strong-named, two references), bin/sub/Mod.dll (no manifest), bin/native.dll.
struct BinFolder {
    TempDir dir{"dlls-e2e"};
    stdfs::path bin = dir.path() / "bin";

    BinFolder() {
        ImageSpec app;
        // App is given kEcmaKey, and with --pkt its token prints as the same value shown for the
        // mscorlib reference.
        app.assembly = TestAssemblyRow{"App", {1, 2, 3, 4}, kEcmaKey, 1};
        app.references = {{"mscorlib", {4, 0, 0, 0}, kEcmaToken, 0}, {"Lib", {2, 0, 0, 0}, {}, 0}};
        dir.write("bin/App.exe", build_image(app).bytes);
        ImageSpec mod;
        // Mod has references but no assembly row. It is listed as <no manifest> with version ? in
        // text, and with null name and version in YAML and JSON.
        mod.references = {{"mscorlib", {4, 0, 0, 0}, kEcmaToken, 0}};
        dir.write("bin/sub/Mod.dll", build_image(mod).bytes);
        ImageSpec native;
        native.cli_header = false;
        // The native image is skipped with a warning and is never counted.
        dir.write("bin/native.dll", build_image(native).bytes);
    }
};

// pkt adds a publicKeyToken line for App and a token suffix on mscorlib only. Lib has an empty
// token, and Mod has no manifest, so neither gets a token.
std::string report(const stdfs::path& bin, bool pkt) {
    const std::string token_line = pkt ? "  publicKeyToken: b77a5c561934e089\n" : "";
    const std::string token = pkt ? " (b77a5c561934e089)" : "";
    // The count is 2 because native.dll is skipped, leaving App first and then Mod.
    return "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 2 assembly(s)\n"
           "\n"
           "\x1b[36m\u25A0\x1b[39m \x1b[1mApp\x1b[0m \x1b[2m1.2.3.4\x1b[0m\n"
           "  path: " + (bin / "App.exe").string() + "\n" + token_line +
           "  references:\n"
           "    - mscorlib 4.0.0.0" + token + "\n"
           "    - Lib 2.0.0.0\n"
           "\n"
           "\x1b[36m\u25A0\x1b[39m \x1b[1m<no manifest>\x1b[0m \x1b[2m?\x1b[0m\n"
           "  path: " + (bin / "sub" / "Mod.dll").string() + "\n"
           "  references:\n"
           "    - mscorlib 4.0.0.0" + token + "\n";
}

TEST(DllsCommand, TextReportWithAndWithoutTokens) {
    BinFolder f;
    for (bool pkt : {false, true}) {
        SCOPED_TRACE(pkt ? "--pkt" : "no --pkt");
        std::vector<std::string> args = {f.bin.string(), "--format", "text"};
        if (pkt) args.push_back("--pkt");
        const auto r = run_dlls(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, report(f.bin, pkt));
        const std::string native = (f.bin / "native.dll").string();
        EXPECT_THAT(r.err, MatchesRegex("[-0-9T:.]+Z  WARN ombrix::dotnet_dll: skipping " + native + ": parsing " +
                                        native + ": not a .NET assembly: no CLI header\n"));
    }
}

TEST(DllsCommand, YamlAndJsonDocuments) {
    BinFolder f;
    const std::string app = (f.bin / "App.exe").string();
    const std::string mod = (f.bin / "sub" / "Mod.dll").string();
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    // With no options the output is YAML. The JSON object gets public_key_token only for App;
    // Mod's object has none, even with --pkt.
    const std::vector<Case> cases = {
        {{}, "- path: " + app + "\n  assembly_name: App\n  version: 1.2.3.4\n  references:\n  - mscorlib 4.0.0.0\n"
             "  - Lib 2.0.0.0\n- path: " + mod + "\n  assembly_name: null\n  version: null\n  references:\n"
             "  - mscorlib 4.0.0.0\n"},
        {{"--format", "json", "--compact", "--pkt"},
         "[{\"path\":\"" + app + "\",\"assembly_name\":\"App\",\"version\":\"1.2.3.4\",\"public_key_token\":"
         "\"b77a5c561934e089\",\"references\":[\"mscorlib 4.0.0.0 (b77a5c561934e089)\",\"Lib 2.0.0.0\"]},"
         "{\"path\":\"" + mod + "\",\"assembly_name\":null,\"version\":null,\"references\":"
         "[\"mscorlib 4.0.0.0 (b77a5c561934e089)\"]}]\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {f.bin.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = run_dlls(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    // Pretty JSON ends with the closing bracket and one line break.
    const auto pretty = run_dlls({f.bin.string(), "--format", "json"});
    // The pretty form opens with a bracket and a two-space-indented object, and ends with the
    // closing bracket and one line break.
    EXPECT_EQ(pretty.out.substr(0, 6), "[\n  {\n");
    EXPECT_EQ(pretty.out.substr(pretty.out.size() - 3), "\n]\n");
}

TEST(DllsCommand, NothingToReadIsAnEmptyReportAndSuccess) {
    TempDir dir("dlls-e2e-empty");
    // An empty folder and a path that does not exist both give an empty report, exit status 0 and
    // no warnings.
    for (const stdfs::path& path : {dir.path(), dir.path() / "missing"}) {
        const auto r = run_dlls({path.string(), "--format", "text", "--compact"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 0 assembly(s)\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST(DllsCommand, OneFileIsReadWhateverItsExtension) {
    TempDir dir("dlls-e2e-file");
    // A single file is parsed whatever its extension. This .txt fails as a non-PE image, is logged
    // and skipped, and the exit status stays 0.
    const stdfs::path notes = dir.write("notes.txt", "not an assembly");
    auto r = run_dlls({notes.string(), "--format", "text"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 0 assembly(s)\n");
    EXPECT_THAT(r.err, HasSubstr("skipping " + notes.string() + ": parsing " + notes.string() +
                                 ": not a PE image: no DOS header\n"));

    ImageSpec spec;
    spec.assembly = TestAssemblyRow{"Renamed", {1, 0, 0, 0}, {}, 0};
    // An assembly saved with a .bin extension is still read and named, with no warning.
    const stdfs::path renamed = dir.write("renamed.bin", build_image(spec).bytes);
    r = run_dlls({renamed.string(), "--format", "text"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("\x1b[1mRenamed\x1b[0m"));
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace ombrix::dotnet_dll

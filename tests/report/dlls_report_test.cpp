/*
 * Pins the exact terminal text for a list of assembly records: a coloured count heading, then for
 * each assembly a marker line with name and version, its path, an optional public key token and
 * its references. Also checks that control characters in names and paths never reach the terminal.
 */
#include "report/dlls_report.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix::report {
namespace {

using namespace ombrix::dotnet_dll;

// The second record has no manifest, so it prints "<no manifest>", "?" for the version and only
// its path line; the Lib reference has no token and so no parentheses.
std::vector<AssemblyInfo> sample() {
    return {
        AssemblyInfo{"bin/App.exe", "App", AssemblyVersion{1, 2, 3, 4}, "0123456789abcdef",
                     {{"mscorlib", "b77a5c561934e089", {4, 0, 0, 0}}, {"Lib", std::nullopt, {0, 0, 0, 0}}}},
        AssemblyInfo{"bin/mod.dll", std::nullopt, std::nullopt, std::nullopt, {}},
    };
}


TEST(RenderDllsText, HeadingPathTokenAndReferenceLines) {
    EXPECT_EQ(render_dlls_text(sample()),
              "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 2 assembly(s)\n"
              "\n"
              "\x1b[36m\u25A0\x1b[39m \x1b[1mApp\x1b[0m \x1b[2m1.2.3.4\x1b[0m\n"
              "  path: bin/App.exe\n"
              "  publicKeyToken: 0123456789abcdef\n"
              "  references:\n"
              "    - mscorlib 4.0.0.0 (b77a5c561934e089)\n"
              "    - Lib 0.0.0.0\n"
              "\n"
              "\x1b[36m\u25A0\x1b[39m \x1b[1m<no manifest>\x1b[0m \x1b[2m?\x1b[0m\n"
              "  path: bin/mod.dll\n");
    EXPECT_EQ(render_dlls_text({}), "\x1b[1m\x1b[32mFound\x1b[39m\x1b[0m 0 assembly(s)\n");
}

// ESC, BEL, CR, LF and the invalid byte 0xFF each become U+FFFD, while the printable rest of each
// sequence stays.
TEST(RenderDllsText, NamesAndPathsCannotDriveTheTerminal) {
    const std::vector<AssemblyInfo> infos = {
        AssemblyInfo{"bin/\xff\x1b[2J.dll", "Evil\x1b]0;x\x07", AssemblyVersion{1, 0, 0, 0}, std::nullopt,
                     {{"Ref\r\nFake line", std::nullopt, {1, 0, 0, 0}}}},
    };
    const std::string text = render_dlls_text(infos);
    EXPECT_THAT(text, ::testing::HasSubstr("\x1b[1mEvil\uFFFD]0;x\uFFFD\x1b[0m"));
    EXPECT_THAT(text, ::testing::HasSubstr("  path: bin/\uFFFD\uFFFD[2J.dll\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("    - Ref\uFFFD\uFFFDFake line 1.0.0.0\n"));
}

}  // namespace
}  // namespace ombrix::report

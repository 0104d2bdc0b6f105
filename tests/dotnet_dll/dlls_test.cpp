/*
 * Tests the JSON and text output built from AssemblyInfo records, and the pass that clears public
 * key tokens. The JSON uses nlohmann ordered_json, whose objects keep their keys in insertion
 * order, so the tests can check key order as well as values. The text report is compared byte for
 * byte, including its ANSI color codes.
 */
#include "dotnet_dll/dlls.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix::dotnet_dll {
namespace {

using Json = nlohmann::ordered_json;

// Two records: a full assembly with one token-bearing reference and one without, and a module with
// no manifest and no references.
std::vector<AssemblyInfo> sample() {
    return {
        AssemblyInfo{"bin/App.exe", "App", AssemblyVersion{1, 2, 3, 4}, "0123456789abcdef",
                     {{"mscorlib", "b77a5c561934e089", {4, 0, 0, 0}}, {"Lib", std::nullopt, {0, 0, 0, 0}}}},
        AssemblyInfo{"bin/mod.dll", std::nullopt, std::nullopt, std::nullopt, {}},
    };
}

// Lists an object's keys in stored order, which ordered_json keeps as inserted.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
}

// The version and each reference are written as text through the same formats tested for the
// assembly layer, not as nested objects.
TEST(DllsDocument, OneObjectPerAssemblyWithItsKeysInOrder) {
    auto doc = dlls_document(sample());
    ASSERT_TRUE(doc.ok()) << doc.error().joined();
    ASSERT_TRUE(doc->is_array());
    ASSERT_EQ(doc->size(), 2u);
    const Json& app = (*doc)[0];
    EXPECT_THAT(keys(app), ::testing::ElementsAre("path", "assembly_name", "version", "public_key_token", "references"));
    EXPECT_EQ(app["path"], "bin/App.exe");
    EXPECT_EQ(app["assembly_name"], "App");
    EXPECT_EQ(app["version"], "1.2.3.4");
    EXPECT_EQ(app["public_key_token"], "0123456789abcdef");
    EXPECT_EQ(app["references"], Json::array({"mscorlib 4.0.0.0 (b77a5c561934e089)", "Lib 0.0.0.0"}));

    // No manifest: name and version null, no token key, references an empty list.
    const Json& mod = (*doc)[1];
    EXPECT_THAT(keys(mod), ::testing::ElementsAre("path", "assembly_name", "version", "references"));
    EXPECT_TRUE(mod["assembly_name"].is_null());
    EXPECT_TRUE(mod["version"].is_null());
    EXPECT_EQ(mod["references"], Json::array());
}

// An empty input gives an empty array, not a failure. A path that is not UTF-8 fails the whole
// document with one message; paths are not repaired the way names are.
TEST(DllsDocument, NoAssembliesGiveAnEmptyListAndAPathThatIsNotUtf8Fails) {
    auto empty = dlls_document({});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, Json::array());
    auto bad = dlls_document({AssemblyInfo{"bin/\xff.dll", "A", AssemblyVersion{}, std::nullopt, {}}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().joined(), "path contains invalid UTF-8 characters");
}

// Both the record's token and each reference token are cleared; names are left alone.
TEST(DropPublicKeyTokens, ClearsRecordAndReferenceTokens) {
    auto infos = sample();
    drop_public_key_tokens(infos);
    EXPECT_FALSE(infos[0].public_key_token);
    EXPECT_FALSE(infos[0].references[0].public_key_token);
    EXPECT_EQ(infos[0].references[0].name, "mscorlib");
}

// The heading counts the records. Each record gets a cyan square, a bold name and a dim version,
// with "<no manifest>" and "?" standing in for missing ones. The token and reference lines appear
// only when there is something to show. A blank line precedes each record, so an empty input gives
// the heading alone.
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

// Each control byte (ESC, BEL, CR, LF) and each invalid byte such as 0xff becomes one U+FFFD. The
// printable text around them is kept, so no escape sequence or line break reaches the output.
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
}  // namespace ombrix::dotnet_dll

/*
 * Tests dlls_document, which turns each assembly's information into one JSON object in an array.
 * The tests check key order, how versions and references are formatted, and how an assembly with
 * no manifest is written. The result can fail on a bad path, so ok() is checked first.
 */
#include "documents/dlls_document.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix::documents {
namespace {

using namespace ombrix::dotnet_dll;

using Json = nlohmann::ordered_json;

// The first assembly has a full manifest and two references, one with a token and one without. The
// second assembly has no manifest at all.
std::vector<AssemblyInfo> sample() {
    return {
        AssemblyInfo{"bin/App.exe", "App", AssemblyVersion{1, 2, 3, 4}, "0123456789abcdef",
                     {{"mscorlib", "b77a5c561934e089", {4, 0, 0, 0}}, {"Lib", std::nullopt, {0, 0, 0, 0}}}},
        AssemblyInfo{"bin/mod.dll", std::nullopt, std::nullopt, std::nullopt, {}},
    };
}

// Collects the keys in their stored order, which ordered_json keeps as inserted.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
}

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
    // Each reference is its name and dotted version, with the token in parentheses only when one
    // is present.
    EXPECT_EQ(app["references"], Json::array({"mscorlib 4.0.0.0 (b77a5c561934e089)", "Lib 0.0.0.0"}));

    // No manifest: name and version null, no token key, references an empty list.
    const Json& mod = (*doc)[1];
    EXPECT_THAT(keys(mod), ::testing::ElementsAre("path", "assembly_name", "version", "references"));
    EXPECT_TRUE(mod["assembly_name"].is_null());
    EXPECT_TRUE(mod["version"].is_null());
    EXPECT_EQ(mod["references"], Json::array());
}

TEST(DllsDocument, NoAssembliesGiveAnEmptyListAndAPathThatIsNotUtf8Fails) {
    auto empty = dlls_document({});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, Json::array());
    // A path containing 0xff is not valid UTF-8, and the whole document fails.
    auto bad = dlls_document({AssemblyInfo{"bin/\xff.dll", "A", AssemblyVersion{}, std::nullopt, {}}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().joined(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace ombrix::documents

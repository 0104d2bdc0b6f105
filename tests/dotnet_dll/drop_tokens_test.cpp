/*
 * Checks that drop_public_key_tokens clears the token of a record and of its references while
 * keeping each reference's name.
 */
#include "dotnet_dll/assembly.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix::dotnet_dll {
namespace {

std::vector<AssemblyInfo> sample() {
    return {
        AssemblyInfo{"bin/App.exe", "App", AssemblyVersion{1, 2, 3, 4}, "0123456789abcdef",
                     {{"mscorlib", "b77a5c561934e089", {4, 0, 0, 0}}, {"Lib", std::nullopt, {0, 0, 0, 0}}}},
        AssemblyInfo{"bin/mod.dll", std::nullopt, std::nullopt, std::nullopt, {}},
    };
}


// Only the first record is checked; the second has no token or references to clear.
TEST(DropPublicKeyTokens, ClearsRecordAndReferenceTokens) {
    auto infos = sample();
    drop_public_key_tokens(infos);
    EXPECT_FALSE(infos[0].public_key_token);
    EXPECT_FALSE(infos[0].references[0].public_key_token);
    EXPECT_EQ(infos[0].references[0].name, "mscorlib");
}

}  // namespace
}  // namespace ombrix::dotnet_dll

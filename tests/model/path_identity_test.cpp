#include "model/path_identity.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/siphash.hpp"

namespace ombrix::model {
namespace {

namespace stdfs = std::filesystem;

TEST(PathKey, HashesLowerCasedTextWithSlashesAndTrailingByte) {
    // Reference value from an independent SipHash-1-3 implementation (zero key) over the bytes
    // "c:/src/app/app.csproj" followed by 0xFF.
    EXPECT_EQ(path_key_text(R"(C:\Src\App\App.csproj)"), 0x63638c9dcd87ec44ULL);
    EXPECT_EQ(path_key_text("c:/src/app/app.csproj"), 0x63638c9dcd87ec44ULL);
    const std::string plain = "c:/src/app/app.csproj";
    EXPECT_NE(path_key_text(plain), siphash13(plain.data(), plain.size(), 0, 0));

    EXPECT_NE(path_key_text(R"(C:\Src\App)"), path_key_text(R"(C:\Src\App\)"));
    EXPECT_NE(path_key_text("/repo/a/App.csproj"), path_key_text("/repo/b/App.csproj"));
    // Full Unicode lower-casing, not ASCII only.
    EXPECT_EQ(path_key_text("/repo/ÄPFEL/Ω.csproj"), path_key_text("/repo/äpfel/ω.csproj"));
    EXPECT_EQ(path_key_text("/repo/\u0130x"), path_key_text("/repo/i\u0307x"));
    EXPECT_EQ(path_key(stdfs::path("/repo/App/App.csproj")), path_key_text("/repo/App/App.csproj"));
}

TEST(PathMatchKey, ComparesComponentsUnderThePathRule) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"/r/a/b.csproj", "/r/a/b.csproj", true},
        {"/r/a/b.csproj", "\\r\\a\\b.csproj", true},
        {"/r//a/./b.csproj", "/r/a/b.csproj", true},
        {"/r/a/", "/r/a", true},
        {"C:\\Src\\a", "c:/Src/a", true},           // drive letter without case
        {"C:\\Src\\a", "C:\\src\\a", false},        // other names byte for byte
        {"/r/a/../b", "/r/b", false},               // ".." compared as it stands
        {"//srv/share/a", "/srv/share/a", false},   // a share is not a rooted path
        {"C:a", "C:\\a", false},
        {"a/b", "/a/b", false},
        {"./a", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_match_key(c.a) == path_match_key(c.b), c.equal) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace ombrix::model

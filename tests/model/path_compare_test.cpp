// Paths as lists of components: order, "lies under", root-relative paths and the root of a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/path_compare.hpp"

namespace ombrix::model {
namespace {

namespace stdfs = std::filesystem;
using Views = std::vector<std::string_view>;

// Both slash kinds split the path, empty and "." components drop while ".." stays, and a leading
// root becomes "/"; a drive or UNC share prefix comes first as its own component.
TEST(PathComponents, SeparatorsPrefixesAndDots) {
    EXPECT_EQ(path_components("/a//b/./c/"), (Views{"/", "a", "b", "c"}));
    EXPECT_EQ(path_components("a\\b/..\\c"), (Views{"a", "b", "..", "c"}));
    EXPECT_EQ(path_components("C:\\src\\x"), (Views{"C:", "/", "src", "x"}));
    EXPECT_EQ(path_components("\\\\server\\share\\x"), (Views{"\\\\server\\share", "/", "x"}));
    EXPECT_EQ(path_components("./x"), (Views{"x"}));
    EXPECT_EQ(path_components(""), Views{});
}

// Each case is checked both ways round, so the result must flip sign when the arguments swap.
TEST(ComparePathComponents, ComponentByComponentShorterFirst) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // a/b.csproj sorts first because component "a" is shorter than "a.b", while whole-string order
    // would put '.' (0x2E) before '/' (0x2F).
    const std::vector<Case> cases = {
        {"a/b.csproj", "a.b/c.csproj", -1},  // text order would say the opposite
        {"a/b", "a/b/c", -1},
        {"a\\b", "a/b", 0},
        {"src/Web", "src/WebApi", -1},
        {"B/x", "a/x", -1},                    // bytes: upper case first
        {"/r/./a", "/r/a/", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_path_components(c.a, c.b), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_path_components(c.b, c.a), -c.sign) << c.b << " vs " << c.a;
    }
}

// Matching is by whole components and case-sensitive, so Web does not contain WebApi, and a
// trailing slash on either side is ignored.
TEST(LiesUnder, WholeComponentsOnly) {
    EXPECT_TRUE(lies_under("/r/src/Web/Web.csproj", "/r/src/Web"));
    EXPECT_TRUE(lies_under("/r/src", "/r/src/"));
    EXPECT_FALSE(lies_under("/r/src/WebApi/WebApi.csproj", "/r/src/Web"));
    EXPECT_FALSE(lies_under("/r/Src/x", "/r/src"));
    EXPECT_FALSE(lies_under("/r", "/r/src"));
    EXPECT_TRUE(lies_under("C:\\r\\x", "C:/r"));
}

// The remainder keeps its stored separators, as App\App.csproj shows, while a path outside the
// root comes back unchanged.
TEST(RelativeToRoot, TheRestAsStoredOrThePathUnchanged) {
    EXPECT_EQ(root_relative("/r/src/App/App.csproj", "/r"), "src/App/App.csproj");
    EXPECT_EQ(root_relative("/r/src\\App\\App.csproj", "/r/src"), "App\\App.csproj");
    EXPECT_EQ(root_relative("/r//./x.csproj", "/r"), "x.csproj");
    EXPECT_EQ(root_relative("/r", "/r"), "");
    EXPECT_EQ(root_relative("/r/", "/r"), "");
    EXPECT_EQ(root_relative("/rx/a.csproj", "/r"), "/rx/a.csproj");
    EXPECT_EQ(root_relative("/other/a.csproj", "/r"), "/other/a.csproj");
    EXPECT_EQ(root_relative("/a.csproj", "/"), "a.csproj");
}

}  // namespace
}  // namespace ombrix::model

// The module layering: every #include of our own headers must name the module itself or a module it
// declares as a dependency in CMakeLists.txt (directly or through others), every declared dependency
// must be included by a file of the module, and the declared dependencies must not form a cycle.
// Separate libraries that share src/ as include root would not refuse such an include by themselves.

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;

using Graph = std::map<std::string, std::set<std::string>>;

// "module:dep1;dep2" lines written by CMake at configure time.
Graph read_declared_modules() {
    Graph g;
    std::ifstream in(OMBRIX_MODULE_DEPS_FILE);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto& deps = g[line.substr(0, colon)];
        std::stringstream rest(line.substr(colon + 1));
        std::string dep;
        while (std::getline(rest, dep, ';')) {
            if (!dep.empty()) deps.insert(dep);
        }
    }
    return g;
}

// Everything `module` may use, through its declared dependencies.
std::set<std::string> reachable(const Graph& g, const std::string& module) {
    std::set<std::string> seen;
    std::vector<std::string> stack{module};
    while (!stack.empty()) {
        const std::string m = stack.back();
        stack.pop_back();
        auto it = g.find(m);
        if (it == g.end()) continue;
        for (const auto& d : it->second) {
            if (seen.insert(d).second) stack.push_back(d);
        }
    }
    return seen;
}

TEST(Layering, DeclaredDependenciesFormNoCycle) {
    const Graph g = read_declared_modules();
    ASSERT_FALSE(g.empty()) << "no module list at " << OMBRIX_MODULE_DEPS_FILE;
    for (const auto& [module, deps] : g) {
        EXPECT_EQ(reachable(g, module).count(module), 0u) << module << " depends on itself";
        for (const auto& d : deps) EXPECT_TRUE(g.count(d)) << module << " names an unknown module " << d;
    }
}

struct Include {
    std::string file;
    int line = 0;
    std::string target;  // the module the included header belongs to
};

// Every #include of our own headers under src/, by the module whose folder holds the including file.
std::map<std::string, std::vector<Include>> read_includes() {
    std::map<std::string, std::vector<Include>> out;
    const stdfs::path src = stdfs::path(OMBRIX_SOURCE_DIR) / "src";
    const std::regex include_line(R"re(^\s*#\s*include\s*"([A-Za-z_0-9]+)/)re");
    for (const auto& dir : stdfs::directory_iterator(src)) {
        if (!dir.is_directory()) continue;
        auto& includes = out[dir.path().filename().string()];
        for (const auto& file : stdfs::directory_iterator(dir.path())) {
            std::ifstream in(file.path());
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                std::smatch m;
                if (std::regex_search(line, m, include_line)) includes.push_back({file.path().string(), number, m[1]});
            }
        }
    }
    return out;
}

TEST(Layering, EveryIncludeNamesAModuleBelow) {
    const Graph g = read_declared_modules();
    size_t checked = 0;
    for (const auto& [module, includes] : read_includes()) {
        ASSERT_TRUE(g.count(module)) << "src/" << module << " is not declared as a module in CMakeLists.txt";
        const std::set<std::string> allowed = reachable(g, module);
        for (const Include& inc : includes) {
            ++checked;
            EXPECT_TRUE(inc.target == module || allowed.count(inc.target))
                << inc.file << ":" << inc.line << " includes " << inc.target << "/, which " << module
                << " does not depend on";
        }
    }
    EXPECT_GT(checked, 0u);
}

// A module names only what one of its own files includes: a dependency used through another
// module's headers comes with that module, and one that no file includes only widens what the
// module may reach.
TEST(Layering, EveryDeclaredDependencyIsIncluded) {
    const Graph g = read_declared_modules();
    const auto includes = read_includes();
    for (const auto& [module, deps] : g) {
        std::set<std::string> included;
        if (auto it = includes.find(module); it != includes.end()) {
            for (const Include& inc : it->second) included.insert(inc.target);
        }
        for (const auto& d : deps) {
            EXPECT_TRUE(included.count(d)) << module << " declares " << d << " in CMakeLists.txt, but no file of src/"
                                           << module << " includes a header of it";
        }
    }
}

}  // namespace
}  // namespace ombrix

/*
 * Tests the binding-redirect checks. A redirect is inverted when its new version lies below the
 * top of its old range, inconsistent when one assembly is sent to different versions across
 * configs, and duplicate when one config lists the same assembly twice. Most tests feed redirect
 * lists straight to each check. The last test writes config files into project folders, builds a
 * project graph and runs binding_redirect_findings over it, which returns inverted findings first,
 * then inconsistent, then duplicate.
 */
#include "binding_redirects/checks.hpp"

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

// The new version varies here, unlike in the causes tests, because the inverted and inconsistent
// checks compare it.
BindingRedirect redirect(const std::string& config, const std::string& name, const std::string& old_version,
                         const std::string& new_version, std::optional<std::string> token = std::nullopt) {
    return BindingRedirect{config, name, old_version, new_version, std::move(token)};
}

TEST(FindInvertedRedirects, JudgesTheTopOfTheRangeOnly) {
    struct Case {
        const char* old_version;
        const char* new_version;
        bool inverted;
    };
    // Only the top of the range is compared, part by part as numbers, so 1.10 outranks 1.9 and a
    // short new version such as 1.0 is read with zeros. The every-version top
    // 65535.65535.65535.65535, even with a plus sign or leading zero, is never inverted. A part of
    // 70000 makes a real top above 13.0.0.0. An unreadable top or new version gives no finding, an
    // unreadable low end is ignored, and spaces are trimmed.
    const std::vector<Case> cases = {
        {"2.0.0.0", "1.0.0.0", true},
        {"1.0.0.0", "1.0.0.0", false},
        {"1.0.0.0-2.0.0.0", "2.0.0.0", false},
        {"1.0.0.0-2.0.0.0", "1.9.9.9", true},
        {"1.0.0.0-2.0.0.0", "2.0.0.1", false},
        {"1.0.0.0-2.0.0.0", "1.0", true},
        {"0.0.0.0-2.0.0.0", "1.5.0.0", true},
        {"5.0.0.0-6.0.0.0", "5.5.0.0", true},
        {"0.0.0.0-1.10.0.0", "1.9.0.0", true},
        {"0.0.0.0-1.9.0.0", "1.10.0.0", false},
        {"0.0.0.0-65535.65535.65535.65535", "13.0.0.0", false},
        {"0.0.0.0-+65535.065535.65535.65535", "13.0.0.0", false},  // the "every version" top as read
        {"0.0.0.0-65535.65535.65535.65534", "13.0.0.0", true},
        {"0.0.0.0-70000.0.0.0", "13.0.0.0", true},
        {"garbage-2.0.0.0", "1.0.0.0", true},  // the low end is not read
        {"1.0.0.0-x", "0.5.0.0", false},
        {"3.0.0.0", "not-a-version", false},
        {" 0.0.0.0 - 2.0.0.0 ", " 1.0.0.0 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_version) + " -> " + c.new_version);
        const auto found = find_inverted_redirects({redirect("a/app.config", "Foo", c.old_version, c.new_version)});
        if (c.inverted) {
            ASSERT_EQ(found.size(), 1u);
            // The finding keeps both version texts exactly as given, spaces included.
            EXPECT_EQ(found[0], model::Finding(model::InvertedRedirect{"a/app.config", "Foo", c.old_version, c.new_version}));
        } else {
            EXPECT_THAT(found, IsEmpty());
        }
    }
}

TEST(FindInconsistentRedirects, GroupsByNameAndTokenExactly) {
    // One version everywhere: consistent.
    EXPECT_THAT(find_inconsistent_redirects({redirect("a/app.config", "Foo", "0-13", "13.0.0.0"),
                                             redirect("b/app.config", "Foo", "0-13", "13.0.0.0"),
                                             redirect("c/app.config", "Foo", "0-13", "13.0.0.0")}),
                IsEmpty());
    // Name case and token presence make different assemblies.
    EXPECT_THAT(find_inconsistent_redirects({redirect("a/app.config", "Foo", "0-13", "13.0.0.0"),
                                             redirect("b/app.config", "foo", "0-12", "12.0.0.0")}),
                IsEmpty());
    // A token on one side only keeps the two redirects in separate groups, unlike the causes
    // matcher, where a missing token still matches.
    EXPECT_THAT(find_inconsistent_redirects({redirect("a/app.config", "Foo", "0-13", "13.0.0.0", "abc"),
                                             redirect("b/app.config", "Foo", "0-12", "12.0.0.0")}),
                IsEmpty());
    // Texts compare as written: 1.0 and 1.0.0.0 differ.
    EXPECT_EQ(find_inconsistent_redirects({redirect("a/app.config", "Foo", "0-1", "1.0"),
                                           redirect("b/app.config", "Foo", "0-1", "1.0.0.0")})
                  .size(),
              1u);

    // Pairs in path order (src/App before src/App-Tests), then by version; equal neighbours once.
    const auto found = find_inconsistent_redirects({
        redirect("src/App-Tests/app.config", "Foo", "0-13", "13.0.0.0", "tok"),
        redirect("src/App/web.config", "Foo", "0-13", "13.0.0.0", "tok"),
        redirect("src/App/web.config", "Foo", "0-12", "12.0.0.0", "tok"),
        redirect("src/App/web.config", "Foo", "0-13", "13.0.0.0", "tok"),
        redirect("other/app.config", "Bar", "0-2", "2.0.0.0"),
        redirect("other/app.config", "Bar", "0-1", "1.0.0.0"),
    });
    using Pairs = std::vector<std::pair<stdfs::path, std::string>>;
    EXPECT_THAT(found, ElementsAre(model::Finding(model::InconsistentRedirect{
                                       "Bar", Pairs{{"other/app.config", "1.0.0.0"}, {"other/app.config", "2.0.0.0"}}}),
                                   model::Finding(model::InconsistentRedirect{
                                       "Foo", Pairs{{"src/App/web.config", "12.0.0.0"},
                                                    {"src/App/web.config", "13.0.0.0"},
                                                    {"src/App-Tests/app.config", "13.0.0.0"}}})));
}

TEST(SortRedirectPairs, PathComponentsThenVersionText) {
    std::vector<std::pair<stdfs::path, std::string>> pairs = {
        {"a.b/app.config", "1"}, {"a/b/app.config", "2"}, {"a/b/app.config", "10"}, {"a/app.config", "9"}};
    // Path comparison works component by component, so a/ comes before a.b/ even though '.' is
    // below '/' in plain string order. Versions compare as text, so 10 precedes 2.
    sort_redirect_pairs(pairs);
    EXPECT_THAT(pairs, ElementsAre(std::pair<stdfs::path, std::string>{"a/app.config", "9"},
                                   std::pair<stdfs::path, std::string>{"a/b/app.config", "10"},
                                   std::pair<stdfs::path, std::string>{"a/b/app.config", "2"},
                                   std::pair<stdfs::path, std::string>{"a.b/app.config", "1"}));
}

TEST(FindDuplicateRedirects, PerFileAndAssemblyInDocumentOrder) {
    const std::vector<BindingRedirect> redirects = {
        redirect("b/app.config", "Foo", "0-13", "13.0.0.0"),
        redirect("a/app.config", "Zed", "0-2", "2.0.0.0"),
        redirect("b/app.config", "Foo", "0-12", "12.0.0.0"),
        redirect("a/app.config", "Zed", "0-2", "2.0.0.0"),
        redirect("a/app.config", "Bar", "0-1", "1.0.0.0"),
        redirect("a/app.config", "bar", "0-1", "1.0.0.0"),  // another assembly
        redirect("c/app.config", "Foo", "0-13", "13.0.0.0"),
    };
    // Findings come sorted by config path, a before b, and each lists its new versions in document
    // order. bar differs from Bar in case and Foo occurs once in c, so neither is a duplicate.
    EXPECT_THAT(find_duplicate_redirects(redirects),
                ElementsAre(model::Finding(model::DuplicateRedirect{"a/app.config", "Zed", {"2.0.0.0", "2.0.0.0"}}),
                            model::Finding(model::DuplicateRedirect{"b/app.config", "Foo", {"13.0.0.0", "12.0.0.0"}})));
    EXPECT_THAT(find_duplicate_redirects({}), IsEmpty());
}

TEST(FindDuplicateRedirects, SameAssemblyTwiceWithOneVersionIsNoInconsistency) {
    const std::vector<BindingRedirect> redirects = {redirect("a/app.config", "Foo", "0-13", "13.0.0.0"),
                                                    redirect("a/app.config", "Foo", "0-13", "13.0.0.0")};
    // An exact repeat in one file is a duplicate, but with a single version text there is nothing
    // inconsistent.
    EXPECT_EQ(find_duplicate_redirects(redirects).size(), 1u);
    EXPECT_THAT(find_inconsistent_redirects(redirects), IsEmpty());
}

model::Project project_at(uint64_t id, const stdfs::path& path) {
    model::Project p;
    p.id = id;
    p.name = path.stem().string();
    p.path = path;
    return p;
}

TEST(BindingRedirectFindings, InvertedThenInconsistentThenDuplicate) {
    TempDir dir("findings");
    const auto xml = [](const std::string& blocks) {
        return "<configuration><runtime><assemblyBinding>" + blocks + "</assemblyBinding></runtime></configuration>";
    };
    // Builds one dependentAssembly with a single bindingRedirect, which the xml helper wraps in
    // configuration, runtime and assemblyBinding.
    const auto block = [](const std::string& name, const std::string& old_version, const std::string& new_version) {
        return "<dependentAssembly><assemblyIdentity name=\"" + name + "\"/><bindingRedirect oldVersion=\"" +
               old_version + "\" newVersion=\"" + new_version + "\"/></dependentAssembly>";
    };
    // The duplicate sits in the first file, the inverted redirect in the last.
    dir.write("a/a.csproj", "<Project/>");
    dir.write("a/app.config", xml(block("Dup", "0-1", "1.0.0.0") + block("Dup", "0-1", "1.0.0.0") +
                                  block("Foo", "0-2", "2.0.0.0")));
    dir.write("b/b.csproj", "<Project/>");
    dir.write("b/web.config", xml(block("Foo", "0-3", "3.0.0.0") + block("Inv", "0-5.0.0.0", "4.0.0.0")));
    std::vector<model::Project> projects = {project_at(1, dir.path() / "a/a.csproj"),
                                            project_at(2, dir.path() / "b/b.csproj")};
    const graph::ProjectGraph graph = graph::build_project_graph(std::move(projects), false);

    // Config paths in the findings are relative to the root passed here, as the expected
    // a/app.config and b/web.config show.
    const auto found = binding_redirect_findings(graph, dir.path());
    ASSERT_EQ(found.size(), 3u);
    // The inverted finding from the last file comes first and the duplicate from the first file
    // comes last: order is by kind before file position.
    EXPECT_EQ(found[0], model::Finding(model::InvertedRedirect{"b/web.config", "Inv", "0-5.0.0.0", "4.0.0.0"}));
    EXPECT_EQ(found[1], model::Finding(model::InconsistentRedirect{
                            "Foo", {{"a/app.config", "2.0.0.0"}, {"b/web.config", "3.0.0.0"}}}));
    EXPECT_EQ(found[2], model::Finding(model::DuplicateRedirect{"a/app.config", "Dup", {"1.0.0.0", "1.0.0.0"}}));

    const graph::ProjectGraph empty = graph::build_project_graph({}, false);
    // An empty graph yields no findings even though the config files are still on disk.
    EXPECT_THAT(binding_redirect_findings(empty, dir.path()), IsEmpty());
}

}  // namespace
}  // namespace ombrix::binding_redirects

/*
 * Tests find_redirect_causes, which pairs each binding redirect with the assembly references it
 * covers and lists redirects that cover none, and next_unused_redirect, which walks the redirects
 * past positions marked used. The helpers build redirects with a fixed new version, and assemblies
 * that hold only a path and a reference list. The case table sets the match rules: names are
 * compared ignoring ASCII case only, a version must lie inside the old range with missing parts
 * read as zero, and tokens are compared ignoring case only when both sides carry one.
 */
#include "binding_redirects/causes.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix::binding_redirects {
namespace {

namespace stdfs = std::filesystem;
using dotnet_dll::AssemblyInfo;
using dotnet_dll::AssemblyReference;
using dotnet_dll::AssemblyVersion;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The new version is fixed because matching never reads it; it only shows up in unused entries.
BindingRedirect redirect(const std::string& config, const std::string& name, const std::string& old_version,
                         std::optional<std::string> token = std::nullopt) {
    return BindingRedirect{config, name, old_version, "9.9.9.9", std::move(token)};
}

// Only the path and references are set, and the assembly's own identity stays default, which is
// enough for these cases.
AssemblyInfo assembly(const std::string& path, std::vector<AssemblyReference> references) {
    AssemblyInfo info;
    info.path = path;
    info.references = std::move(references);
    return info;
}

TEST(FindRedirectCauses, MatchRules) {
    struct Case {
        const char* what;
        BindingRedirect redirect;
        AssemblyReference reference;
        bool matches;
    };
    // Each case runs on its own with one redirect and one assembly, so it lands in exactly one of
    // causes or unused. An unparsable bound on either end means no match, and a bound part of
    // 70000 still counts as a bound above 1.65535.65535.65535.
    const std::vector<Case> cases = {
        {"name in another case", redirect("c", "Foo.Json", "0.0.0.0-13.0.0.0"), {"foo.json", std::nullopt, {13, 0, 0, 0}}, true},
        {"above the range", redirect("c", "Foo.Json", "0.0.0.0-13.0.0.0"), {"Foo.Json", std::nullopt, {13, 0, 0, 1}}, false},
        {"low end included", redirect("c", "Foo", "1.2.0.0-2.0.0.0"), {"Foo", std::nullopt, {1, 2, 0, 0}}, true},
        {"below the range", redirect("c", "Foo", "1.2.0.0-2.0.0.0"), {"Foo", std::nullopt, {1, 1, 65535, 65535}}, false},
        {"single version, equal", redirect("c", "Foo", "12.0.0.0"), {"Foo", std::nullopt, {12, 0, 0, 0}}, true},
        {"single version, other", redirect("c", "Foo", "12.0.0.0"), {"Foo", std::nullopt, {12, 0, 0, 1}}, false},
        {"bound above 65535", redirect("c", "Foo", "0.0.0.0-1.70000.0.0"), {"Foo", std::nullopt, {1, 65535, 65535, 65535}}, true},
        {"short bounds read with zeros", redirect("c", "Foo", "1.0-2"), {"Foo", std::nullopt, {2, 0, 0, 0}}, true},
        {"bad high end", redirect("c", "Foo", "1.0-x"), {"Foo", std::nullopt, {1, 0, 0, 0}}, false},
        {"bad low end", redirect("c", "Foo", "x-2.0"), {"Foo", std::nullopt, {1, 0, 0, 0}}, false},
        {"non-ASCII letters compare exactly", redirect("c", "Über", "0-9"), {"über", std::nullopt, {1, 0, 0, 0}}, false},
        {"other name of the same length", redirect("c", "Foo", "0-9"), {"Fop", std::nullopt, {1, 0, 0, 0}}, false},
        {"tokens in another case", redirect("c", "Foo", "0-9", "30AD4FE6B2A6AEED"), {"Foo", "30ad4fe6b2a6aeed", {1, 0, 0, 0}}, true},
        {"reference without token", redirect("c", "Foo", "0-9", "30ad4fe6b2a6aeed"), {"Foo", std::nullopt, {1, 0, 0, 0}}, true},
        {"redirect without token", redirect("c", "Foo", "0-9"), {"Foo", "30ad4fe6b2a6aeed", {1, 0, 0, 0}}, true},
        {"tokens differ", redirect("c", "Foo", "0-9", "30ad4fe6b2a6aeed"), {"Foo", "b03f5f7f11d50a3a", {1, 0, 0, 0}}, false},
        {"tokens of different lengths", redirect("c", "Foo", "0-9", "30ad4fe6"), {"Foo", "30ad4fe6b2a6aeed", {1, 0, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cause records the redirect's config and name as written, the reference's version and
        // the path of the referencing assembly.
        const RedirectCauses found = find_redirect_causes({c.redirect}, {assembly("bin/App.dll", {c.reference})});
        if (c.matches) {
            EXPECT_THAT(found.causes,
                        ElementsAre(RedirectCause{"c", c.redirect.assembly_name, c.reference.version, "bin/App.dll"}));
            EXPECT_THAT(found.unused, IsEmpty());
        } else {
            EXPECT_THAT(found.causes, IsEmpty());
            // An unmatched redirect is reported with both of its version texts as written,
            // including unparsable ones such as 1.0-x.
            EXPECT_THAT(found.unused, ElementsAre(UnusedRedirect{"c", c.redirect.assembly_name, c.redirect.old_version,
                                                                 c.redirect.new_version}));
        }
    }
}

TEST(FindRedirectCauses, OneCausePerMatchInAssemblyReferenceRedirectOrder) {
    const std::vector<BindingRedirect> redirects = {
        redirect("a/app.config", "Foo", "0.0.0.0-13.0.0.0"),
        redirect("a/app.config", "Unused", "0.0.0.0-1.0.0.0"),
        redirect("b/web.config", "FOO", "12.0.0.0"),
        redirect("b/web.config", "Bad", "1.0-x"),
    };
    const AssemblyVersion v12{12, 0, 0, 0}, v13{13, 0, 0, 0};
    const std::vector<AssemblyInfo> assemblies = {
        // A module without an Assembly row still contributes its references; the table names Foo twice.
        assembly("bin/a.dll", {{"foo", std::nullopt, v12}, {"Other", std::nullopt, v12}, {"Foo", std::nullopt, v12}}),
        assembly("bin/b.dll", {{"Foo", std::nullopt, v13}, {"Bad", std::nullopt, {1, 0, 0, 0}}}),
    };
    const RedirectCauses found = find_redirect_causes(redirects, assemblies);
    EXPECT_THAT(found.causes, ElementsAre(RedirectCause{"a/app.config", "Foo", v12, "bin/a.dll"},
                                          RedirectCause{"b/web.config", "FOO", v12, "bin/a.dll"},
                                          RedirectCause{"a/app.config", "Foo", v12, "bin/a.dll"},
                                          RedirectCause{"b/web.config", "FOO", v12, "bin/a.dll"},
                                          RedirectCause{"a/app.config", "Foo", v13, "bin/b.dll"}));
    // Unused entries keep input order. Bad stays unused despite a Bad reference, because its range
    // does not parse.
    EXPECT_THAT(found.unused, ElementsAre(UnusedRedirect{"a/app.config", "Unused", "0.0.0.0-1.0.0.0", "9.9.9.9"},
                                          UnusedRedirect{"b/web.config", "Bad", "1.0-x", "9.9.9.9"}));
}

TEST(FindRedirectCauses, EmptyInputs) {
    const std::vector<BindingRedirect> redirects = {redirect("a", "Foo", "0-1"), redirect("b", "Bar", "0-1")};
    // With no assemblies every redirect is unused. With no redirects nothing is reported, even
    // though references exist.
    const RedirectCauses no_assemblies = find_redirect_causes(redirects, {});
    EXPECT_THAT(no_assemblies.causes, IsEmpty());
    EXPECT_EQ(no_assemblies.unused.size(), 2u);
    const RedirectCauses no_redirects = find_redirect_causes({}, {assembly("x.dll", {{"Foo", std::nullopt, {}}})});
    EXPECT_THAT(no_redirects.causes, IsEmpty());
    EXPECT_THAT(no_redirects.unused, IsEmpty());
}

TEST(NextUnusedRedirect, PassesOverUsedPositions) {
    const std::vector<BindingRedirect> redirects = {redirect("a", "A", "1"), redirect("a", "B", "1"),
                                                    redirect("a", "C", "1"), redirect("a", "D", "1")};
    // used is shorter than the redirect list, and positions past its end count as unused, so D is
    // returned.
    const std::vector<bool> used = {true, false, true};  // D lies past the marks: unused
    size_t position = 0;
    std::vector<std::string> names;
    while (auto u = next_unused_redirect(redirects, used, position)) names.push_back(u->assembly_name);
    EXPECT_THAT(names, ElementsAre("B", "D"));
    // position moves past each returned redirect and stops at the list size, 4, after which no
    // further redirect comes back.
    EXPECT_EQ(position, 4u);
    EXPECT_FALSE(next_unused_redirect(redirects, used, position));
}

}  // namespace
}  // namespace ombrix::binding_redirects

// `lookup NAME`: matching simple, qualified and nested names, what each match carries from the
// metrics, references and endpoints documents, method lines and their signatures.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lookup/by_type.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::lookup {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A line is the name up to the first space, then white-space-separated tokens L<start>-<end>,
// loc=, cx= and f=; the first token opening with '[' ends the scan, and a repeated token
// overwrites the earlier one. A malformed value becomes zero, or no file for f=. An end past 32
// bits reads as 0, while loc takes the full 64-bit range.
TEST(ParseMethodLine, TokensBeforeTheAttributeList) {
    struct Case {
        const char* item;
        std::optional<ParsedMethod> expected;
    };
    // Each case gives the expected name, start line, end line, loc, cx and file, or nullopt when
    // the line has no space at all.
    const std::vector<Case> cases = {
        {"Get L12-20 loc=9 cx=2", ParsedMethod{"Get", 12, 20, 9, 2, std::nullopt}},
        {"Get L12-20 loc=9 cx=2 f=1 [Obsolete, Route('{id}')]", ParsedMethod{"Get", 12, 20, 9, 2, 1}},
        // Words inside the attribute list never reset the lines, counters or file.
        {"Get L12-20 loc=9 cx=2 [Obsolete('Use L1-2 f=3 loc=1'), f=4]", ParsedMethod{"Get", 12, 20, 9, 2, std::nullopt}},
        {"Get L12-20 loc=9 cx=2 f=1 [Obsolete('f=2 L3-4')]", ParsedMethod{"Get", 12, 20, 9, 2, 1}},
        {"M [A] L1-2", ParsedMethod{"M", 0, 0, 0, 0, std::nullopt}},
        {"M L5 loc=3 cx=1", ParsedMethod{"M", 0, 0, 3, 1, std::nullopt}},
        {"M Lx-7 loc=x cx=+4", ParsedMethod{"M", 0, 7, 0, 4, std::nullopt}},
        {"M L1-2 L3-4 f=1 f=x", ParsedMethod{"M", 3, 4, 0, 0, std::nullopt}},
        // The name ends at the first blank (not a tab); tokens are split at any white space.
        {"M\tL1-2  loc=5\u2003cx=6", ParsedMethod{"M\tL1-2", 0, 0, 5, 6, std::nullopt}},
        {"M L1-2\u2003loc=5\tcx=6 other", ParsedMethod{"M", 1, 2, 5, 6, std::nullopt}},
        {"M L1-4294967296 loc=18446744073709551615", ParsedMethod{"M", 1, 0, 18446744073709551615u, 0, std::nullopt}},
        {"NoSpace", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_method_line(c.item), c.expected) << c.item;
}

// File ids of Domain: 0 src/Domain/Customer.cs, 1 src/Domain/Outer.cs, 2 src/Domain/Part/Customer.Part.cs.
constexpr const char* kMetrics = R"(# metrics.yaml — test header
projects:
- name: Domain
  path: src/Domain/Domain.csproj
  source_files:
    src/Domain/Part: [Customer.Part.cs]
    src/Domain: [Customer.cs, Outer.cs]
  namespaces:
    Shop.Domain:
      class:
        Customer:
          loc: 40
          members: 3
          complexity: '7'
          spans:
          - f0:3-30
          - f2:1-12
          methods:
          - Save L10-24 loc=15 cx=3
          - Load L5-8 loc=4 cx=1 f=2 [Obsolete('Use L1-2 f=0 instead')]
          bases: [EntityBase, ICustomer, 5]
        Outer.Customer:
          loc: 5
          members: 1
          complexity: 1
          spans:
          - f1:4-9
          methods:
          - Run L5-8 loc=4 cx=1
          - NoSpace
          - M L5 loc=3 cx=1
          - Far L1-2 loc=1 cx=1 f=9
      interface:
        ICustomer:
          loc: 3
          members: 1
          complexity: 0
          spans:
          - f9:1-3
          methods:
          - Find L2-2 loc=1 cx=0
    <global>:
      class:
        Customer:
          loc: -1
          members: 0x10
          complexity: 0
          bases: [Customer]
- name: Billing
  path: src/Billing/Billing.csproj
  namespaces:
    Billing:
      class:
        Invoice:
          loc: 1
          members: 0
          complexity: 0
          bases: [Customer, Customer]
)";

// Billing appears twice under different paths, and Api lists Customer in two projects' resolved
// sets while its ambiguous list is empty; the tests expect each project name once and count only
// non-empty ambiguous lists.
constexpr const char* kReferences = R"(projects:
- name: Billing
  path: src/Billing/Billing.csproj
  resolved_cross_project:
    Domain: [Customer, Order]
  ambiguous:
    Customer: [Domain, Other]
- name: Api
  path: src/Api/Api.csproj
  resolved_cross_project:
    Domain: [Customer]
    Other: [Customer]
  ambiguous:
    Customer: []
- name: Billing
  path: src/Billing2/Billing.csproj
  resolved_cross_project:
    Domain: [Customer]
  ambiguous:
    Customer: [Domain]
)";

// Other also lists Shop.Domain.Customer, but only the endpoint of the project declaring the match
// is attached; the quoted route stays a string in the JSON.
constexpr const char* kEndpoints = R"(projects:
- name: Domain
  path: src/Domain/Domain.csproj
  endpoints:
  - kind: webapi-controller
    type: Shop.Domain.Customer
    route: '123'
    methods: [Save]
    users:
      Billing: [Invoice]
    dtos: [Order]
- name: Other
  path: other/Other.csproj
  endpoints:
  - kind: remoting
    type: Shop.Domain.Customer
)";

// Flattens each match to one string; a global type shows ns= with nothing after it.
std::vector<std::string> fqns(const TypeQueryResult& r) {
    std::vector<std::string> out;
    for (const auto& m : r.matches) out.push_back(m.fqn + " " + m.kind + " " + m.project + " ns=" + m.namespace_);
    return out;
}

// Artifacts sit under repo/.ombrix/gen, so source paths in method lines resolve against the
// repository folder, where the signature test writes its source.
class LookupByName : public ::testing::Test {
protected:
    void SetUp() override {
        gen_ = repo_.path() / ".ombrix" / "gen";
        repo_.write(".ombrix/gen/metrics.yaml", kMetrics);
        repo_.write(".ombrix/gen/references.yaml", kReferences);
        repo_.write(".ombrix/gen/endpoints.yaml", kEndpoints);
    }
    // Each query builds a fresh ArtifactSet but shares cache_, so parsed source files carry over
    // between queries in one test.
    TypeQueryResult query(std::string_view name, bool with_sig = false, bool min = false) {
        ArtifactSet artifacts(gen_);
        auto r = lookup_by_names(artifacts, name, with_sig, min, cache_);
        EXPECT_TRUE(r.ok()) << r.error().joined();
        return r.ok() ? std::move(*r) : TypeQueryResult{};
    }
    testing::TempDir repo_{"lookup-type"};
    stdfs::path gen_;
    // Shared by every query in one test and keyed by source path, as the signature test's count()
    // shows.
    SignatureCache cache_;
};

// Matches come in document order; a simple name also finds a nested type by its last segment, and
// the global type shows an empty namespace.
TEST_F(LookupByName, SimpleQualifiedAndNestedNames) {
    EXPECT_THAT(fqns(query("Customer")), ElementsAre("Shop.Domain.Customer class Domain ns=Shop.Domain",
                                                     "Shop.Domain.Outer.Customer class Domain ns=Shop.Domain",
                                                     "Customer class Domain ns="));
    // The text before the last '.' is the namespace, so Shop.Domain.Customer also takes the nested
    // Outer.Customer in Shop.Domain.
    EXPECT_THAT(fqns(query("Shop.Domain.Customer")), ElementsAre("Shop.Domain.Customer class Domain ns=Shop.Domain",
                                                                 "Shop.Domain.Outer.Customer class Domain ns=Shop.Domain"));
    // A nested type by its dotted path, alone or after its namespace.
    EXPECT_THAT(fqns(query("Outer.Customer")), ElementsAre("Shop.Domain.Outer.Customer class Domain ns=Shop.Domain"));
    EXPECT_THAT(fqns(query("Shop.Domain.Outer.Customer")),
                ElementsAre("Shop.Domain.Outer.Customer class Domain ns=Shop.Domain"));
    // A partial namespace such as Domain does not match, and names are case sensitive.
    EXPECT_THAT(query("Domain.Customer").matches, IsEmpty());
    EXPECT_THAT(query("customer").matches, IsEmpty());
    EXPECT_THAT(fqns(query("ICustomer")), ElementsAre("Shop.Domain.ICustomer interface Domain ns=Shop.Domain"));
}

// Dotted queries: the namespace rule for the text before the last '.', and a nested type's own
// dotted path, with or without its namespace.
TEST_F(LookupByName, DottedPathsOfNestedTypes) {
    // A classes document lists bare names per kind, with nested ones given by their dotted path.
    testing::TempDir dir("lookup-type");
    dir.write("classes.yaml", "projects:\n- name: A\n  path: a/A.csproj\n  namespaces:\n"
                              "    Acme:\n      class: [Outer, Outer.Inner, Outer.Inner.Deep, Inner]\n"
                              "    Outer:\n      class: [Inner]\n"
                              "    <global>:\n      class: [Top.Inner]\n");
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // Outer.Inner matches the nested Acme.Outer.Inner by its local path and the Inner in namespace
    // Outer by the namespace rule, each listed once.
    const std::vector<Case> cases = {
        // The simple name finds nested types as before.
        {"Inner", {"Acme.Outer.Inner class A ns=Acme", "Acme.Inner class A ns=Acme", "Outer.Inner class A ns=Outer",
                   "Top.Inner class A ns="}},
        // The local path, and a namespace named like the outer type, each once, in document order.
        {"Outer.Inner", {"Acme.Outer.Inner class A ns=Acme", "Outer.Inner class A ns=Outer"}},
        {"Acme.Outer.Inner", {"Acme.Outer.Inner class A ns=Acme"}},
        {"Outer.Inner.Deep", {"Acme.Outer.Inner.Deep class A ns=Acme"}},
        {"Acme.Outer.Inner.Deep", {"Acme.Outer.Inner.Deep class A ns=Acme"}},
        // The namespace rule still finds a nested type under its namespace.
        {"Acme.Inner", {"Acme.Outer.Inner class A ns=Acme", "Acme.Inner class A ns=Acme"}},
        {"Top.Inner", {"Top.Inner class A ns="}},
        // Only the whole local path or the whole full name counts.
        {"Inner.Deep", {}},
        {"Acme.Top.Inner", {}},
        {"<global>.Top.Inner", {}},
        {"AcmeXOuter.Inner", {}},
        {"outer.inner", {}},
    };
    for (const Case& c : cases) {
        ArtifactSet artifacts(dir.path());
        auto r = lookup_by_names(artifacts, c.query, false, false, cache_);
        ASSERT_TRUE(r.ok()) << r.error().joined();
        EXPECT_EQ(fqns(*r), c.expected) << c.query;
    }
}

TEST_F(LookupByName, MetricsOfAMatch) {
    const TypeQueryResult r = query("Customer");
    ASSERT_EQ(r.matches.size(), 3u);
    // Spans from two files are listed as path:start-end each, with file ids resolved through the
    // source_files order.
    const TypeMatch& partial = r.matches[0];
    EXPECT_EQ(partial.project_path, "src/Domain/Domain.csproj");
    EXPECT_THAT(partial.at, ElementsAre("src/Domain/Customer.cs:3-30", "src/Domain/Part/Customer.Part.cs:1-12"));
    EXPECT_EQ(partial.loc, 40u);
    EXPECT_EQ(partial.members, 3u);
    EXPECT_EQ(partial.complexity, std::nullopt);  // a quoted '7' is a text
    // The non-string 5 among the bases is dropped.
    EXPECT_THAT(partial.bases, ElementsAre("EntityBase", "ICustomer"));
    // Methods in two files: no methods_file, each line names its file.
    EXPECT_EQ(partial.methods_file, std::nullopt);
    // Save has no f= and here resolves to the first span's file; Load's f=2 gives the Part file,
    // and the L1-2 f=0 inside its attribute text changes nothing. Fields are joined by two spaces.
    EXPECT_THAT(partial.methods, ElementsAre("Save  src/Domain/Customer.cs:10-24  loc=15  cx=3",
                                             "Load  src/Domain/Part/Customer.Part.cs:5-8  loc=4  cx=1"));

    const TypeMatch& nested = r.matches[1];
    EXPECT_THAT(nested.at, ElementsAre("src/Domain/Outer.cs:4-9"));
    // NoSpace fails to parse and is dropped, M L5 shows 0-0, and Far's f=9, past the three listed
    // files, shows as f9.
    EXPECT_THAT(nested.methods, ElementsAre("Run  src/Domain/Outer.cs:5-8  loc=4  cx=1",
                                            "M  src/Domain/Outer.cs:0-0  loc=3  cx=1", "Far  f9:1-2  loc=1  cx=1"));

    const TypeMatch& global = r.matches[2];
    // A negative loc reads as absent, and the YAML hex 0x10 gives 16 members.
    EXPECT_EQ(global.loc, std::nullopt);
    EXPECT_EQ(global.members, 16u);
    EXPECT_EQ(global.complexity, 0u);
    EXPECT_THAT(global.at, IsEmpty());
    EXPECT_THAT(global.methods, IsEmpty());

    // A span or method file id beyond the file list is shown as "f{id}"; all methods in one file.
    const TypeQueryResult i = query("ICustomer");
    ASSERT_EQ(i.matches.size(), 1u);
    EXPECT_THAT(i.matches[0].at, ElementsAre("f9:1-3"));
    // When every method is in one file, methods_file names it and the lines carry only
    // L<start>-<end>.
    EXPECT_EQ(i.matches[0].methods_file, "f9");
    EXPECT_THAT(i.matches[0].methods, ElementsAre("Find  L2-2  loc=1  cx=0"));
    // The min flag drops loc and cx.
    EXPECT_THAT(query("ICustomer", false, true).matches[0].methods, ElementsAre("Find  L2-2"));
}

TEST_F(LookupByName, ReferencesAmbiguityAndSubclasses) {
    const TypeQueryResult r = query("Customer");
    // Every match gets the projects whose resolved_cross_project entry for Domain lists Customer,
    // in name order and each once.
    for (const auto& m : r.matches) EXPECT_THAT(m.referenced_by, ElementsAre("Api", "Billing")) << m.fqn;
    // Billing is listed once, though both Billing projects name it; Api's empty list does not
    // count.
    EXPECT_THAT(r.ambiguous_in, ElementsAre("Billing"));
    // Subclasses map each project to the types whose bases name Customer: Invoice lists it twice
    // yet appears once, and the global Customer, whose bases name Customer, appears without a
    // namespace.
    EXPECT_EQ(r.subclasses, (std::map<std::string, std::vector<std::string>>{{"Billing", {"Billing.Invoice"}},
                                                                             {"Domain", {"Customer"}}}));
    // Subclasses ignore the qualifier; a name without matches still has them.
    // A nested type's dotted path goes by its simple name here too.
    const TypeQueryResult nested = query("Outer.Customer");
    ASSERT_EQ(nested.matches.size(), 1u);
    EXPECT_THAT(nested.matches[0].referenced_by, ElementsAre("Api", "Billing"));
    EXPECT_THAT(nested.ambiguous_in, ElementsAre("Billing"));
    EXPECT_EQ(nested.subclasses, r.subclasses);
    const TypeQueryResult none = query("Nowhere.Customer");
    EXPECT_THAT(none.matches, IsEmpty());
    EXPECT_THAT(none.ambiguous_in, ElementsAre("Billing"));
    EXPECT_EQ(none.subclasses, r.subclasses);
    // ICustomer's subclass is the fully named Shop.Domain.Customer, from its bases list.
    EXPECT_EQ(query("ICustomer").subclasses,
              (std::map<std::string, std::vector<std::string>>{{"Domain", {"Shop.Domain.Customer"}}}));
}

TEST_F(LookupByName, EndpointOfTheDeclaringProject) {
    const TypeQueryResult r = query("Customer");
    ASSERT_EQ(r.matches.size(), 3u);
    // Only the first match, whose full name and project equal the Domain endpoint's, carries one;
    // the dump keeps document key order.
    ASSERT_TRUE(r.matches[0].endpoint.has_value());
    EXPECT_EQ(r.matches[0].endpoint->dump(),
              R"({"kind":"webapi-controller","type":"Shop.Domain.Customer","route":"123","methods":["Save"],)"
              R"("users":{"Billing":["Invoice"]},"dtos":["Order"]})");
    // Outer.Customer and the global Customer differ from the endpoint's type, so they carry none.
    EXPECT_FALSE(r.matches[1].endpoint.has_value());
    EXPECT_FALSE(r.matches[2].endpoint.has_value());
    // Under min the users mapping is dropped and the other keys are kept.
    const TypeQueryResult min = query("Customer", true, true);
    EXPECT_EQ(min.matches[0].endpoint->dump(),
              R"({"kind":"webapi-controller","type":"Shop.Domain.Customer","route":"123","methods":["Save"],)"
              R"("dtos":["Order"]})");
}

TEST_F(LookupByName, SignaturesFromTheSourceFilesOncePerRun) {
    repo_.write("src/Domain/Customer.cs", "namespace Shop.Domain;\n\n\n"
                                          "public partial class Customer\n{\n"
                                          "    // five more lines\n\n\n\n"
                                          "    public void Save(int id,\n                     string name)\n    {\n    }\n}\n");
    // The full name picks both Shop.Domain types, so the nested type's method files are looked up
    // too.
    const TypeQueryResult r = query("Shop.Domain.Customer", true);
    // Load's file does not exist, so its line keeps the plain name.
    EXPECT_THAT(r.matches[0].methods, ElementsAre("public void Save(int id, string name)  src/Domain/Customer.cs:10-24  loc=15  cx=3",
                                                  "Load  src/Domain/Part/Customer.Part.cs:5-8  loc=4  cx=1"));
    // Each file named by a method line was parsed once, missing ones included; the next query uses
    // the cache, even after the file has gone.
    EXPECT_EQ(cache_.size(), 4u);
    EXPECT_TRUE(cache_.count("src/Domain/Customer.cs"));
    stdfs::remove(repo_.path() / "src/Domain/Customer.cs");
    EXPECT_EQ(query("Customer", true).matches[0].methods[0],
              "public void Save(int id, string name)  src/Domain/Customer.cs:10-24  loc=15  cx=3");
    // No signatures without the switch or under --min.
    EXPECT_EQ(query("Customer", false).matches[0].methods[0], "Save  src/Domain/Customer.cs:10-24  loc=15  cx=3");
    EXPECT_EQ(query("Customer", true, true).matches[0].methods[0], "Save  src/Domain/Customer.cs:10-24");
}

// With only a classes document there are no spans, metrics or methods, even with signatures on,
// and no bases, so no subclasses; references without a path still give B, and the endpoint matches
// N.Customer by full name.
TEST_F(LookupByName, ClassesDocumentAlone) {
    testing::TempDir dir("lookup-type");
    dir.write("classes.yaml", "projects:\n- name: A\n  path: a/A.csproj\n  namespaces:\n    <global>:\n"
                              "      class: [Outer.Customer, Other, 5]\n    N:\n      record: [Customer]\n");
    dir.write("endpoints.yaml", "projects:\n- name: A\n  path: a/A.csproj\n  endpoints:\n  - {kind: remoting, type: N.Customer}\n");
    dir.write("references.yaml", "projects:\n- name: B\n  resolved_cross_project:\n    A: [Customer]\n");
    ArtifactSet artifacts(dir.path());
    auto r = lookup_by_names(artifacts, "Customer", true, false, cache_);
    ASSERT_TRUE(r.ok()) << r.error().joined();
    // The non-string 5 is skipped.
    EXPECT_THAT(fqns(*r), ElementsAre("Outer.Customer class A ns=", "N.Customer record A ns=N"));
    for (const auto& m : r->matches) {
        EXPECT_THAT(m.at, IsEmpty());
        EXPECT_EQ(m.loc, std::nullopt);
        EXPECT_THAT(m.methods, IsEmpty());
        EXPECT_THAT(m.referenced_by, ElementsAre("B"));
    }
    EXPECT_FALSE(r->matches[0].endpoint.has_value());
    EXPECT_TRUE(r->matches[1].endpoint.has_value());
    EXPECT_THAT(r->subclasses, IsEmpty());
}

TEST_F(LookupByName, ArtifactErrorsEndTheQuery) {
    struct Case {
        const char* file;
        const char* bytes;
        const char* context;
    };
    // Each damaged document fails the whole query, whether or not metrics alone could answer; the
    // invalid byte in references fails at reading, the rest at parsing.
    for (const Case& c : {Case{"metrics.yaml", "", "parsing"}, Case{"classes.yaml", "a: [", "parsing"},
                          Case{"references.yaml", "\xfe", "reading"}, Case{"endpoints.yaml", "a: 1\na: 2\n", "parsing"}}) {
        testing::TempDir dir("lookup-type");
        // Each case starts from the sound metrics document and then writes the damaged file, which
        // for metrics.yaml replaces it.
        dir.write("metrics.yaml", kMetrics);
        dir.write(c.file, c.bytes);
        ArtifactSet artifacts(dir.path());
        auto r = lookup_by_names(artifacts, "Customer", false, false, cache_);
        ASSERT_FALSE(r.ok()) << c.file;
        EXPECT_EQ(r.error().message(), std::string(c.context) + " " + (dir.path() / c.file).string());
    }
    // A folder with neither metrics.yaml nor classes.yaml is an error whose whole chain is one
    // sentence naming that folder.
    ArtifactSet missing(repo_.path() / "missing");
    auto none = lookup_by_names(missing, "Customer", false, false, cache_);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().joined(),
              "atlas dir " + (repo_.path() / "missing").string() + " contains neither metrics.yaml nor classes.yaml");
}

}  // namespace
}  // namespace ombrix::lookup

// `ombrix lookup` as an agent runs it: artifacts written for a copy of the sample repository by the
// document writers, the binary run from inside the repository, its answer read back as YAML.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/paths.hpp"
#include "core/yaml_reader.hpp"
#include "documents/classes.hpp"
#include "documents/endpoints_document.hpp"
#include "documents/metrics.hpp"
#include "documents/references_document.hpp"
#include "endpoints/endpoints.hpp"
#include "lookup/by_type.hpp"
#include "references/references.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"
#include "support/run.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_bombs.hpp"

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Discovers and scans the repository at `root` and writes its metrics, classes, references and
// endpoints documents, each after a comment header, into root/.ombrix/gen.
void write_artifacts(const stdfs::path& root) {
    // The same path classification is given to discovery, the scan and every document builder
    // below.
    const paths::InputPath input = paths::classify_input_path(root);
    auto projects = sln::discover_projects(input);
    // An ASSERT in a void helper returns only from this helper, and the calling SetUpTestSuite
    // carries on.
    ASSERT_TRUE(projects.ok()) << projects.error().joined();
    ::testing::internal::CaptureStderr();
    const Status scanned = source_scan::scan_projects(*projects, input);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scanned.ok()) << scanned.error().joined();

    // lookup searches for this folder by walking up from its working folder (see
    // ArgumentsAndAtlasFolder).
    const stdfs::path gen = root / ".ombrix" / "gen";
    stdfs::create_directories(gen);
    // Each document is written after a two-line comment header, so lookup must read past leading
    // comments. An ASSERT in this lambda returns only from the lambda, and that document is then
    // not written.
    auto write = [&](const char* name, const Result<std::string>& body) {
        ASSERT_TRUE(body.ok()) << name;
        std::ofstream out(gen / name, std::ios::binary);
        out << "# " << name << " — written by the test\n#\n" << *body;
    };
    write("metrics.yaml", documents::render_metrics(documents::build_metrics_artifact(*projects, input), true, false));
    write("classes.yaml", documents::render_classes(documents::build_classes_artifact(*projects, input), true, false));
    write("references.yaml", documents::render_references(references::resolve_references(*projects, input), true, false));
    // The callback gives the same text for every path it is passed.
    write("endpoints.yaml",
          documents::render_endpoints(endpoints::detect_endpoints(*projects, input, [](const stdfs::path&) { return "app"; }),
                                      true, false));
}

// args is taken by value so the subcommand name can be put in front without touching the caller's
// vector.
test::RunResult lookup(std::vector<std::string> args, const stdfs::path& cwd) {
    args.insert(args.begin(), "lookup");
    return test::run_ombrix_plain(args, cwd);
}

// Checks that the run succeeded with nothing on standard error, then parses standard output as
// YAML and converts it to JSON so tests can index it. On a parse failure it returns an empty Json,
// with the failure already recorded by the EXPECT.
Json answer_of(const test::RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto node = yaml::parse(r.out);
    EXPECT_TRUE(node.ok()) << r.out;
    if (!node.ok()) return Json();
    auto json = yaml::to_json(*node);
    return json.ok() ? std::move(*json) : Json();
}

// Copies a JSON array of strings into a vector; get<std::string> throws on any other element.
std::vector<std::string> texts(const Json& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t.get<std::string>());
    return out;
}

// One copy of the sample and one artifact write are made in SetUpTestSuite and shared by every
// test in the suite, which only read them. copy_ is created there and deleted in
// TearDownTestSuite.
class LookupShop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        copy_ = new testing::TempDir("lookup-shop");
        stdfs::copy(stdfs::path(OMBRIX_EXAMPLES) / "shop", shop(), stdfs::copy_options::recursive);
        write_artifacts(shop());
    }
    static void TearDownTestSuite() { delete copy_; }
    static stdfs::path shop() { return copy_->path() / "shop"; }
    // Tests run lookup from this subfolder, so the answer depends on the walk up to the
    // repository's .ombrix/gen.
    static stdfs::path domain() { return shop() / "src" / "Shop.Domain"; }
    static testing::TempDir* copy_;
};
testing::TempDir* LookupShop::copy_ = nullptr;

// Order is a partial class, so "at" lists one span per file in byte order: "Order.Pricing.cs"
// comes before "Order.cs" because 'P' sorts below 'c'. The expected AddLine line has loc=18, which
// is 49 - 32 + 1.
TEST_F(LookupShop, TypeFromInsideASubFolder) {
    const Json answer = answer_of(lookup({"Order"}, domain()));
    ASSERT_EQ(answer["types"].size(), 1u);
    const Json& result = answer["types"][0];
    EXPECT_EQ(result["query"], "Order");
    ASSERT_EQ(result["matches"].size(), 1u) << answer.dump(2);
    const Json& order = result["matches"][0];
    EXPECT_EQ(order["fqn"], "Shop.Domain.Order");
    EXPECT_EQ(order["kind"], "class");
    EXPECT_EQ(order["project"], "Shop.Domain");
    EXPECT_EQ(order["project_path"], "src/Shop.Domain/Shop.Domain.csproj");
    EXPECT_EQ(order["namespace"], "Shop.Domain");
    // A partial class: one span per file, the span starting at its declaration.
    EXPECT_THAT(texts(order["at"]), ElementsAre("src/Shop.Domain/Order.Pricing.cs:6-48", "src/Shop.Domain/Order.cs:8-80"));
    // loc must be written as an unsigned number, not as text.
    EXPECT_TRUE(order["loc"].is_number_unsigned());
    // Methods in two files: each line names its file, with the signature from the source.
    EXPECT_FALSE(order.contains("methods_file"));
    EXPECT_THAT(texts(order["methods"]),
                Contains("public void AddLine(string sku, int quantity, Money unitPrice)  src/Shop.Domain/Order.cs:32-49  "
                         "loc=18  cx=2"));
    EXPECT_THAT(texts(order["methods"]), Contains(HasSubstr("public Money Total(string? couponCode, bool isMember)  "
                                                            "src/Shop.Domain/Order.Pricing.cs:")));
    EXPECT_THAT(texts(order["referenced_by"]), Contains("Shop.Domain.Tests"));

    // One file, with bases and an endpoint.
    const Json api = answer_of(lookup({"OrdersController"}, shop() / "legacy"));
    const Json& controller = api["types"][0]["matches"][0];
    EXPECT_EQ(controller["fqn"], "Shop.Api.Controllers.OrdersController");
    EXPECT_THAT(texts(controller["bases"]), ElementsAre("ControllerBase"));
    EXPECT_EQ(controller["methods_file"], "src/Shop.Api/Controllers/OrdersController.cs");
    EXPECT_THAT(texts(controller["methods"]), Contains(HasSubstr("  L")));
    EXPECT_EQ(controller["endpoint"]["kind"], "webapi-controller");
}

TEST_F(LookupShop, TypesOfAFile) {
    const Json answer = answer_of(lookup({"--file", "Order.cs"}, domain()));
    EXPECT_FALSE(answer.contains("types"));
    const Json& result = answer["files"][0];
    EXPECT_EQ(result["query"], "Order.cs");
    ASSERT_EQ(result["matches"].size(), 1u) << answer.dump(2);
    EXPECT_EQ(result["matches"][0]["file"], "src/Shop.Domain/Order.cs");
    EXPECT_EQ(result["matches"][0]["project"], "Shop.Domain");
    EXPECT_THAT(texts(result["matches"][0]["types"]), ElementsAre("Shop.Domain.Order L8-80", "Shop.Domain.OrderLine L82-82"));
}

// --no-sig drops the signature and keeps the name, and --min also drops loc and cx. Each answer
// must be strictly shorter than the one before.
TEST_F(LookupShop, NoSigAndMinShortenTheAnswer) {
    const auto full = lookup({"Order"}, domain());
    const auto no_sig = lookup({"Order", "--no-sig"}, domain());
    const auto min = lookup({"--min", "Order"}, domain());
    const std::vector<std::string> plain = texts(answer_of(no_sig)["types"][0]["matches"][0]["methods"]);
    const std::vector<std::string> short_lines = texts(answer_of(min)["types"][0]["matches"][0]["methods"]);
    EXPECT_THAT(plain, Contains("AddLine  src/Shop.Domain/Order.cs:32-49  loc=18  cx=2"));
    EXPECT_THAT(short_lines, Contains("AddLine  src/Shop.Domain/Order.cs:32-49"));
    EXPECT_LT(no_sig.out.size(), full.out.size());
    EXPECT_LT(min.out.size(), no_sig.out.size());
}

// The questions an agent asks of the sample's generic repository and nested record: who uses the
// generic (through `Repository<Customer>` in a base list and in a constructor), the nested type by
// its dotted path, and files named the way a shell hands them over.
TEST_F(LookupShop, GenericNestedAndPathQueries) {
    // referenced_by lists the projects that use the generic, and subclasses groups derived types
    // by project.
    const Json repo = answer_of(lookup({"Repository"}, shop()));
    const Json& generic = repo["types"][0]["matches"][0];
    EXPECT_EQ(generic["fqn"], "Shop.Domain.Repository");
    EXPECT_THAT(texts(generic["referenced_by"]), ElementsAre("Contoso.Shop.Api", "Shop.Data"));
    EXPECT_THAT(texts(repo["types"][0]["subclasses"]["Shop.Data"]), ElementsAre("Shop.Data.SqlCustomerRepository"));

    // The short and the full dotted path each give exactly one match, the same nested record.
    const Json nested = answer_of(lookup({"Customer.Address", "Shop.Domain.Customer.Address", "--no-sig"}, shop()));
    ASSERT_EQ(nested["types"].size(), 2u);
    for (const Json& result : nested["types"]) {
        ASSERT_EQ(result["matches"].size(), 1u) << result.dump(2);
        EXPECT_EQ(result["matches"][0]["fqn"], "Shop.Domain.Customer.Address");
    }

    // The same file is named three ways: "./" from the root, "../" from src, and an absolute path
    // from legacy. The query is echoed as typed, while the match is always relative to the
    // repository.
    const std::string file = "src/Shop.Domain/Customer.cs";
    const struct {
        stdfs::path from;
        std::string query;
    } forms[] = {
        {shop(), "./" + file},
        {shop() / "src", "../" + file},
        {shop() / "legacy", (shop() / file).string()},
    };
    for (const auto& f : forms) {
        const Json answer = answer_of(lookup({"--file", f.query}, f.from));
        const Json& result = answer["files"][0];
        EXPECT_EQ(result["query"], f.query);
        ASSERT_EQ(result["matches"].size(), 1u) << f.query;
        EXPECT_EQ(result["matches"][0]["file"], file);
    }
}

// Unmatched queries are written with only their "query" key and no "matches". The run still exits
// with 0.
TEST_F(LookupShop, UnknownNameAnswersWithoutMatches) {
    const auto r = lookup({"NoSuchType", "--file", "Nothing.cs"}, domain());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "types:\n- query: NoSuchType\nfiles:\n- query: Nothing.cs\n");
}

// endpoints.yaml holds an unterminated flow sequence. A type query reads it, fails with status 1
// and prints nothing on standard output, so no partial answer appears.
TEST_F(LookupShop, NothingPrintedWhenAQueryFails) {
    testing::TempDir broken("lookup-broken");
    for (const char* name : {"metrics.yaml", "classes.yaml", "references.yaml"}) {
        stdfs::copy_file(shop() / ".ombrix" / "gen" / name, broken.path() / name);
    }
    broken.write("endpoints.yaml", "projects: [\n");
    const auto r = lookup({"Order", "--atlas-dir", broken.path().string()}, domain());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("Error: parsing " + (broken.path() / "endpoints.yaml").string()));
    // The file query alone does not read the endpoints document.
    EXPECT_EQ(lookup({"--file", "Order.cs", "--atlas-dir", broken.path().string()}, domain()).status, 0);

    // A folder that does not exist reports that neither expected document was found.
    const auto missing = lookup({"Order", "--atlas-dir", "no/such/dir"}, domain());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error: atlas dir no/such/dir contains neither metrics.yaml nor classes.yaml\n");
}

// No .ombrix/gen exists above a fresh temporary folder. A run with no query at all is a usage
// error, and both cases exit with 1.
TEST(LookupCommand, ArgumentsAndAtlasFolder) {
    testing::TempDir dir("lookup-none");
    const auto none = lookup({"Order"}, dir.path());
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "Error: no `.ombrix/gen` found walking up from " + dir.path().string() +
                            ". Run `ombrix init` at the repo root, or pass --atlas-dir.\n");

    const auto nothing = lookup({}, dir.path());
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err, "Error: pass at least one type name or `--file <path>`\n");
}

// A nested type asked for by its dotted path, and one file named from the working folder in each
// form an agent passes; every answer of one run is the answer each query gives alone.
class LookupNestedRepo : public ::testing::Test {
protected:
    // Three files are laid out: Outer with a nested Inner in Acme, a separate top-level Inner in
    // Acme.Other, and another Outer in Acme.Lib under lib/. Every file is listed under the single
    // root project App.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir("lookup-nested");
        dir_->write("repo/App.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n");
        dir_->write("repo/src/Outer.cs", "namespace Acme;\n\npublic class Outer\n{\n    public class Inner\n    {\n"
                                         "        public void Run() { }\n    }\n}\n");
        dir_->write("repo/src/Inner.cs", "namespace Acme.Other;\n\npublic class Inner { }\n");
        dir_->write("repo/lib/Outer.cs", "namespace Acme.Lib;\n\npublic class Outer { }\n");
        write_artifacts(root());
    }
    static void TearDownTestSuite() { delete dir_; }
    static stdfs::path root() { return dir_->path() / "repo"; }
    static testing::TempDir* dir_;
};
testing::TempDir* LookupNestedRepo::dir_ = nullptr;

// Returns an empty list when "matches" is absent, which is how an unmatched query is written.
std::vector<std::string> fqns_of(const Json& result) {
    std::vector<std::string> out;
    if (!result.contains("matches")) return out;
    for (const auto& m : result["matches"]) out.push_back(m["fqn"].get<std::string>());
    return out;
}

TEST_F(LookupNestedRepo, NestedTypesByTheirDottedPath) {
    const Json answer = answer_of(lookup({"Outer.Inner", "Acme.Outer.Inner", "Inner", "Other.Outer.Inner"}, root() / "src"));
    ASSERT_EQ(answer["types"].size(), 4u) << answer.dump(2);
    EXPECT_THAT(fqns_of(answer["types"][0]), ElementsAre("Acme.Outer.Inner"));
    EXPECT_THAT(texts(answer["types"][0]["matches"][0]["at"]), ElementsAre("src/Outer.cs:5-8"));
    EXPECT_THAT(texts(answer["types"][0]["matches"][0]["methods"]), ElementsAre("public void Run()  L7-7  loc=1  cx=0"));
    EXPECT_THAT(fqns_of(answer["types"][1]), ElementsAre("Acme.Outer.Inner"));
    EXPECT_THAT(fqns_of(answer["types"][2]), ElementsAre("Acme.Outer.Inner", "Acme.Other.Inner"));
    EXPECT_THAT(fqns_of(answer["types"][3]), ElementsAre());
}

// The indentation of these blocks matches their place as items of the "matches" list. Lookup lists
// lib/ before src/ because it sorts paths in byte order.
TEST_F(LookupNestedRepo, FilesNamedFromTheWorkingFolder) {
    const std::string outer_cs = "file: src/Outer.cs\n    project: App\n    project_path: App.csproj\n    types:\n"
                                 "    - Acme.Outer L3-9\n    - Acme.Outer.Inner L5-8\n";
    const std::string lib_cs = "file: lib/Outer.cs\n    project: App\n    project_path: App.csproj\n    types:\n"
                               "    - Acme.Lib.Outer L3-3\n";
    struct Case {
        stdfs::path from;
        std::vector<std::string> args;
        std::string out;
    };
    // From src, the relative --atlas-dir "../.ombrix/gen" is resolved against the working folder.
    const std::string abs = root().string();
    const std::vector<Case> cases = {
        {root(), {"--file", "./src/Outer.cs"}, "files:\n- query: ./src/Outer.cs\n  matches:\n  - " + outer_cs},
        {root() / "src", {"--file", "../src/Outer.cs"}, "files:\n- query: ../src/Outer.cs\n  matches:\n  - " + outer_cs},
        {root() / "lib", {"--file", abs + "/src/Outer.cs"},
         "files:\n- query: " + abs + "/src/Outer.cs\n  matches:\n  - " + outer_cs},
        {root() / "src", {"--file", "./Outer.cs", "--atlas-dir", "../.ombrix/gen"},
         "files:\n- query: ./Outer.cs\n  matches:\n  - " + outer_cs},
        // The plain suffix still finds both files.
        {root() / "src", {"--file", "Outer.cs"}, "files:\n- query: Outer.cs\n  matches:\n  - " + lib_cs + "  - " + outer_cs},
        // Outside the repository the typed text is a suffix: "/Outer.cs" ends both paths,
        // "../../Outer.cs" none.
        {root(), {"--file", "/Outer.cs"}, "files:\n- query: /Outer.cs\n  matches:\n  - " + lib_cs + "  - " + outer_cs},
        {root() / "src", {"--file", "../../Outer.cs"}, "files:\n- query: ../../Outer.cs\n"},
    };
    for (const Case& c : cases) {
        const auto r = lookup(c.args, c.from);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
}

// Each query is run alone, and its answer is split into the type part and the file part. The
// combined run must write all type answers first, then all file answers, each in the order given.
TEST_F(LookupNestedRepo, OneRunAnswersAsTheQueriesAlone) {
    const std::vector<std::vector<std::string>> queries = {
        {"Inner"}, {"Outer"}, {"Acme.Outer.Inner"}, {"--file", "./src/Outer.cs"}, {"--file", "Outer.cs"}};
    std::string types, files;
    std::vector<std::string> all;
    for (const auto& q : queries) {
        const auto r = lookup(q, root());
        ASSERT_EQ(r.status, 0) << r.err;
        std::string& part = q.front() == "--file" ? files : types;
        // find('\n') + 1 skips the first line, the "types:" or "files:" heading.
        part += r.out.substr(r.out.find('\n') + 1);  // without its "types:" or "files:" line
        all.insert(all.end(), q.begin(), q.end());
    }
    const auto together = lookup(all, root());
    EXPECT_EQ(together.status, 0) << together.err;
    EXPECT_EQ(together.out, "types:\n" + types + "files:\n" + files);
}

// A cloned repository may carry planted artifacts: an alias bomb ends in the parse error, a mapping
// of 100,000 equal complex keys is read as quickly as any other and answers as before.
TEST(LookupCommand, PlantedArtifactsEndCleanly) {
    // Both planted documents sit in their own atlas folder, passed with --atlas-dir.
    testing::TempDir dir("lookup-planted");
    dir.write("bomb/classes.yaml", testing::alias_bomb());
    dir.write("keys/classes.yaml", testing::complex_key_bomb(100'000) + "projects: []\n");
    const auto bomb = lookup({"Order", "--atlas-dir", (dir.path() / "bomb").string()}, dir.path());
    EXPECT_EQ(bomb.status, 1);
    EXPECT_EQ(bomb.out, "");
    EXPECT_EQ(bomb.err, "Error: parsing " + (dir.path() / "bomb" / "classes.yaml").string() + "\n\nCaused by:\n    " +
                            testing::kAliasBombMessage + "\n");

    // The time measured includes process start-up, so the bound is generous compared with one
    // pass.
    const auto start = std::chrono::steady_clock::now();
    const auto keys = lookup({"Order", "--atlas-dir", (dir.path() / "keys").string()}, dir.path());
    // Comparing every pair of these keys took over ten seconds; one pass takes a fraction of one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(keys.status, 0) << keys.err;
    // The key document also holds an empty projects list, so "Order" simply finds nothing.
    EXPECT_EQ(keys.out, "types:\n- query: Order\n");
}

// The scan numbers files by folder components ("A/Z" before "A.B"), the metrics document lists
// folder texts in byte order ("A.B" before "A/Z"): every span and method must still name its file.
TEST(LookupCommand, FileIdsFollowTheWrittenFolderOrder) {
    // Four layouts are covered: "A/Z" and "A.B" order differently by component and by byte, "-x"
    // is a folder name starting with a dash, and Root.cs has no folder at all.
    testing::TempDir dir("lookup-order");
    const stdfs::path root = dir.path() / "repo";
    dir.write("repo/P.csproj", "<Project Sdk=\"Microsoft.NET.Sdk\"></Project>\n");
    dir.write("repo/A/Z/Zed.cs", "namespace N;\n\npublic partial class Zed\n{\n    public void InZ() { }\n}\n");
    dir.write("repo/A.B/Zed.Part.cs", "namespace N;\n\npublic partial class Zed\n{\n\n    public void InB() { }\n}\n");
    dir.write("repo/-x/Dash.cs", "namespace N;\npublic class Dash { }\n");
    dir.write("repo/Root.cs", "namespace N;\n\n\npublic class Root { }\n");
    write_artifacts(root);

    // This calls the lookup library directly, without the binary, to inspect the match spans and
    // method lines.
    lookup::SignatureCache cache;
    lookup::ArtifactSet artifacts(root / ".ombrix" / "gen");
    auto zed = lookup::lookup_by_names(artifacts, "Zed", true, false, cache);
    ASSERT_TRUE(zed.ok()) << zed.error().joined();
    ASSERT_EQ(zed->matches.size(), 1u);
    EXPECT_THAT(zed->matches[0].at, ElementsAre("A/Z/Zed.cs:3-6", "A.B/Zed.Part.cs:3-7"));
    EXPECT_THAT(zed->matches[0].methods, ElementsAre("public void InZ()  A/Z/Zed.cs:5-5  loc=1  cx=0",
                                                     "public void InB()  A.B/Zed.Part.cs:6-6  loc=1  cx=0"));
    for (const auto& [name, at] : {std::pair{"Dash", "-x/Dash.cs:2-2"}, std::pair{"Root", "Root.cs:4-4"}}) {
        auto r = lookup::lookup_by_names(artifacts, name, false, false, cache);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r->matches.size(), 1u) << name;
        EXPECT_THAT(r->matches[0].at, ElementsAre(at));
    }
    // From the working folder A, both queries are suffixes. "Zed.cs" ends only A/Z/Zed.cs, and
    // "Part.cs" ends only A.B/Zed.Part.cs.
    const Json files = answer_of(lookup({"--file", "Zed.cs", "--file", "Part.cs"}, root / "A"));
    EXPECT_THAT(texts(files["files"][0]["matches"][0]["types"]), ElementsAre("N.Zed L3-6"));
    EXPECT_THAT(texts(files["files"][1]["matches"][0]["types"]), ElementsAre("N.Zed L3-7"));
}

}  // namespace
}  // namespace ombrix

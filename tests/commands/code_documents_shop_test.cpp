// The classes, metrics, references and endpoints documents built from a real scan of the sample
// repository: what an agent reading them would rely on.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/paths.hpp"
#include "documents/classes.hpp"
#include "documents/endpoints_document.hpp"
#include "documents/metrics.hpp"
#include "documents/references_document.hpp"
#include "endpoints/endpoints.hpp"
#include "model/path_compare.hpp"
#include "model/path_identity.hpp"
#include "references/references.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"
#include "support/temp_dir.hpp"

namespace ombrix {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::ElementsAre;

// The sample repository, copied so that the scan's cache is written outside the source tree.
class ShopDocuments : public ::testing::Test {
protected:
    // Runs once for the whole suite: it copies the sample, classifies the root, discovers the
    // projects and scans their sources. The three pointers it sets are shared by every test and
    // stay valid until TearDownTestSuite.
    static void SetUpTestSuite() {
        copy_ = new testing::TempDir("shop-docs");
        stdfs::copy(stdfs::path(OMBRIX_EXAMPLES) / "shop", copy_->path() / "shop", stdfs::copy_options::recursive);
        root_ = new paths::InputPath(paths::classify_input_path(copy_->path() / "shop"));
        auto found = sln::discover_projects(*root_);
        ASSERT_TRUE(found.ok()) << found.error().joined();
        projects_ = new std::vector<model::Project>(std::move(*found));
        ::testing::internal::CaptureStderr();
        // The scan's stderr is captured and thrown away, so that its messages stay out of the test
        // output.
        const Status scanned = source_scan::scan_projects(*projects_, *root_);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(scanned.ok()) << scanned.error().joined();
    }
    static void TearDownTestSuite() {
        // Deleted in the reverse order of creation.
        delete projects_;
        delete root_;
        delete copy_;
    }

    // The area by the folders below the root, a leading src folder skipped.
    static std::string area_of(const stdfs::path& project) {
        // The path is made relative to the document root before its first component is examined.
        // For example, src/Shop.Domain/Shop.Domain.csproj gives Shop.Domain, and a project under
        // legacy gives legacy.
        const stdfs::path rel = model::root_relative(project, model::document_root(*root_));
        auto it = rel.begin();
        if (it != rel.end() && *it == "src") ++it;
        // The result is "root" only when nothing is left, such as an empty relative path or one
        // that is just src.
        return it == rel.end() ? "root" : it->string();
    }

    // Static, because one scan is built once and then shared by every test in the suite.
    static testing::TempDir* copy_;
    static paths::InputPath* root_;
    static std::vector<model::Project>* projects_;
};
testing::TempDir* ShopDocuments::copy_ = nullptr;
paths::InputPath* ShopDocuments::root_ = nullptr;
std::vector<model::Project>* ShopDocuments::projects_ = nullptr;

// A failed render records a non-fatal failure and yields an empty Json instead of parsing.
Json parsed(const Result<std::string>& text) {
    EXPECT_TRUE(text.ok());
    return text.ok() ? Json::parse(*text) : Json();
}

TEST_F(ShopDocuments, EndpointsListEachKindWithRoutesVerbsAndUsers) {
    const auto report = endpoints::detect_endpoints(*projects_, *root_, area_of);
    // In this file, (false, true) gives JSON to parse, and (true, false) gives the YAML checked at
    // the end.
    const Json doc = parsed(documents::render_endpoints(report, false, true));
    std::vector<std::string> listed;
    // Every endpoint is flattened into "project area kind type" in document order, so one
    // comparison pins both which endpoints are present and their order.
    for (const auto& p : doc["projects"]) {
        for (const auto& e : p["endpoints"]) {
            listed.push_back(p["name"].get<std::string>() + " " + p["area"].get<std::string>() + " " +
                             e["kind"].get<std::string>() + " " + e["type"].get<std::string>());
        }
    }
    EXPECT_THAT(listed, ElementsAre("Contoso.Shop.Api Shop.Api webapi-controller Shop.Api.Controllers.CustomersController",
                                    "Contoso.Shop.Api Shop.Api webapi-controller Shop.Api.Controllers.OrdersController",
                                    "Contoso.Shop.Api Shop.Api signalr-hub Shop.Api.Hubs.ChatHub",
                                    "Shop.Contracts Shop.Contracts wcf-contract Shop.Contracts.IInventoryService",
                                    "Shop.Legacy legacy wcf-client Shop.Legacy.InventoryClient",
                                    "Shop.Legacy legacy remoting Shop.Legacy.InventoryHost"));

    // A method's dtos are the data it passes: the arguments of its generic types, not the generics.
    const Json& customers = doc["projects"][0]["endpoints"][0];
    // The dtos here are in alphabetical order. Customer comes from the method's data, not from a
    // generic wrapper.
    EXPECT_EQ(customers["methods"][0],
              Json::parse(R"({"name":"Get","verb":"GET","route":"{id:guid}","dtos":["CancellationToken","Customer","Guid"]})"));

    const Json& controller = doc["projects"][0]["endpoints"][1];
    // The controller's route keeps the [controller] token unexpanded.
    EXPECT_EQ(controller["route"], "api/[controller]");
    EXPECT_EQ(controller["methods"][0],
              Json::parse(R"({"name":"Get","verb":"GET","route":"{id:guid}","dtos":["CancellationToken","Guid","Order"]})"));
    EXPECT_EQ(controller["methods"][2]["name"], "Create");
    EXPECT_EQ(controller["methods"][2]["verb"], "POST");
    EXPECT_THAT(controller["dtos"].get<std::vector<std::string>>(), ::testing::Contains("CreateOrderRequest"));

    const Json& hub = doc["projects"][0]["endpoints"][2];
    EXPECT_EQ(hub["methods"][0]["name"], "SendMessage");
    EXPECT_EQ(hub["users"], Json::parse(R"({"Contoso.Shop.Api":["OrderNotifier"]})"));

    const Json& contract = doc["projects"][1]["endpoints"][0];
    // A method with no dtos is written as a bare name string, as Reserve is, instead of an object.
    EXPECT_EQ(contract["methods"], Json::parse(R"([{"name":"GetItem","dtos":["InventoryItem"]},)"
                                               R"({"name":"FindLowStock","dtos":["InventoryItem"]},"Reserve"])"));
    // A user entry is either a plain type name or an object listing the contract methods that type
    // calls, as StockReservations shows.
    EXPECT_EQ(contract["users"]["Shop.Legacy"],
              Json::parse(R"(["InventoryClient","InventoryService",)"
                          R"({"type":"StockReservations","calls":["FindLowStock","GetItem","Reserve"]}])"));
}

TEST_F(ShopDocuments, MetricsSpansPointAtTheFileThatHoldsTheType) {
    const Json doc = parsed(documents::render_metrics(documents::build_metrics_artifact(*projects_, *root_), false, true));
    const stdfs::path shop = model::document_root(*root_);
    size_t checked = 0;
    for (const auto& p : doc["projects"]) {
        std::vector<stdfs::path> files;  // numbered as a reader numbers them
        // source_files maps each folder to its file names. A file's position in the files vector
        // is the number after f in a span.
        for (const auto& [folder, names] : p["source_files"].items()) {
            for (const auto& n : names) files.push_back(shop / folder / n.get<std::string>());
        }
        for (const auto& [ns, kinds] : p["namespaces"].items()) {
            for (const auto& [kind, types] : kinds.items()) {
                for (const auto& [local, metrics] : types.items()) {
                    // The simple name is the text after the last dot. When there is no dot, rfind
                    // gives npos, npos + 1 wraps to 0, and the whole name is kept.
                    const std::string simple = local.substr(local.rfind('.') + 1);
                    for (const auto& span : metrics["spans"]) {
                        unsigned file = 0, first = 0, last = 0;
                        ASSERT_EQ(std::sscanf(span.get<std::string>().c_str(), "f%u:%u-%u", &file, &first, &last), 3);
                        ASSERT_LT(file, files.size());
                        std::ifstream in(files[file]);
                        std::string line, text;
                        // Lines are counted from 1 and read only up to last. The span's text must
                        // contain the simple name after a space, as in "class Order".
                        for (unsigned n = 1; std::getline(in, line) && n <= last; ++n) {
                            if (n >= first) text += line + "\n";
                        }
                        EXPECT_THAT(text, ::testing::HasSubstr(" " + simple)) << files[file] << " " << span;
                        ++checked;
                    }
                }
            }
        }
    }
    // Guards against passing with nothing checked, for example when no spans are written at all.
    EXPECT_GT(checked, 15u);
}

TEST_F(ShopDocuments, ClassesAndReferencesOfTheSample) {
    const Json classes = parsed(documents::render_classes(documents::build_classes_artifact(*projects_, *root_), false, true));
    // Index 3 relies on the fixed order of projects in the document.
    EXPECT_EQ(classes["projects"][3]["name"], "Shop.Domain");
    EXPECT_EQ(classes["projects"][3]["path"], "src/Shop.Domain/Shop.Domain.csproj");
    EXPECT_EQ(classes["projects"][3]["namespaces"]["Shop.Domain"]["enum"], Json::parse(R"(["OrderStatus"])"));

    const Json refs = parsed(documents::render_references(references::resolve_references(*projects_, *root_), false, true));
    const Json& legacy = refs["projects"][5];
    EXPECT_EQ(legacy["name"], "Shop.Legacy");
    EXPECT_EQ(legacy["resolved_cross_project"]["Shop.Contracts"], Json::parse(R"(["IInventoryService","InventoryItem"])"));
    // Every document is also written as YAML.
    for (const auto& text : {documents::render_classes(documents::build_classes_artifact(*projects_, *root_), true, false),
                             documents::render_references(references::resolve_references(*projects_, *root_), true, false)}) {
        ASSERT_TRUE(text.ok());
        // rfind at position 0 is a prefix test: the YAML must begin with the projects key and its
        // first list item.
        EXPECT_EQ(text->rfind("projects:\n- name: ", 0), 0u);
    }
}

}  // namespace
}  // namespace ombrix

// Writes a few encoded cache files into the folder given as the only argument, as fuzzing seeds.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cache/source_scan_cache.hpp"

namespace {

using namespace ombrix;
using model::TypeKind;

// Builds a cache whose values sit at the edges: the largest 32-bit unsigned value, numbers above
// 65535, non-ASCII names, an empty type entry and a negative first field.
cache::SourceScanCache rich() {
    model::MethodMetrics run{"Run", 12, 20, 9, 3, std::nullopt, {"[HttpGet(\"x\")]"}, {"Task", "Widget"},
                                   {{"repo", "Save"}, {"this.log", "Info"}}};
    model::MethodMetrics op{"<anonymous>", 70000, 70001, 2, 4294967295u, 7u, {}, {}, {}};
    model::TypeMetrics widget{300, 251, 65536, {{0, 10, 309}}, {run, op}, {"IWidget"}, {"[Serializable]"},
                                    {"Task", "Zürich"}, {{"_name", "String"}}};
    model::FileScan scan;
    scan.usings = {"System", "System.Linq"};
    scan.declared_namespaces = {"Acme.Ünïcode"};
    scan.declared_types = {{model::TypeKind::class_, "Acme.Widget"}, {model::TypeKind::record_struct, "Acme.Widget.Point"}};
    scan.types = {{"Acme.Widget", widget}, {"Acme.Widget.Point", {}}};
    // The same reference twice, so the seed carries a duplicate.
    scan.references = {"Task", "Task"};
    cache::SourceScanCache cache;
    cache["src/App/Widget.cs"] = {1'700'000'000'123'456'789, 12345, scan};
    // An entry with a negative first field and an empty scan.
    cache["src/App/Old.cs"] = {-1, 70000, {}};
    return cache;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cache_fuzz_seed DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const cache::SourceScanCache one{{"a.cs", {1, 3, {}}}};
    // Three seeds of growing size: an empty cache, one entry with an empty scan, and the rich one.
    const std::pair<const char*, cache::SourceScanCache> seeds[] = {{"empty.bin", {}}, {"one.bin", one}, {"rich.bin", rich()}};
    for (const auto& [name, c] : seeds) {
        // Rules value 1 matches kRules in cache_decode_fuzz, so its whole-file reader accepts
        // these seeds as they are.
        auto bytes = cache::encode_source_scan_file(c, 1);
        // A failed encode stops at once; seeds already written stay on disk.
        if (!bytes.ok()) return 1;
        std::ofstream(dir / name, std::ios::binary) << *bytes;
    }
    return 0;
}

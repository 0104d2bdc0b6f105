// artifacts_bench DIR: times `ombrix atlas DIR --output-dir OUT --full` with an empty source-scan
// cache (cold) and with the cache it left (warm), against the bare tree-sitter parse of the source
// files that the scan reads.
//
// Usage: artifacts_bench DIR [ROUNDS] [OUT]   (ROUNDS, default 3: the best round of each counts;
//   OUT, default a fresh folder under /tmp: where the artifact set goes)
// Every measured run is a process of its own, as a user's run is. The cache is written to
// DIR/.ombrix/cache/source_scan.bin, as the command would; the cold runs remove it first.
// Also printed, for the warm run: discovery alone and discovery with the scan, so that the
// remainder is building, rendering and writing the documents.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "artifacts/atlas_run.hpp"
#include "bench_support.hpp"
#include "cache/source_scan_cache.hpp"
#include "core/log.hpp"
#include "core/memory.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"

namespace stdfs = std::filesystem;
using ombrix::bench::Clock;
using ombrix::bench::seconds_since;
using namespace ombrix;

namespace {

double seconds_of(const std::string& text) { return std::atof(text.c_str()); }

std::string timed_atlas(const stdfs::path& dir, const stdfs::path& out) {
    artifacts::AtlasRequest request;
    request.path = dir;
    request.output_dir = out;
    request.check = true;
    request.references = true;
    const auto start = Clock::now();
    const Status st = artifacts::run_atlas(request);
    const double seconds = seconds_since(start);
    if (!st) {
        std::fprintf(stdout, "atlas failed: %s\n", st.error().joined().c_str());
        ::_exit(1);
    }
    return fmt::format("{}", seconds);
}

// Discovery alone, or discovery and the scan through the cache: the start of every run.
std::string timed_start(const stdfs::path& dir, bool scan) {
    const auto start = Clock::now();
    auto projects = sln::discover_projects(dir);
    if (!projects) ::_exit(1);
    if (scan && !source_scan::scan_projects(*projects, dir)) ::_exit(1);
    return fmt::format("{}", seconds_since(start));
}

}  // namespace

int main(int argc, char** argv) {
    // The same heap set-up as the ombrix binary, so the figures match what a user's run costs.
    memory::prefer_huge_pages(size_t{256} << 20);
    if (argc < 2) {
        std::fprintf(stderr, "usage: artifacts_bench DIR [ROUNDS] [OUT]\n");
        return 2;
    }
    const stdfs::path dir = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const stdfs::path out = argc > 3 ? stdfs::path(argv[3]) : stdfs::temp_directory_path() / fmt::format("ombrix-artifacts-bench-{}", ::getpid());
    const stdfs::path cache_file = cache::source_scan_cache_path(dir);
    log::init_from_env();

    // The files the scan reads, listed without a cache and read once into memory for the bare parse.
    auto projects = sln::discover_projects(dir);
    if (!projects) {
        std::fprintf(stderr, "%s\n", projects.error().joined().c_str());
        return 1;
    }
    const auto [texts, bytes] = bench::listed_source_texts(std::move(*projects));
    fmt::print("{} source files, {:.2f} MB; artifact set in {}\n", texts.size(), bytes / 1e6, out.string());

    double best_parse = 1e300, best_cold = 1e300, best_cold_scan = 1e300, best_warm = 1e300, best_discover = 1e300, best_scan = 1e300;
    auto bare = [&] {
        return seconds_of(bench::in_child([&] {
            size_t sink = 0;
            const auto start = Clock::now();
            for (const std::string& t : texts) sink += bench::bare_parse(t);
            return fmt::format("{} {}", seconds_since(start), sink);
        }));
    };
    for (int r = 0; r < rounds; ++r) {
        // Odd rounds run the command first, so that neither side always meets a quieter machine.
        if (r % 2 == 0) best_parse = std::min(best_parse, bare());
        std::error_code ec;
        stdfs::remove(cache_file, ec);
        best_cold = std::min(best_cold, seconds_of(bench::in_child([&] { return timed_atlas(dir, out); }, true)));
        stdfs::remove(cache_file, ec);
        best_cold_scan = std::min(best_cold_scan, seconds_of(bench::in_child([&] { return timed_start(dir, true); }, true)));
        if (r % 2 == 1) best_parse = std::min(best_parse, bare());
        best_warm = std::min(best_warm, seconds_of(bench::in_child([&] { return timed_atlas(dir, out); }, true)));
        best_discover = std::min(best_discover, seconds_of(bench::in_child([&] { return timed_start(dir, false); }, true)));
        best_scan = std::min(best_scan, seconds_of(bench::in_child([&] { return timed_start(dir, true); }, true)));
    }
    fmt::print("bare parse:        {:8.3f} s\n", best_parse);
    fmt::print("cold atlas --full: {:8.3f} s   ({:.3f} x bare parse)\n", best_cold, best_cold / best_parse);
    fmt::print("  cold discovery + scan:   {:8.3f} s\n", best_cold_scan);
    fmt::print("warm atlas --full: {:8.3f} s   (cold / warm = {:.1f})\n", best_warm, best_cold / best_warm);
    fmt::print("  warm discovery:          {:8.3f} s\n", best_discover);
    fmt::print("  warm discovery + scan:   {:8.3f} s\n", best_scan);
    fmt::print("  documents (the rest):    {:8.3f} s\n", best_warm - best_scan);
    return 0;
}

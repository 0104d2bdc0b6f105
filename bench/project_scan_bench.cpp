// project_scan_bench DIR: reads every project file under DIR, then times the project source scan
// with an empty cache (cold) and again with the cache it left (warm), against the bare tree-sitter
// parse of the same source files.
//
// Usage: project_scan_bench DIR [ROUNDS] [MODE]   (ROUNDS, default 3: the best round of each counts)
//   MODE "fresh" (default): every measured run in a process of its own, as a user runs the tool;
//   "inproc": all runs in this process, so later runs reuse the memory earlier ones touched;
//   "warm": only warm runs in fresh processes, for profiling them.
// The cache is written to DIR/.ombrix/cache/source_scan.bin, as the scan command would. The scan
// parses on every core; OMBRIX_JOBS=1 gives the one-thread figures (parallel_scan_bench compares).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "cache/source_scan_cache.hpp"
#include "bench_support.hpp"
#include "core/memory.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "core/walk.hpp"
#include "documents/scan_json.hpp"
#include "sln/csproj.hpp"
#include "source_scan/project_scan.hpp"
#include "source_scan/scan.hpp"
#include "source_scan/ts.hpp"

namespace stdfs = std::filesystem;
using ombrix::bench::Clock;
using ombrix::bench::seconds_since;
using namespace ombrix;

namespace {

// Bare parse: a new parser per file, as the extraction does; texts already in memory.
double time_bare_parse(const std::vector<std::string>& texts, size_t& sink) {
    const auto start = Clock::now();
    for (const std::string& t : texts) {
        sink += bench::bare_parse(t);
    }
    return seconds_since(start);
}

bool g_inproc = false;

template <typename Work>
std::string in_child(Work work) {
    return g_inproc ? work() : bench::in_child(work);
}

// The scan of all projects from `root`, timed; the text is "seconds hash-of-json-output".
std::string timed_scan(const std::vector<model::Project>& input, const stdfs::path& root) {
    std::vector<model::Project> projects = input;
    const auto start = Clock::now();
    Status st = source_scan::scan_projects(projects, root);
    const double seconds = seconds_since(start);
    if (!st) {
        std::fprintf(stderr, "scan failed: %s\n", st.error().joined().c_str());
        std::exit(1);
    }
    auto json = documents::render_scan_json(projects);
    return fmt::format("{} {}", seconds, std::hash<std::string>{}(json ? *json : std::string()));
}

// The extraction alone (parse and syntax walk) of the same texts, results dropped at once.
double time_bare_extraction(const std::vector<std::string>& texts, size_t& sink) {
    const auto start = Clock::now();
    for (const std::string& t : texts) {
        auto scan = source_scan::scan_source(t);
        if (scan) sink += scan->types.size();
    }
    return seconds_since(start);
}

struct Timed {
    double seconds = 0;
    std::string hash;
};

Timed parse_timed(const std::string& text) {
    const size_t space = text.find(' ');
    return {std::atof(text.substr(0, space).c_str()), space == std::string::npos ? std::string() : text.substr(space + 1)};
}

}  // namespace

int main(int argc, char** argv) {
    // The same heap set-up as the ombrix binary, so the figures match what a user's run costs.
    memory::prefer_huge_pages(size_t{256} << 20);
    if (argc < 2) {
        std::fprintf(stderr, "usage: project_scan_bench DIR [ROUNDS]\n");
        return 2;
    }
    const stdfs::path dir = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const stdfs::path cache_file = cache::source_scan_cache_path(dir);
    log::init_from_env();

    const std::vector<model::Project> projects = bench::read_projects(dir);
    g_inproc = argc > 3 && std::string_view(argv[3]) == "inproc";
    if (argc > 3 && std::string_view(argv[3]) == "warm") {
        double best = 1e300;
        for (int r = 0; r < rounds; ++r) best = std::min(best, parse_timed(in_child([&] { return timed_scan(projects, dir); })).seconds);
        fmt::print("warm scan:   {:8.3f} s\n", best);
        return 0;
    }

    // The files the scan lists, read once into memory for the bare parse.
    const auto [texts, bytes] = bench::listed_source_texts(projects);
    fmt::print("{} projects, {} source files, {:.2f} MB; runs {}\n", projects.size(), texts.size(), bytes / 1e6,
               g_inproc ? "in this process" : "each in a fresh process");

    double best_parse = 1e300, best_extract = 1e300, best_cold = 1e300, best_warm = 1e300;
    bool identical = true;
    size_t sink = 0;
    auto bare = [&] {
        return parse_timed(in_child([&] { return fmt::format("{} {}", time_bare_parse(texts, sink), sink); })).seconds;
    };
    for (int r = 0; r < rounds; ++r) {
        // Odd rounds scan first, so that neither side always runs on a quieter machine.
        if (r % 2 == 0) best_parse = std::min(best_parse, bare());
        best_extract = std::min(best_extract, parse_timed(in_child([&] {
            return fmt::format("{} {}", time_bare_extraction(texts, sink), sink);
        })).seconds);
        std::error_code ec;
        stdfs::remove(cache_file, ec);
        const Timed cold = parse_timed(in_child([&] { return timed_scan(projects, dir); }));
        if (r % 2 == 1) best_parse = std::min(best_parse, bare());
        const Timed warm = parse_timed(in_child([&] { return timed_scan(projects, dir); }));
        best_cold = std::min(best_cold, cold.seconds);
        best_warm = std::min(best_warm, warm.seconds);
        identical = identical && cold.hash == warm.hash;
    }
    std::error_code ec;
    fmt::print("bare parse:  {:8.3f} s\n", best_parse);
    fmt::print("extraction:  {:8.3f} s   ({:.3f} x bare parse)\n", best_extract, best_extract / best_parse);
    fmt::print("cold scan:   {:8.3f} s   ({:.3f} x bare parse)\n", best_cold, best_cold / best_parse);
    fmt::print("warm scan:   {:8.3f} s   (cold / warm = {:.1f})\n", best_warm, best_cold / best_warm);
    fmt::print("cache file:  {:.2f} MB; warm output identical to cold: {}\n",
               static_cast<double>(stdfs::file_size(cache_file, ec)) / 1e6, identical ? "yes" : "NO");
    return identical ? 0 : 1;
}

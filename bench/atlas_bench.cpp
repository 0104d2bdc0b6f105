// Times the atlas against project discovery, and its growth with the number of projects:
//   atlas_bench repo PATH [RUNS]   discovery alone, the scan table, building and writing the atlas
//   atlas_bench chain [RUNS]       build and write on generated chains of 1250 to 20000 projects
// Prints the median time of each step over RUNS runs (default 7): wall time for a repository,
// processor time for the chains.

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "atlas/atlas.hpp"
#include "atlas/atlas_document.hpp"
#include "bench_support.hpp"
#include "sln/discovery.hpp"
#include "core/log.hpp"
#include "report/project_report.hpp"

namespace {

using ombrix::bench::Clock;
using ombrix::bench::seconds_since;

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Median wall time of `step` in milliseconds; with `cpu`, median processor time instead, which a
// machine busy with other work disturbs less.
double median_ms(int runs, const std::function<void()>& step, bool cpu = false) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpu_start = cpu_seconds();
        step();
        ms.push_back((cpu ? cpu_seconds() - cpu_start : seconds_since(start)) * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

int repo(const std::filesystem::path& path, int runs) {
    auto projects = ombrix::sln::discover_projects(path);
    if (!projects) {
        fmt::print(stderr, "{}", projects.error().report());
        return 1;
    }
    size_t sink = 0;
    const double discover = median_ms(runs, [&] { sink += ombrix::sln::discover_projects(path)->size(); });
    const double table = median_ms(runs, [&] { sink += ombrix::report::render_scan_table(*projects).size(); });
    ombrix::atlas::Atlas atlas;
    const double build = median_ms(runs, [&] { atlas = ombrix::atlas::build_atlas(*projects, path); });
    const double yaml = median_ms(runs, [&] { sink += ombrix::atlas::render_atlas(atlas, true, false)->size(); });
    const double json = median_ms(runs, [&] { sink += ombrix::atlas::render_atlas(atlas, false, false)->size(); });
    const double scan_total = discover + table;
    const double atlas_total = discover + build + yaml;
    fmt::print("{} projects; median of {} runs (ms)\n", projects->size(), runs);
    fmt::print("  discovery {:8.2f}\n  scan table {:7.2f}\n  build atlas {:6.2f}\n  write yaml {:7.2f}\n"
               "  write json {:7.2f}\n",
               discover, table, build, yaml, json);
    fmt::print("  scan  = discovery + table      {:8.2f}\n  atlas = discovery + build + yaml {:6.2f}  ({:.2f}x)\n",
               scan_total, atlas_total, atlas_total / scan_total);
    return sink == 0;
}

// Project i references project i+1; paths lie under a folder that does not exist.
std::vector<ombrix::model::Project> chain(size_t n) {
    std::vector<ombrix::model::Project> projects(n);
    for (size_t i = 0; i < n; ++i) {
        auto& p = projects[i];
        p.id = i + 1;
        p.name = fmt::format("Demo.Chain.P{:05}", i);
        p.path = fmt::format("/nonexistent-ombrix/chain/src/P{:05}/P.csproj", i);
        p.target_frameworks = {"net8.0"};
        p.package_refs.push_back({"Serilog", "3.1.1", std::nullopt});
        if (i + 1 < n) p.project_refs.push_back(fmt::format("/nonexistent-ombrix/chain/src/P{:05}/P.csproj", i + 1));
    }
    return projects;
}

int chains(int runs) {
    fmt::print("processor time, median of {} runs\nprojects  build (ms)  yaml (ms)  build+yaml per project (us)\n", runs);
    size_t sink = 0;
    for (size_t n : {1250, 2500, 5000, 10000, 20000}) {
        const auto projects = chain(n);
        ombrix::atlas::Atlas atlas;
        const double build = median_ms(runs, [&] { atlas = ombrix::atlas::build_atlas(projects, "/nonexistent-ombrix/chain"); }, true);
        const double yaml = median_ms(runs, [&] { sink += ombrix::atlas::render_atlas(atlas, true, false)->size(); }, true);
        fmt::print("{:8}  {:10.2f}  {:9.2f}  {:10.2f}\n", n, build, yaml, (build + yaml) * 1000.0 / static_cast<double>(n));
    }
    return sink == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    ombrix::log::init_from_env();
    if (mode == "repo" && argc >= 3) return repo(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
    if (mode == "chain") return chains(argc > 2 ? std::max(1, std::atoi(argv[2])) : 7);
    fmt::print(stderr, "usage: atlas_bench repo PATH [RUNS] | atlas_bench chain [RUNS]\n");
    return 2;
}

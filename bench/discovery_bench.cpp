// Times project discovery on a folder, solution or project file:
//   discovery_bench PATH [RUNS] [--list]
// Prints the number of projects and the best and median wall time over RUNS runs (default 5);
// --list also prints each project's name, target frameworks and reference counts once.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "sln/discovery.hpp"
#include "core/log.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        fmt::print(stderr, "usage: discovery_bench PATH [RUNS] [--list]\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    int runs = 5;
    bool list = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--list") list = true;
        else runs = std::max(1, std::atoi(argv[i]));
    }
    ombrix::log::init_from_env();

    std::vector<double> millis;
    size_t count = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto projects = ombrix::sln::discover_projects(root);
        const auto end = std::chrono::steady_clock::now();
        if (!projects) {
            fmt::print(stderr, "{}", projects.error().report());
            return 1;
        }
        count = projects->size();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        if (list && run == 0) {
            for (const auto& p : *projects) {
                size_t unpinned = 0;
                for (const auto& pkg : p.package_refs) unpinned += pkg.version ? 0 : 1;
                fmt::print("{} [{}] {} pkgs={} unpinned={} projrefs={} asmrefs={}\n", p.name,
                           p.sdk_style ? "sdk" : "legacy", fmt::join(p.target_frameworks, ","),
                           p.package_refs.size(), unpinned, p.project_refs.size(), p.assembly_refs.size());
            }
        }
    }
    std::sort(millis.begin(), millis.end());
    fmt::print("{} projects; {} runs: best {:.1f} ms, median {:.1f} ms\n", count, runs, millis.front(),
               millis[millis.size() / 2]);
    return 0;
}

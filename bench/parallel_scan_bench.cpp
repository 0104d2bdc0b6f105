// parallel_scan_bench DIR [ROUNDS [CPU]]: the cold project source scan of DIR on every core this
// process may use against the same code on one processor alone, as `taskset -c CPU` runs it, each
// run in a fresh process with an empty cache; then the warm scan. Also times the whole `ombrix scan DIR
// --source-scan --format json` command (the binary beside bench/) both ways. Checks that the JSON
// output and the cache file are the same bytes whatever the number of workers.
//
// The serial part printed follows from the two cold figures by Amdahl's law (T1 = S + P,
// TN = S + P / N); contention between the workers (memory, a busy machine) counts into it, so it is
// an upper bound. The extraction alone (parse and syntax walk of the texts already in memory, one
// thread) is printed for comparison with the one-core scan.
//
// Let the machine be otherwise idle: the load average is printed before and after. On a virtual
// machine the processors need not be equally fast (their host threads are shared with other
// guests), so without CPU the one-core rounds go round the processors and the best one counts: the
// speed-up is then against the fastest single processor, not a slow one.

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "cache/source_scan_cache.hpp"
#include "core/fs.hpp"
#include "core/log.hpp"
#include "core/memory.hpp"
#include "core/parallel.hpp"
#include "documents/scan_json.hpp"
#include "source_scan/project_scan.hpp"
#include "source_scan/scan.hpp"

namespace stdfs = std::filesystem;
using ombrix::bench::Clock;
using ombrix::bench::seconds_since;
using namespace ombrix;

namespace {

std::string load_average() {
    auto text = fs::read_file("/proc/loadavg", 4096);
    if (!text) return "?";
    std::string s = *text;
    // The first three fields: 1, 5 and 15 minutes.
    size_t pos = 0;
    for (int i = 0; i < 3 && pos != std::string::npos; ++i) pos = s.find(' ', pos + 1);
    return s.substr(0, pos);
}

// The processors this process may run on.
std::vector<int> usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) std::exit(1);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// `cpu` alone: what `taskset -c CPU` sets. -1 leaves the mask as it is.
void pin(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        std::fprintf(stderr, "cannot run on processor %d alone\n", cpu);
        std::exit(1);
    }
}

struct Run {
    double seconds = 0;
    unsigned workers = 0;
    std::string output;  // hash of the JSON document and of the cache file
};

Run parse_run(const std::string& text) {
    Run r;
    char hash[128] = {};
    std::sscanf(text.c_str(), "%lf %u %127s", &r.seconds, &r.workers, hash);
    r.output = hash;
    return r;
}

// One scan in a fresh process, cold (cache removed first) or warm.
Run scan_in_child(const std::vector<model::Project>& input, const stdfs::path& root, int cpu, bool cold) {
    return parse_run(bench::in_child([&] {
        pin(cpu);
        const stdfs::path cache_file = cache::source_scan_cache_path(root);
        if (cold) {
            std::error_code ec;
            stdfs::remove(cache_file, ec);
        }
        std::vector<model::Project> projects = input;
        const auto start = Clock::now();
        const Status st = source_scan::scan_projects(projects, root);
        const double seconds = seconds_since(start);
        if (!st) std::exit(1);
        auto json = documents::render_scan_json(projects);
        auto bytes = fs::read_file(cache_file, fs::max_cache_file);
        const size_t h = std::hash<std::string>{}(json ? *json : std::string()) ^
                         (std::hash<std::string>{}(bytes ? *bytes : std::string()) * 31);
        return fmt::format("{} {} {:x}", seconds, parallel::worker_count(), h);
    }));
}

// The whole command, as a user runs it, wall time; its output goes nowhere.
double command_in_child(const stdfs::path& binary, const stdfs::path& root, int cpu) {
    std::error_code ec;
    stdfs::remove(cache::source_scan_cache_path(root), ec);
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
        pin(cpu);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(127);
        ::execl(binary.c_str(), binary.c_str(), "scan", root.c_str(), "--source-scan", "--format", "json",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", binary.c_str());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    memory::prefer_huge_pages(size_t{256} << 20);
    if (argc < 2) {
        std::fprintf(stderr, "usage: parallel_scan_bench DIR [ROUNDS [CPU]]\n");
        return 2;
    }
    const stdfs::path dir = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<int> cpus = argc > 3 ? std::vector<int>{std::atoi(argv[3])} : usable_cpus();
    const stdfs::path binary = stdfs::canonical("/proc/self/exe").parent_path().parent_path() / "ombrix";
    log::init_from_env();
    const std::string load_before = load_average();

    const std::vector<model::Project> projects = bench::read_projects(dir);
    // The files the scan lists, read once (as the scan reads them) for the extraction alone.
    const auto [texts, bytes] = bench::listed_source_texts(projects);
    fmt::print("{} projects, {} source files, {:.2f} MB; {} processors online; load average {}\n", projects.size(),
               texts.size(), static_cast<double>(bytes) / 1e6, ::sysconf(_SC_NPROCESSORS_ONLN), load_before);

    double best_all = 1e300, best_one = 1e300, best_warm = 1e300, best_extract = 1e300;
    double best_cmd_all = 1e300, best_cmd_one = 1e300;
    int best_cpu = -1, best_cmd_cpu = -1;
    unsigned workers_all = 0, workers_one = 0;
    bool identical = true;
    std::string reference;
    for (int r = 0; r < rounds; ++r) {
        const int cpu = cpus[static_cast<size_t>(r) % cpus.size()];
        // Alternate which side goes first, so that neither always meets a quieter machine.
        for (int side = 0; side < 2; ++side) {
            const bool one = (side + r) % 2 == 1;
            const Run cold = scan_in_child(projects, dir, one ? cpu : -1, true);
            if (reference.empty()) reference = cold.output;
            identical = identical && cold.output == reference;
            const double cmd = command_in_child(binary, dir, one ? cpu : -1);
            if (one) {
                workers_one = cold.workers;
                if (cold.seconds < best_one) best_one = cold.seconds, best_cpu = cpu;
                if (cmd < best_cmd_one) best_cmd_one = cmd, best_cmd_cpu = cpu;
            } else {
                workers_all = cold.workers;
                best_all = std::min(best_all, cold.seconds);
                best_cmd_all = std::min(best_cmd_all, cmd);
            }
        }
        scan_in_child(projects, dir, -1, true);
        const Run warm = scan_in_child(projects, dir, -1, false);
        identical = identical && warm.output == reference;
        best_warm = std::min(best_warm, warm.seconds);
        best_extract = std::min(best_extract, std::atof(bench::in_child([&] {
            pin(cpu);
            size_t sink = 0;
            source_scan::SourceScanner scanner;
            const auto start = Clock::now();
            for (const std::string& t : texts) {
                auto scan = scanner.scan(t);
                if (scan) sink += scan->types.size();
            }
            return fmt::format("{} {}", seconds_since(start), sink);
        }).c_str()));
    }
    std::error_code ec;
    stdfs::remove(cache::source_scan_cache_path(dir), ec);

    // Amdahl's law through the two cold figures: T1 = S + P and TN = S + P / N give the serial part S.
    const double n = std::max(workers_all, 2u);
    const double serial = std::max(0.0, (n * best_all - best_one) / (n - 1));
    fmt::print("cold scan, {} workers:  {:7.3f} s\n", workers_all, best_all);
    fmt::print("cold scan, {} worker:   {:7.3f} s   speed-up {:.2f}x   (best on processor {})\n", workers_one,
               best_one, best_one / best_all, best_cpu);
    fmt::print("serial part by Amdahl's law from these two: {:.3f} s, {:.1f}% of the one-core run\n", serial,
               100 * serial / best_one);
    fmt::print("extraction alone, 1 thread, texts in memory: {:7.3f} s\n", best_extract);
    fmt::print("warm scan, {} workers:  {:7.3f} s\n", workers_all, best_warm);
    fmt::print("whole command cold: {:.3f} s on all processors, {:.3f} s on one (processor {}): speed-up {:.2f}x\n",
               best_cmd_all, best_cmd_one, best_cmd_cpu, best_cmd_one / best_cmd_all);
    fmt::print("output and cache bytes identical across runs: {}; load average now {}\n", identical ? "yes" : "NO",
               load_average());
    return identical ? 0 : 1;
}

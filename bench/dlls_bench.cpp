// Times `ombrix dlls PATH` against reading the bytes of the same files with `cat`:
//   dlls_bench OMBRIX PATH [RUNS]
// Both run as child processes with standard output on /dev/null, after one warm-up run each so
// that both read from the page cache; prints the best and median wall time over RUNS runs
// (default 5) and the ratio of the medians. The files are those the command reads (links inside
// the walk left out). In-process figures follow: read_assemblies against reading each file
// whole through the same capped reader.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "core/fs.hpp"
#include "dotnet_dll/assembly.hpp"

namespace {

using ombrix::bench::Clock;
using ombrix::bench::seconds_since;

// Runs argv with standard output and standard error on /dev/null; returns the wall time in seconds.
double timed_run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double took = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fmt::print(stderr, "{} failed (status {})\n", args[0], status);
        std::exit(1);
    }
    return took;
}

struct Timing {
    double best, median;
};

template <typename F>
Timing repeat(int runs, F&& f) {
    f();  // warm-up
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(f());
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fmt::print(stderr, "usage: dlls_bench OMBRIX PATH [RUNS]\n");
        return 2;
    }
    const std::string ombrix = argv[1];
    const std::string root = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    const auto files = ombrix::dotnet_dll::collect_assembly_files(root);
    std::uint64_t bytes = 0;
    for (const auto& f : files) {
        auto b = ombrix::fs::read_file(f, ombrix::fs::max_assembly_file);
        if (b) bytes += b->size();
    }
    fmt::print("{} files, {:.1f} MiB\n", files.size(), static_cast<double>(bytes) / (1 << 20));

    std::vector<std::string> cat = {"cat"};
    for (const auto& f : files) cat.push_back(f.string());
    const Timing dlls_text = repeat(runs, [&] { return timed_run({ombrix, "dlls", root, "--format", "text", "--pkt"}); });
    const Timing cat_time = repeat(runs, [&] { return timed_run(cat); });
    fmt::print("ombrix dlls --format text --pkt: best {:.3f} s, median {:.3f} s\n", dlls_text.best, dlls_text.median);
    fmt::print("cat of the same files:           best {:.3f} s, median {:.3f} s\n", cat_time.best, cat_time.median);
    fmt::print("ratio of medians: {:.2f}\n", dlls_text.median / cat_time.median);

    std::size_t records = 0;
    const Timing in_read = repeat(runs, [&] {
        const auto start = Clock::now();
        records = ombrix::dotnet_dll::read_assemblies(root).size();
        return seconds_since(start);
    });
    std::uint64_t sink = 0;
    const Timing in_bytes = repeat(runs, [&] {
        const auto start = Clock::now();
        for (const auto& f : files) {
            auto b = ombrix::fs::read_file(f, ombrix::fs::max_assembly_file);
            if (b) sink += b->size();
        }
        return seconds_since(start);
    });
    fmt::print("in process: read_assemblies ({} records) median {:.3f} s, reading the bytes median {:.3f} s "
               "(ratio {:.2f}; {} bytes)\n",
               records, in_read.median, in_bytes.median, in_read.median / in_bytes.median, sink / (runs + 1));
    return 0;
}

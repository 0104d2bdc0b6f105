// extract_bench DIR: reads every .cs file under DIR, then times the bare tree-sitter parse of all of
// them against the full extraction (parse + walk), and prints the throughput of each and the ratio.
//
// Usage: extract_bench DIR [ROUNDS]   (ROUNDS, default 3: each file's best time counts)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "core/fs.hpp"
#include "core/unicode.hpp"
#include "source_scan/scan.hpp"
#include "source_scan/ts.hpp"

namespace stdfs = std::filesystem;
using ombrix::bench::Clock;
using ombrix::bench::seconds_since;
using namespace ombrix;

namespace {

std::vector<std::string> read_sources(const stdfs::path& dir) {
    std::vector<stdfs::path> paths;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(dir, stdfs::directory_options::skip_permission_denied, ec);
         !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".cs") paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const auto& p : paths) {
        auto text = fs::read_file(p, fs::max_source_file);
        if (!text || !unicode::is_valid_utf8(*text)) continue;
        std::string t = std::move(*text);
        if (t.rfind("\xEF\xBB\xBF", 0) == 0) t.erase(0, 3);
        texts.push_back(std::move(t));
    }
    return texts;
}


// Bare parse: a new parser per file, as the extraction does.
double time_parse(const std::string& t, size_t& sink) {
    auto start = Clock::now();
    sink += bench::bare_parse(t);
    return seconds_since(start);
}

double time_extract(const std::string& t, size_t& sink) {
    auto start = Clock::now();
    {
        auto scan = source_scan::scan_source(t);
        if (scan) sink += scan->types.size() + scan->references.size();
    }
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: extract_bench DIR [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<std::string> texts = read_sources(argv[1]);
    size_t bytes = 0;
    for (const auto& t : texts) bytes += t.size();
    fmt::print("{} files, {:.2f} MB\n", texts.size(), bytes / 1e6);

    // Each file is parsed bare and extracted back to back, so that a busy machine slows both alike;
    // each file's best time over the rounds counts.
    std::vector<double> parse_time(texts.size(), 1e300), extract_time(texts.size(), 1e300);
    size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string& t = texts[i];
            // Odd rounds run the extraction first, so neither side always finds the file warm.
            if (r % 2 == 0) {
                parse_time[i] = std::min(parse_time[i], time_parse(t, sink));
                extract_time[i] = std::min(extract_time[i], time_extract(t, sink));
            } else {
                extract_time[i] = std::min(extract_time[i], time_extract(t, sink));
                parse_time[i] = std::min(parse_time[i], time_parse(t, sink));
            }
        }
    }
    double best_parse = 0, best_extract = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        best_parse += parse_time[i];
        best_extract += extract_time[i];
    }
    double mb = bytes / 1e6;
    fmt::print("bare parse:  {:8.3f} s  {:7.2f} MB/s\n", best_parse, mb / best_parse);
    fmt::print("extraction:  {:8.3f} s  {:7.2f} MB/s\n", best_extract, mb / best_extract);
    fmt::print("ratio extraction/parse: {:.3f}   (checksum {})\n", best_extract / best_parse, sink);
    return 0;
}

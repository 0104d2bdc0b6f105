#pragma once
// Pieces the hand-run benchmarks share: timing, the project list of a folder, measuring in a child
// process, the source texts a scan reads, and the bare tree-sitter parse they compare with.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/source_text.hpp"
#include "core/walk.hpp"
#include "model/project.hpp"
#include "sln/csproj.hpp"
#include "source_scan/project_scan.hpp"
#include "source_scan/ts.hpp"

namespace ombrix::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline bool build_folder(std::string_view name) {
    std::string n(name);
    for (char& c : n) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return n == "bin" || n == "obj";
}

// Every project file under `dir` (outside bin and obj), read and sorted by name, then path.
inline std::vector<model::Project> read_projects(const std::filesystem::path& dir) {
    walk::Options options;
    options.enter_directory = [](const walk::Entry& e) { return !build_folder(e.path.filename().native()); };
    std::vector<model::Project> projects;
    walk::Walker walker(dir, std::move(options));
    while (auto item = walker.next()) {
        if (!item->ok() || item->value().type != walk::EntryType::file) continue;
        const std::filesystem::path& p = item->value().path;
        if (p.extension() != ".csproj") continue;
        auto project = sln::read_csproj(std::filesystem::canonical(p));
        if (project) projects.push_back(std::move(*project));
    }
    std::sort(projects.begin(), projects.end(), [](const model::Project& a, const model::Project& b) {
        return a.name != b.name ? a.name < b.name : a.path < b.path;
    });
    return projects;
}

// Runs `work` in a child process and returns the text it produced. Each command of the tool runs
// in a process of its own, so every measured run starts from a fresh heap, as a user's run does,
// instead of from the heap that the previous runs of this program left behind. `quiet` sends the
// child's standard error (a command's "wrote" lines, warnings) nowhere.
template <typename Work>
std::string in_child(Work work, bool quiet = false) {
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
        ::close(fds[0]);
        if (quiet && std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(1);
        const std::string out = work();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(1);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measuring child failed\n");
        std::exit(1);
    }
    return out;
}

// The source files the scan of `projects` lists (listed in a child, so that no cache is touched
// and this process's heap stays fresh), each read once into memory as the scan reads it.
struct SourceTexts {
    std::vector<std::string> texts;
    size_t bytes = 0;
};

inline SourceTexts listed_source_texts(std::vector<model::Project> projects) {
    const std::string listing = in_child([&] {
        if (!source_scan::scan_projects(projects, std::nullopt)) std::exit(1);
        std::string out;
        for (const auto& p : projects) {
            for (const auto& f : p.source_files) out += f.native() + '\n';
        }
        return out;
    });
    std::set<std::filesystem::path> files;
    for (size_t pos = 0, eol; (eol = listing.find('\n', pos)) != std::string::npos; pos = eol + 1) {
        files.insert(listing.substr(pos, eol - pos));
    }
    SourceTexts result;
    for (const auto& f : files) {
        auto text = source_text::read_source_file(f, source_text::Mode::decoded);
        if (!text) continue;
        result.bytes += text->size();
        result.texts.push_back(std::move(*text));
    }
    return result;
}

// Parses one text with a new parser, as the extraction does; returns the root's end byte so the
// work cannot be optimised away.
inline size_t bare_parse(const std::string& text) {
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, source_scan::ts::csharp());
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    const size_t end = ts_node_end_byte(ts_tree_root_node(tree));
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    return end;
}

}  // namespace ombrix::bench

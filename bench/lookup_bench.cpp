// Times `lookup` of one type against a bare libyaml event parse of the artifacts it reads, and one
// name against several in one command, and checks the spans that lookup gives on a real repository:
//   lookup_bench generate REPO          scan REPO and write its metrics, classes, references and
//                                       endpoints documents into REPO/.ombrix/gen
//   lookup_bench time REPO NAME [RUNS]  median of RUNS (default 9) runs, in ms: reading the files,
//                                       the bare event parse, one lookup without signatures, the
//                                       signature parse of the files its methods lie in, one
//                                       lookup with signatures (fresh cache)
//   lookup_bench check REPO [COUNT]     COUNT (default 200) types of the metrics document, evenly
//                                       spread, nested and partial ones included: does lookup give
//                                       each a file and span whose lines hold its declaration?
//   lookup_bench names REPO RUNS NAME... the lookup command as a user runs it (signatures on), for
//                                       the first NAME alone and for all NAMEs at once, each run in
//                                       a fresh child process: medians of RUNS rounds, in ms, and
//                                       how many times one name the whole set costs

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <yaml.h>

#include "bench_support.hpp"
#include "commands/handlers.hpp"
#include "core/memory.hpp"
#include "core/fs.hpp"
#include "core/paths.hpp"
#include "documents/classes.hpp"
#include "documents/endpoints_document.hpp"
#include "documents/metrics.hpp"
#include "documents/references_document.hpp"
#include "endpoints/endpoints.hpp"
#include "lookup/artifact_readers.hpp"
#include "lookup/by_type.hpp"
#include "references/references.hpp"
#include "sln/discovery.hpp"
#include "source_scan/project_scan.hpp"
#include "source_scan/signatures.hpp"

namespace {

namespace stdfs = std::filesystem;

const char* const kArtifacts[] = {"metrics.yaml", "classes.yaml", "references.yaml", "endpoints.yaml"};

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}


int generate(const stdfs::path& repo) {
    const ombrix::paths::InputPath input = ombrix::paths::classify_input_path(repo);
    auto projects = ombrix::sln::discover_projects(input);
    if (!projects) {
        fmt::print(stderr, "{}", projects.error().report());
        return 1;
    }
    if (auto scanned = ombrix::source_scan::scan_projects(*projects, input); !scanned) {
        fmt::print(stderr, "{}", scanned.error().report());
        return 1;
    }
    const stdfs::path gen = repo / ".ombrix" / "gen";
    stdfs::create_directories(gen);
    auto write = [&](const char* name, ombrix::Result<std::string> body) {
        if (!body) return false;
        return ombrix::fs::write_file_atomic(gen / name, std::string("# ") + name + " — bench\n#\n" + *body).ok();
    };
    const bool ok =
        write("metrics.yaml", ombrix::documents::render_metrics(ombrix::documents::build_metrics_artifact(*projects, input), true, false)) &&
        write("classes.yaml", ombrix::documents::render_classes(ombrix::documents::build_classes_artifact(*projects, input), true, false)) &&
        write("references.yaml", ombrix::documents::render_references(ombrix::references::resolve_references(*projects, input), true, false)) &&
        write("endpoints.yaml", ombrix::documents::render_endpoints(
                                    ombrix::endpoints::detect_endpoints(*projects, input, [](const stdfs::path&) { return ""; }),
                                    true, false));
    fmt::print("{} projects; artifacts in {}\n", projects->size(), gen.string());
    return ok ? 0 : 1;
}

// Every event of the text, nothing kept: the floor any YAML reader built on libyaml stands on.
size_t bare_event_parse(const std::string& text) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    size_t events = 0;
    for (;;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) break;
        const bool end = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
        if (end) break;
    }
    yaml_parser_delete(&parser);
    return events;
}

// Processor time of `step` in milliseconds.
double cpu_ms(const std::function<void()>& step) {
    const double start = cpu_seconds();
    step();
    return (cpu_seconds() - start) * 1000.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int time_lookup(const stdfs::path& repo, const std::string& name, int runs) {
    const stdfs::path gen = repo / ".ombrix" / "gen";
    for (const char* file : kArtifacts) {
        std::error_code ec;
        fmt::print("  {:16} {:>12} bytes\n", file, stdfs::file_size(gen / file, ec));
    }
    ombrix::lookup::TypeQueryResult result;
    auto lookup = [&](bool with_sig) {
        // A fresh set each time: every timed lookup reads and parses the artifacts.
        ombrix::lookup::ArtifactSet artifacts(gen);
        ombrix::lookup::SignatureCache cache;
        auto r = ombrix::lookup::lookup_by_names(artifacts, name, with_sig, false, cache);
        if (!r) {
            fmt::print(stderr, "{}", r.error().report());
            std::exit(1);
        }
        result = std::move(*r);
    };
    lookup(false);
    // The files the method lines name, as the signature step reads them.
    std::set<std::string> files;
    for (const auto& m : result.matches) {
        if (m.methods_file) files.insert(*m.methods_file);
        for (const auto& line : m.methods) {
            const size_t colon = line.find(':');
            const size_t gap = line.find("  ");
            if (!m.methods_file && gap != std::string::npos && colon != std::string::npos) {
                files.insert(line.substr(gap + 2, colon - gap - 2));
            }
        }
    }

    // The steps run one after another in every round, so a change in the machine's load touches
    // the baseline and the lookup alike; the ratio is taken per round.
    size_t sink = 0;
    std::vector<double> read, events, tree, unique, freeing, no_sig, signatures, with_sig, ratio;
    for (int i = 0; i < runs; ++i) {
        std::vector<std::string> texts;
        read.push_back(cpu_ms([&] {
            for (const char* file : kArtifacts) texts.push_back(*ombrix::fs::read_file(gen / file, ombrix::lookup::max_artifact_file));
        }));
        events.push_back(cpu_ms([&] {
            for (const auto& t : texts) sink += bare_event_parse(t);
        }));
        std::vector<ombrix::yaml::Node> trees(texts.size());
        tree.push_back(cpu_ms([&] {
            for (size_t k = 0; k < texts.size(); ++k) trees[k] = std::move(*ombrix::yaml::parse(texts[k]));
        }));
        unique.push_back(cpu_ms([&] {
            for (const auto& t : trees) sink += ombrix::yaml::check_unique_keys(t).ok();
        }));
        freeing.push_back(cpu_ms([&] { trees.clear(); }));
        no_sig.push_back(cpu_ms([&] { lookup(false); }));
        ratio.push_back(no_sig.back() / (read.back() + events.back()));
        signatures.push_back(cpu_ms([&] {
            for (const auto& f : files) sink += ombrix::source_scan::collect_signatures(repo / f).size();
        }));
        with_sig.push_back(cpu_ms([&] { lookup(true); }));
    }
    fmt::print("`{}`: {} matches, methods in {} files; median of {} rounds (processor ms)\n", name, result.matches.size(),
               files.size(), runs);
    fmt::print("  read the four files      {:9.2f}\n", median(read));
    fmt::print("  bare event parse         {:9.2f}\n", median(events));
    fmt::print("  tree parse               {:9.2f}  (the reader's tree, no key check)\n", median(tree));
    fmt::print("  repeated-key check       {:9.2f}\n", median(unique));
    fmt::print("  freeing the trees        {:9.2f}\n", median(freeing));
    fmt::print("  lookup, no signatures    {:9.2f}  ({:.2f}x read + event parse, median of the rounds' ratios)\n",
               median(no_sig), median(ratio));
    fmt::print("  signature parse          {:9.2f}\n", median(signatures));
    fmt::print("  lookup with signatures   {:9.2f}\n", median(with_sig));
    return sink == 0;
}

// Lines first..last of a file, joined.
std::string lines_of(const stdfs::path& file, unsigned first, unsigned last) {
    std::ifstream in(file);
    std::string line, out;
    for (unsigned n = 1; std::getline(in, line) && n <= last; ++n) {
        if (n >= first) out += line + "\n";
    }
    return out;
}

bool holds_declaration(const std::string& text, std::string_view simple) {
    for (size_t at = text.find(simple); at != std::string::npos; at = text.find(simple, at + 1)) {
        const bool left = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        const size_t end = at + simple.size();
        const bool right = end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
        if (left && right) return true;
    }
    return false;
}

int check(const stdfs::path& repo, size_t count) {
    const stdfs::path gen = repo / ".ombrix" / "gen";
    auto metrics = ombrix::lookup::read_artifact_yaml(gen, "metrics.yaml");
    if (!metrics || !*metrics) return 1;
    struct Type {
        std::string ns, local, project;
        size_t spans;
    };
    std::vector<Type> all;
    for (const auto* project : ombrix::lookup::artifact_projects(**metrics)) {
        const auto* namespaces = project->find("namespaces");
        if (!namespaces) continue;
        for (const auto& ns : namespaces->entries) {
            for (const auto& kind : ns.value.entries) {
                for (const auto& type : kind.value.entries) {
                    all.push_back({ns.key.text, type.key.text, ombrix::lookup::string_value(*project, "name"),
                                   ombrix::lookup::read_span_list(type.value).size()});
                }
            }
        }
    }
    // Four fifths spread evenly over all types, then a tenth each spread over the nested and over
    // the partial (several spans) ones, so that both kinds are tried.
    std::vector<Type> chosen;
    auto spread = [&](const std::vector<const Type*>& from, size_t n) {
        const size_t step = std::max<size_t>(1, from.size() / std::max<size_t>(1, n));
        for (size_t i = 0, taken = 0; i < from.size() && taken < n; i += step, ++taken) chosen.push_back(*from[i]);
    };
    std::vector<const Type*> every, nested_types, partial_types;
    for (const Type& t : all) {
        every.push_back(&t);
        if (t.local.find('.') != std::string::npos) nested_types.push_back(&t);
        if (t.spans > 1) partial_types.push_back(&t);
    }
    spread(every, count - 2 * (count / 10));
    spread(nested_types, count / 10);
    spread(partial_types, count / 10);
    size_t good = 0, nested = 0, partial = 0;
    ombrix::lookup::ArtifactSet artifacts(gen);
    ombrix::lookup::SignatureCache cache;
    for (const Type& t : chosen) {
        const std::string simple = t.local.substr(t.local.rfind('.') + 1);
        const std::string fqn = ombrix::lookup::full_type_name(t.ns, t.local);
        nested += t.local.find('.') != std::string::npos;
        partial += t.spans > 1;
        auto r = ombrix::lookup::lookup_by_names(artifacts, simple, false, true, cache);
        bool ok = false;
        if (r) {
            for (const auto& m : r->matches) {
                if (m.fqn != fqn || m.project != t.project || m.at.empty()) continue;
                ok = true;
                for (const auto& at : m.at) {
                    const size_t colon = at.rfind(':');
                    const size_t dash = at.rfind('-');
                    const std::string text = lines_of(repo / at.substr(0, colon), std::stoul(at.substr(colon + 1)),
                                                      std::stoul(at.substr(dash + 1)));
                    if (!holds_declaration(text, simple)) ok = false;
                }
            }
        }
        good += ok;
        if (!ok) fmt::print("  not found or span without it: {} ({})\n", fqn, t.project);
    }
    fmt::print("{} of {} types ({} nested, {} partial; {} types in the document) found with spans holding their "
               "declaration: {:.1f}%\n",
               good, chosen.size(), nested, partial, all.size(), 100.0 * static_cast<double>(good) / static_cast<double>(chosen.size()));
    return 0;
}

struct CommandCost {
    double cpu_ms = 0;
    double wall_ms = 0;
};

// One `lookup` command of `names` in a fresh child process, its answer sent to /dev/null.
CommandCost lookup_command(const stdfs::path& gen, const std::vector<std::string>& names) {
    const std::string out = ombrix::bench::in_child([&] {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) std::exit(1);
        ombrix::commands::LookupArgs args;
        args.names = names;
        args.atlas_dir = gen;
        const double cpu_start = cpu_seconds();
        const auto wall_start = ombrix::bench::Clock::now();
        const ombrix::Status done = ombrix::commands::run_lookup(std::move(args));
        if (!done) {
            fmt::print(stderr, "{}", done.error().report());
            std::exit(1);
        }
        return fmt::format("{} {}", (cpu_seconds() - cpu_start) * 1000.0, ombrix::bench::seconds_since(wall_start) * 1000.0);
    });
    CommandCost cost;
    const size_t blank = out.find(' ');
    cost.cpu_ms = std::stod(out.substr(0, blank));
    cost.wall_ms = std::stod(out.substr(blank + 1));
    return cost;
}

int time_names(const stdfs::path& repo, int runs, const std::vector<std::string>& names) {
    const stdfs::path gen = repo / ".ombrix" / "gen";
    const std::vector<std::string> one(names.begin(), names.begin() + 1);
    std::vector<double> one_cpu, one_wall, all_cpu, all_wall, ratio;
    for (int i = 0; i < runs; ++i) {
        // Odd rounds run the whole set first, so that neither side always meets a quieter machine.
        CommandCost single, every;
        if (i % 2 == 1) every = lookup_command(gen, names);
        single = lookup_command(gen, one);
        if (i % 2 == 0) every = lookup_command(gen, names);
        one_cpu.push_back(single.cpu_ms);
        one_wall.push_back(single.wall_ms);
        all_cpu.push_back(every.cpu_ms);
        all_wall.push_back(every.wall_ms);
        ratio.push_back(every.cpu_ms / single.cpu_ms);
    }
    fmt::print("{:<44} {:>10} {:>8}\n", fmt::format("`lookup` in a fresh process, median of {} rounds (ms)", runs), "processor",
               "wall");
    fmt::print("  {:<42} {:>10.1f} {:>8.1f}\n", fmt::format("1 name ({})", names.front()), median(one_cpu), median(one_wall));
    fmt::print("  {:<42} {:>10.1f} {:>8.1f}\n", fmt::format("{} names", names.size()), median(all_cpu), median(all_wall));
    fmt::print("  {} names / 1 name, processor time: {:.2f}x (median of the rounds' ratios)\n", names.size(), median(ratio));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The same heap set-up as the ombrix binary, so the figures match what a user's run costs.
    ombrix::memory::prefer_huge_pages(size_t{256} << 20);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "generate") return generate(args[1]);
    if (args.size() >= 3 && args[0] == "time") return time_lookup(args[1], args[2], args.size() > 3 ? std::atoi(args[3].c_str()) : 9);
    if (args.size() >= 2 && args[0] == "check") return check(args[1], args.size() > 2 ? std::stoul(args[2]) : 200);
    if (args.size() >= 4 && args[0] == "names") {
        return time_names(args[1], std::max(1, std::atoi(args[2].c_str())), std::vector<std::string>(args.begin() + 3, args.end()));
    }
    fmt::print(stderr, "usage: lookup_bench generate REPO | time REPO NAME [RUNS] | check REPO [COUNT] | names REPO RUNS "
                       "NAME...\n");
    return 2;
}

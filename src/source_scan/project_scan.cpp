#include "source_scan/project_scan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/sort.hpp"
#include "core/fs.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/parallel.hpp"
#include "core/paths.hpp"
#include "core/source_text.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"
#include "core/walk.hpp"
#include "source_scan/scan.hpp"

namespace ombrix::source_scan {

namespace {

namespace stdfs = std::filesystem;
using cache::Int128;

constexpr std::string_view kTarget = "ombrix::source_scan";

using text::iequals_ascii;

bool is_bin_or_obj(std::string_view name) { return iequals_ascii(name, "bin") || iequals_ascii(name, "obj"); }

bool has_cs_extension(std::string_view name) {
    const auto ext = text::name_extension(name);
    return ext && iequals_ascii(*ext, "cs");
}

// True when `inner` lies strictly inside `outer`, compared by whole components.
bool strictly_inside(std::string_view inner, std::string_view outer) {
    if (outer.empty()) return !inner.empty();
    if (inner.size() <= outer.size() || inner.substr(0, outer.size()) != outer) return false;
    return outer.back() == '/' || inner[outer.size()] == '/';
}

struct Stamp {
    Int128 mtime = 0;
    uint64_t size = 0;
    bool operator==(const Stamp&) const = default;
};

// One metadata query for both halves of the stamp (std::filesystem would need two).
std::optional<Stamp> read_stamp(const stdfs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    const Int128 ns = static_cast<Int128>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (ns < 0) return std::nullopt;
    return Stamp{ns, static_cast<uint64_t>(st.st_size)};
}

// The file's text as the scan indexes it, or the reason it cannot be read.
Result<std::string> read_source_text(const stdfs::path& path) {
    return source_text::read_source_file(path, source_text::Mode::decoded)
        .context(fmt::format("reading {}", path.string()));
}

// Where `bin` and `obj` stop counting: the discovery root and the folders above it.
class RootChain {
public:
    explicit RootChain(const std::optional<stdfs::path>& root) {
        if (root) root_ = root->native();
        while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    }
    // True when `dir` is the root or one of the folders above it.
    bool covers(std::string_view dir) const {
        if (root_.empty() || dir.empty()) return false;
        if (dir.size() > root_.size() || std::string_view(root_).substr(0, dir.size()) != dir) return false;
        return dir.size() == root_.size() || dir.back() == '/' || root_[dir.size()] == '/';
    }

private:
    std::string root_;
};

// True when a folder named bin or obj on `dir` (the project folder) excludes everything below it.
bool under_bin_or_obj(std::string_view dir, const RootChain& root) {
    size_t start = 0;
    while (start < dir.size()) {
        size_t end = dir.find('/', start);
        if (end == std::string_view::npos) end = dir.size();
        if (end > start && is_bin_or_obj(dir.substr(start, end - start)) && !root.covers(dir.substr(0, end))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The C# sources of one project folder, in walk order (sorted later).
std::vector<stdfs::path> list_sources(const stdfs::path& dir, const std::unordered_set<std::string>& excluded,
                                      const RootChain& root) {
    std::vector<stdfs::path> files;
    if (under_bin_or_obj(dir.native(), root)) return files;
    // A project file without a folder lies in the working folder: walk "." and drop the "./"
    // that the walker puts in front of every path.
    const bool relative_dot = dir.empty();
    walk::Options options;
    // Pruning here keeps the walk out of build output and nested projects altogether.
    options.enter_directory = [&](const walk::Entry& entry) {
        std::string_view p = entry.path.native();
        if (relative_dot && p.substr(0, 2) == "./") p.remove_prefix(2);
        const size_t slash = p.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
        if (is_bin_or_obj(name) && !root.covers(p)) return false;
        return excluded.empty() || excluded.count(std::string(p)) == 0;
    };
    walk::Walker walker(relative_dot ? stdfs::path(".") : dir, std::move(options));
    while (auto item = walker.next()) {
        if (!item->ok()) continue;
        walk::Entry& entry = item->value();
        if (entry.type != walk::EntryType::file || entry.depth == 0) continue;
        if (!has_cs_extension(entry.path.filename().native())) continue;
        if (relative_dot) {
            files.push_back(entry.path.lexically_relative("."));
        } else {
            files.push_back(std::move(entry.path));
        }
    }
    return files;
}

// Keeps the first occurrence of every text, in order.
void append_unique(std::vector<std::string>& merged, const std::vector<std::string>& items) {
    for (const auto& item : items) {
        if (std::find(merged.begin(), merged.end(), item) == merged.end()) merged.push_back(item);
    }
}

template <typename T>
void append_all(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Merges one declaration, as scanned in the file with id `file_id`, into the type's record.
void merge_metrics(model::TypeMetrics& merged, const model::TypeMetrics& m, uint32_t file_id) {
    merged.loc = model::saturating_add(merged.loc, m.loc);
    merged.members = model::saturating_add(merged.members, m.members);
    merged.complexity = model::saturating_add(merged.complexity, m.complexity);
    for (const model::SourceSpan& span : m.spans) {
        merged.spans.push_back(span);
        merged.spans.back().file = file_id;
    }
    for (const model::MethodMetrics& method : m.methods) {
        merged.methods.push_back(method);
        merged.methods.back().file = file_id;
    }
    append_unique(merged.bases, m.bases);
    append_unique(merged.attributes, m.attributes);
    append_all(merged.referenced_types, m.referenced_types);
    append_all(merged.member_types, m.member_types);
}

// A set of texts that copies a text only the first time it is met: most texts of a project
// (references above all) repeat in file after file.
class TextSet {
public:
    void add_all(const std::vector<std::string>& items) {
        for (const std::string& s : items) {
            if (set_.find(s) == set_.end()) set_.insert(s);
        }
    }
    void add(const std::string& s) {
        if (set_.find(s) == set_.end()) set_.insert(s);
    }
    size_t size() const { return set_.size(); }
    std::vector<std::string> sorted() && {
        std::vector<std::string> out;
        out.reserve(set_.size());
        while (!set_.empty()) out.push_back(std::move(set_.extract(set_.begin()).value()));
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::unordered_set<std::string> set_;
};

// What one project gathers while its files are scanned.
struct ProjectState {
    TextSet usings;
    TextSet namespaces;
    TextSet references;
    std::map<model::TypeKind, TextSet> kinds;
    std::map<std::string, model::TypeMetrics> types;
    std::vector<stdfs::path> source_files;

    // The scan is read, not taken: a cached scan stays in the cache unchanged, so cache entries
    // never carry this project's file ids.
    void aggregate(const model::FileScan& scan, uint32_t file_id) {
        usings.add_all(scan.usings);
        namespaces.add_all(scan.declared_namespaces);
        references.add_all(scan.references);
        for (const model::DeclaredType& d : scan.declared_types) kinds[d.kind].add(d.name);
        for (const model::TypeRecord& t : scan.types) merge_metrics(types[t.fqn], t.metrics, file_id);
    }

    ProjectScan finish() && {
        for (auto& [name, m] : types) {
            if (m.spans.size() == 1) {
                for (model::MethodMetrics& method : m.methods) method.file.reset();
            }
            sort_unique(m.referenced_types);
            sort_unique(m.member_types);
        }
        ProjectScan out;
        out.usings = std::move(usings).sorted();
        out.declared_namespaces = std::move(namespaces).sorted();
        for (auto& [kind, names] : kinds) out.declared_types.emplace(kind, std::move(names).sorted());
        out.type_metrics = std::move(types);
        out.referenced_types = std::move(references).sorted();
        out.source_files = std::move(source_files);
        return out;
    }
};

// What lives for one call: the cache, the seen set and the counters.
struct RunState {
    cache::SourceScanCache cache;
    std::unordered_set<std::string> seen;
    size_t hits = 0;
    size_t misses = 0;
    bool stored = false;  // a fresh scan went into the cache
};

// One listed source file, with what its cache lookup needs.
struct Listed {
    std::string key;  // path text: the key of the cache and of the seen set
    std::optional<Stamp> stamp;
    // The loaded cache's entry under `key`, looked up once when planning: entries are updated in
    // place and removed only after the last file, so it stays the entry for this key all along.
    cache::CachedScan* entry = nullptr;
    // The read and scan made ahead, on a worker thread, when the file looked like a miss.
    std::optional<Result<model::FileScan>> prepared;
    bool wanted = false;  // a miss is expected: prepare it
};

// The source files of one project in scan order: their paths, and beside each what its lookup needs.
struct ProjectListing {
    std::vector<stdfs::path> paths;
    std::vector<Listed> files;
};

Result<model::FileScan> read_and_scan(const stdfs::path& path, SourceScanner& scanner) {
    auto text = read_source_text(path);
    if (!text) return std::move(text).error();
    return scanner.scan(*text);
}

// Marks the listed files that will miss the cache, walking them in scan order against the loaded
// cache plus the scans the misses before them will store. It takes every scan to succeed; where
// one fails the ordered pass meets a miss that was not foreseen and scans that file itself, and a
// prepared scan it finds no use for is dropped. So the ordered pass alone decides the hits, the
// misses, what the cache holds and what is logged, and the guess only decides what runs early.
void plan_misses(std::vector<ProjectListing>& listings, cache::SourceScanCache& cache) {
    std::unordered_map<std::string_view, Stamp> stored;
    for (ProjectListing& listing : listings) {
        for (Listed& file : listing.files) {
            if (auto c = cache.find(file.key); c != cache.end()) file.entry = &c->second;
            std::optional<Stamp> entry;
            if (auto s = stored.find(file.key); s != stored.end()) {
                entry = s->second;
            } else if (file.entry) {
                entry = Stamp{file.entry->mtime, file.entry->size};
            }
            if (file.stamp && entry == file.stamp) continue;
            file.wanted = true;
            if (file.stamp) stored[file.key] = *file.stamp;
        }
    }
}

// The scan of one file: the cached one when its stamp matches, otherwise a fresh one (the prepared
// one, or made here), which is stored in the cache when the file has a stamp and in `uncached`
// otherwise. Nothing when the file could not be read or scanned (already warned).
const model::FileScan* file_scan(const stdfs::path& path, Listed& file, RunState& run, SourceScanner& scanner,
                                 std::optional<model::FileScan>& uncached) {
    std::string& key = file.key;
    const std::optional<Stamp>& stamp = file.stamp;
    cache::CachedScan* entry = file.entry;
    if (entry == nullptr) {
        // Absent when the run started; a miss listed earlier in this run may have stored it since.
        auto it = run.cache.find(key);
        if (it != run.cache.end()) entry = &it->second;
    }
    if (stamp && entry != nullptr && entry->mtime == stamp->mtime && entry->size == stamp->size) {
        ++run.hits;
        run.seen.insert(std::move(key));
        return &entry->scan;
    }
    ++run.misses;
    Result<model::FileScan> scan = file.prepared ? std::move(*file.prepared) : read_and_scan(path, scanner);
    file.prepared.reset();
    if (!scan) {
        log::warn(kTarget, "failed to parse {}: {}", path.string(), scan.error().joined());
        run.seen.insert(std::move(key));
        return nullptr;
    }
    if (!stamp) {
        run.seen.insert(std::move(key));
        uncached = std::move(*scan);
        return &*uncached;
    }
    if (entry == nullptr) entry = &run.cache.emplace(key, cache::CachedScan{}).first->second;
    run.seen.insert(std::move(key));
    run.stored = true;
    entry->mtime = stamp->mtime;
    entry->size = stamp->size;
    entry->scan = std::move(*scan);
    return &entry->scan;
}

size_t count_names(const std::map<model::TypeKind, std::vector<std::string>>& kinds) {
    size_t n = 0;
    for (const auto& [kind, names] : kinds) n += names.size();
    return n;
}

// The lookups, aggregation, cache updates and log lines of all projects, file by file in scan
// order, exactly as one thread scanning file after file would do them. It may run while later
// files are still being scanned: it only touches the files it has reached.
class OrderedPass {
public:
    OrderedPass(const std::vector<model::Project>& projects, std::vector<ProjectListing>& listings, RunState& run)
        : projects_(projects), listings_(listings), run_(run) {
        results_.reserve(projects.size());
    }

    // Goes on up to and including `last` (a file of the listings), or to the end when null.
    void through(const Listed* last) {
        while (project_ < listings_.size()) {
            ProjectListing& listing = listings_[project_];
            if (next_ == listing.files.size()) {
                finish_project();
                continue;
            }
            stdfs::path& path = listing.paths[next_];
            Listed& file = listing.files[next_++];
            std::optional<model::FileScan> uncached;
            if (const model::FileScan* scan = file_scan(path, file, run_, scanner_, uncached)) {
                state_.aggregate(*scan, static_cast<uint32_t>(state_.source_files.size()));
                state_.source_files.push_back(std::move(path));
            }
            if (&file == last) return;
        }
    }

    std::vector<ProjectScan> results() && { return std::move(results_); }

private:
    void finish_project() {
        ProjectScan result = std::move(state_).finish();
        state_ = ProjectState();
        log::debug(kTarget, "{}: {} sources, {} usings, {} ns, {} types", projects_[project_].name,
                   result.source_files.size(), result.usings.size(), result.declared_namespaces.size(),
                   count_names(result.declared_types));
        results_.push_back(std::move(result));
        listings_[project_] = {};
        ++project_;
        next_ = 0;
    }

    const std::vector<model::Project>& projects_;
    std::vector<ProjectListing>& listings_;
    RunState& run_;
    SourceScanner scanner_;  // for a miss that was not foreseen
    size_t project_ = 0;
    size_t next_ = 0;
    ProjectState state_;
    std::vector<ProjectScan> results_;
};

}  // namespace

bool cmp_parent_then_name(const stdfs::path& a, const stdfs::path& b) {
    const std::string_view sa = a.native(), sb = b.native();
    const size_t slash_a = sa.rfind('/'), slash_b = sb.rfind('/');
    const std::string_view parent_a = slash_a == std::string_view::npos ? std::string_view() : sa.substr(0, slash_a);
    const std::string_view parent_b = slash_b == std::string_view::npos ? std::string_view() : sb.substr(0, slash_b);
    // Component by component equals comparing the texts with the separator below every other byte.
    const size_t n = std::min(parent_a.size(), parent_b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = parent_a[i] == '/' ? 0 : static_cast<unsigned char>(parent_a[i]) + 1;
        const int cb = parent_b[i] == '/' ? 0 : static_cast<unsigned char>(parent_b[i]) + 1;
        if (ca != cb) return ca < cb;
    }
    if (parent_a.size() != parent_b.size()) return parent_a.size() < parent_b.size();
    const std::string_view name_a = slash_a == std::string_view::npos ? sa : sa.substr(slash_a + 1);
    const std::string_view name_b = slash_b == std::string_view::npos ? sb : sb.substr(slash_b + 1);
    return name_a < name_b;
}

void retain_keys_in(cache::SourceScanCache& cache, const std::unordered_set<std::string>& keep) {
    for (auto it = cache.begin(); it != cache.end();) {
        if (keep.count(it->first) == 0) {
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

Result<std::vector<ProjectScan>> scan_project_sources(const std::vector<model::Project>& projects,
                                                      const std::optional<stdfs::path>& cache_path,
                                                      const std::optional<stdfs::path>& discovery_root) {
    std::vector<std::string> dirs;
    dirs.reserve(projects.size());
    for (const model::Project& p : projects) dirs.push_back(p.path.parent_path().native());
    const RootChain root(discovery_root);

    RunState run;
    if (cache_path) run.cache = cache::load_source_scan_cache(*cache_path, kExtractionRulesVersion);

    // Everything that decides an order runs first, in order: the listing, the stamps and which
    // files will need a scan. Only those scans run in parallel; the ordered pass does the cache
    // lookups, aggregation, cache updates and logging exactly as one thread would.
    std::vector<ProjectListing> listings(projects.size());
    for (size_t i = 0; i < projects.size(); ++i) {
        std::unordered_set<std::string> excluded;
        for (size_t j = 0; j < dirs.size(); ++j) {
            if (j != i && strictly_inside(dirs[j], dirs[i])) excluded.insert(dirs[j]);
        }
        ProjectListing& listing = listings[i];
        listing.paths = list_sources(stdfs::path(dirs[i]), excluded, root);
        std::stable_sort(listing.paths.begin(), listing.paths.end(), cmp_parent_then_name);
        listing.files.resize(listing.paths.size());
        for (size_t f = 0; f < listing.paths.size(); ++f) {
            listing.files[f].key = json::path_text_lossy(listing.paths[f]);
            listing.files[f].stamp = read_stamp(listing.paths[f]);
        }
    }
    plan_misses(listings, run.cache);
    struct Job {
        const stdfs::path* path;
        Listed* file;
    };
    std::vector<Job> jobs;
    for (ProjectListing& listing : listings) {
        for (size_t f = 0; f < listing.files.size(); ++f) {
            if (listing.files[f].wanted) jobs.push_back({&listing.paths[f], &listing.files[f]});
        }
    }

    // The planned misses are read and scanned on every worker, each result kept with its file,
    // while this thread takes them up in scan order.
    OrderedPass pass(projects, listings, run);
    std::vector<SourceScanner> scanners(std::clamp<size_t>(jobs.size(), 1, parallel::worker_count()));
    parallel::for_each_index_in_order(
        jobs.size(), static_cast<unsigned>(scanners.size()),
        [&](size_t i, unsigned worker) { jobs[i].file->prepared = read_and_scan(*jobs[i].path, scanners[worker]); },
        [&](size_t i) { pass.through(jobs[i].file); });
    pass.through(nullptr);
    std::vector<ProjectScan> results = std::move(pass).results();

    if (cache_path) {
        const size_t loaded = run.cache.size();
        retain_keys_in(run.cache, run.seen);
        // A cache that was loaded (so its file passed the checksum and rules-version checks) and
        // then neither extended nor pruned equals that file, so rewriting it would only cost time
        // on every unchanged run.
        const bool unchanged = !run.stored && run.cache.size() == loaded && loaded > 0;
        Status saved =
            unchanged ? Status() : cache::save_source_scan_cache(*cache_path, run.cache, kExtractionRulesVersion);
        if (!saved) {
            log::warn(kTarget, "failed to write source-scan cache to {}: {}", cache_path->string(),
                      saved.error().joined());
        }
        log::debug(kTarget, "source-scan cache: {} hits, {} misses, {} live entries", run.hits, run.misses,
                   run.cache.size());
    }
    return results;
}

namespace {
Status fill_scan_fields(std::vector<model::Project>& projects, const std::optional<stdfs::path>& cache_path,
                        const std::optional<stdfs::path>& discovery_root);
}  // namespace

Status scan_projects(std::vector<model::Project>& projects, const std::optional<stdfs::path>& root) {
    if (root) return scan_projects(projects, paths::classify_input_path(*root));
    return fill_scan_fields(projects, std::nullopt, std::nullopt);
}

Status scan_projects(std::vector<model::Project>& projects, const paths::InputPath& root) {
    // A .sln or .csproj given as the root cannot hold a folder: its own folder takes the cache.
    const stdfs::path folder = root.folder();
    const stdfs::path cache_path = cache::source_scan_cache_path(folder);
    const stdfs::path discovery_root = paths::normalize_path(folder.empty() ? stdfs::path(".") : folder);
    // A cache folder that is a link is neither read nor written: the scan runs without a cache and
    // warns where a failed save would.
    const Status cache_usable = cache::check_cache_folders(folder);
    if (cache_usable) return fill_scan_fields(projects, cache_path, discovery_root);
    const Status scanned = fill_scan_fields(projects, std::nullopt, discovery_root);
    log::warn(kTarget, "failed to write source-scan cache to {}: {}", cache_path.string(), cache_usable.error().joined());
    return scanned;
}

namespace {

Status fill_scan_fields(std::vector<model::Project>& projects, const std::optional<stdfs::path>& cache_path,
                        const std::optional<stdfs::path>& discovery_root) {
    auto scans = scan_project_sources(projects, cache_path, discovery_root);
    if (!scans) return std::move(scans).error();
    for (size_t i = 0; i < projects.size() && i < scans->size(); ++i) {
        model::Project& p = projects[i];
        ProjectScan& s = (*scans)[i];
        p.usings = std::move(s.usings);
        p.declared_namespaces = std::move(s.declared_namespaces);
        p.declared_types = std::move(s.declared_types);
        p.type_metrics = std::move(s.type_metrics);
        p.referenced_types = std::move(s.referenced_types);
        p.source_files = std::move(s.source_files);
    }
    return {};
}

}  // namespace

}  // namespace ombrix::source_scan

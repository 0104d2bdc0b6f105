/*
 * Decides how many threads the process uses and runs numbered items on them. worker_count computes
 * its answer once from the affinity mask, the cgroup v2 quota found through /proc/self/cgroup and
 * OMBRIX_JOBS, combined by choose_workers. for_each_index_in_order hands indices from an atomic
 * counter to threads from start_workers and marks each finished index in a mutex-guarded vector.
 * The calling thread waits on a condition variable for each index in turn and then runs in_order
 * on it. The first exception stops new indices and is rethrown once every thread has joined.
 */
#include "core/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "core/memory.hpp"

namespace ombrix::parallel {

namespace {

namespace stdfs = std::filesystem;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Decimal digits only, the whole text, above zero.
std::optional<uint64_t> positive_number(std::string_view s) {
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars rejects a sign, so "-1" and "+1" fail; "12a" fails the end check, "0" the zero
    // check, and a number too big for 64 bits sets ec.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || value == 0) return std::nullopt;
    return value;
}

// The processors of this process's affinity mask; the mask may be larger than a cpu_set_t.
unsigned affinity_cpus() {
    // Doubles the mask size up to 65536 processors while the kernel answers EINVAL (mask too
    // small); any other failure falls back to hardware_concurrency, which may be 0, hence the max
    // with 1.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int rc = sched_getaffinity(0, size, set);
        const int count = rc == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return static_cast<unsigned>(std::max(count, 1));
        if (errno != EINVAL) break;
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// Starts a thread for each worker number in [first, last) running `run(worker)`. Threads that
// cannot be started (a process limit) leave their share to the others.
template <typename Run>
std::vector<std::thread> start_workers(unsigned first, unsigned last, Run& run) {
    std::vector<std::thread> threads;
    threads.reserve(last > first ? last - first : 0);
    for (unsigned worker = first; worker < last; ++worker) {
        try {
            // The lambda holds run by reference, so every thread must be joined before run goes
            // away, as for_each_index_in_order does.
            threads.emplace_back([&run, worker] {
                memory::prefer_huge_pages_in_thread();
                run(worker);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    return threads;
}

}  // namespace

std::optional<unsigned> cpu_max_limit(std::string_view cpu_max) {
    const std::string_view text = trim(cpu_max);
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = positive_number(text.substr(0, space));
    const auto period = positive_number(trim(text.substr(space + 1)));
    if (!quota || !period) return std::nullopt;
    // Ceiling division without first adding period - 1, which could overflow: "150000 100000"
    // gives 1 + 1 = 2, "50000 100000" gives 0 + 1 = 1, and "max 100000" has already failed at
    // positive_number.
    const uint64_t whole = *quota / *period + (*quota % *period != 0 ? 1 : 0);
    return static_cast<unsigned>(std::min<uint64_t>(whole, std::numeric_limits<unsigned>::max()));
}

std::optional<unsigned> cgroup_cpu_limit(const stdfs::path& cgroup_root, std::string_view proc_self_cgroup) {
    std::optional<std::string_view> own;
    while (!proc_self_cgroup.empty()) {
        const size_t eol = proc_self_cgroup.find('\n');
        const std::string_view line = proc_self_cgroup.substr(0, eol);
        if (line.substr(0, 3) == "0::") own = line.substr(3);
        if (eol == std::string_view::npos) break;
        proc_self_cgroup.remove_prefix(eol + 1);
    }
    if (!own || own->empty() || own->front() != '/') return std::nullopt;
    // A quota set on any cgroup above ours limits ours as well.
    std::vector<stdfs::path> levels{cgroup_root};
    // Builds one path per level, so "0::/a/b" gives the root, root/a and root/a/b. Empty and "."
    // names from doubled slashes are skipped; ".." gives up, because it could climb out of the
    // root.
    size_t start = 1;
    while (start < own->size()) {
        size_t end = own->find('/', start);
        if (end == std::string_view::npos) end = own->size();
        const std::string_view name = own->substr(start, end - start);
        if (name == "..") return std::nullopt;
        if (!name.empty() && name != ".") levels.push_back(levels.back() / std::string(name));
        start = end + 1;
    }
    std::optional<unsigned> limit;
    for (const stdfs::path& level : levels) {
        const auto text = fs::read_file(level / "cpu.max", 4096);
        if (!text) continue;
        const auto here = cpu_max_limit(*text);
        // The smallest quota on any level wins; a level without the file or without a quota
        // ("max") leaves the limit unchanged.
        if (here && (!limit || *here < *limit)) limit = here;
    }
    return limit;
}

unsigned choose_workers(unsigned usable_cpus, std::optional<unsigned> cgroup_limit,
                        std::optional<std::string_view> forced) {
    // A valid forced count wins even above the processor count; "0" or any other text falls
    // through to the computed count.
    if (forced) {
        if (const auto n = positive_number(*forced)) {
            return static_cast<unsigned>(std::min<uint64_t>(*n, std::numeric_limits<unsigned>::max()));
        }
    }
    unsigned n = std::max(usable_cpus, 1u);
    if (cgroup_limit) n = std::min(n, *cgroup_limit);
    return std::max(n, 1u);
}

unsigned worker_count() {
    // Initialised once, thread-safely, at the first call; later changes to OMBRIX_JOBS or to the
    // cgroup are not seen.
    static const unsigned count = [] {
        std::optional<std::string_view> forced;
        if (const char* value = std::getenv(kJobsVariable)) forced = value;
        std::optional<unsigned> limit;
        if (const auto cgroups = fs::read_file("/proc/self/cgroup", 1 << 16)) {
            limit = cgroup_cpu_limit("/sys/fs/cgroup", *cgroups);
        }
        return choose_workers(affinity_cpus(), limit, forced);
    }();
    return count;
}

void for_each_index_in_order(size_t count, unsigned workers, const std::function<void(size_t, unsigned)>& work,
                             const std::function<void(size_t)>& in_order) {
    if (count == 0) return;
    const unsigned threads_wanted = static_cast<unsigned>(std::min<size_t>(workers, count));
    if (threads_wanted <= 1) {
        for (size_t i = 0; i < count; ++i) {
            work(i, 0);
            in_order(i);
        }
        return;
    }
    // Relaxed ordering is enough for next and stop: an index only has to be handed out once, and
    // finished work is published through the mutex.
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;  // guards `done`, `awaited` and `failure`
    std::condition_variable finished;
    std::vector<char> done(count, 0);
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t awaited = kNone;  // the index the calling thread sleeps on, if it does
    std::exception_ptr failure;
    // Keeps only the first exception and wakes the calling thread so it stops waiting; workers
    // check stop before taking their next index, so items already running still finish.
    auto fail = [&](std::exception_ptr e) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::move(e);
        }
        stop.store(true, std::memory_order_relaxed);
        finished.notify_all();
    };
    auto run = [&](unsigned worker) {
        while (!stop.load(std::memory_order_relaxed)) {
            const size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count) return;
            try {
                work(index, worker);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            // The caller sets awaited and checks done under the same mutex before sleeping, so a
            // notify is needed only for exactly the awaited index, and none is lost.
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done[index] = 1;
                wake = awaited == index;
            }
            if (wake) finished.notify_one();
        }
    };
    // Threads that failed to start leave their indices to those that did, through the shared
    // counter.
    std::vector<std::thread> threads = start_workers(0, threads_wanted, run);
    // Without a single thread of its own, the work runs here, one index after the other.
    if (threads.empty()) {
        for (size_t i = 0; i < count; ++i) {
            work(i, 0);
            in_order(i);
        }
        return;
    }
    try {
        for (size_t i = 0; i < count; ++i) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                awaited = i;
                // The predicate guards against spurious wakeups and also ends the wait on failure,
                // after which in_order is not called again.
                finished.wait(lock, [&] { return done[i] != 0 || failure; });
                awaited = kNone;
                if (failure) break;
            }
            // Runs outside the lock, so workers can keep marking items done while the ordered step
            // runs.
            in_order(i);
        }
    } catch (...) {
        fail(std::current_exception());
    }
    // Every thread is joined before returning or rethrowing, because each one refers to this
    // frame's locals.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ombrix::parallel

#pragma once
// Independent work items spread over the processors this process may use. The items are numbered;
// each call stores its result under its own number, so what the caller does with the results
// afterwards never depends on how many threads ran or which finished first.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace ombrix::parallel {

// Set to a positive whole number, this environment variable forces the worker count (also above
// the number of processors, for testing); any other value is ignored.
inline constexpr const char* kJobsVariable = "OMBRIX_JOBS";

// The whole processors that a cgroup v2 "cpu.max" text allows: "QUOTA PERIOD" gives QUOTA / PERIOD
// rounded up, at least 1; "max ..." (no quota) and a text of any other form give none.
std::optional<unsigned> cpu_max_limit(std::string_view cpu_max);

// The tightest "cpu.max" limit on the way from this process's cgroup up to the hierarchy's root.
// `proc_self_cgroup`: the text of /proc/self/cgroup, whose "0::PATH" line names the cgroup below
// `cgroup_root` (the cgroup v2 mount, /sys/fs/cgroup). None when there is no such line or no level
// sets a quota; files that are missing or unreadable (a cgroup v1 system) are passed over.
std::optional<unsigned> cgroup_cpu_limit(const std::filesystem::path& cgroup_root, std::string_view proc_self_cgroup);

// The worker count from its parts: `forced` (the variable's value, if set) when it is a positive
// whole number; otherwise `usable_cpus` capped by `cgroup_limit`; at least 1.
unsigned choose_workers(unsigned usable_cpus, std::optional<unsigned> cgroup_limit,
                        std::optional<std::string_view> forced);

// The worker count of this process: the processors of its affinity mask, capped by its cgroup's
// CPU quota, or what OMBRIX_JOBS forces. Worked out at the first call.
unsigned worker_count();

// Calls `work(index, worker)` once for every index below `count` on up to `workers` threads started
// for it, while the calling thread runs `in_order(index)` for every index in ascending order, each
// as soon as `work(index)` has returned: results are taken up in order while later ones are still
// being made. Each thread takes the next index from one shared counter, so indices start in
// ascending order and a long item holds up only its own thread. `worker` is below `workers` and
// names the thread, so per-thread state can live in a vector indexed by it. With one worker (or one
// index) each `work(i)` is followed by `in_order(i)` on the calling thread. When either throws, no
// further index is started, `in_order` is called no more, and the first exception is rethrown here
// once every thread has stopped. Work whose results need no ordered step passes an `in_order` that
// does nothing.
void for_each_index_in_order(size_t count, unsigned workers,
                             const std::function<void(size_t index, unsigned worker)>& work,
                             const std::function<void(size_t index)>& in_order);

}  // namespace ombrix::parallel

/*
 * Tests worker-count selection and the index scheduler in core/parallel.hpp. cpu_max_limit reads
 * one cgroup v2 cpu.max text, and cgroup_cpu_limit walks from the process's cgroup up to the root
 * to find the tightest quota. choose_workers combines the processor count, that limit and an
 * optional forced count. for_each_index_in_order runs work for every index on numbered workers,
 * hands items out one at a time, and calls a second step on the calling thread in index order. An
 * exception from either side reaches the caller and stops further work early.
 */
#include "core/parallel.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::parallel {
namespace {

namespace stdfs = std::filesystem;

// The quota is divided by the period and rounded up, so 150000 / 100000 = 1.5 gives 2. "max", a
// missing period, a zero or negative value, or text that is not a number gives no limit.
TEST(CpuMaxLimit, WholeProcessorsRoundedUp) {
    struct Case {
        std::string text;
        std::optional<unsigned> limit;
    };
    const std::vector<Case> cases = {
        {"max 100000\n", std::nullopt},
        {"max\n", std::nullopt},
        {"200000 100000\n", 2u},
        {"150000 100000\n", 2u},   // one and a half processors: a second worker still helps
        {"50000 100000\n", 1u},
        {"800000 100000", 8u},
        {"100000\n", std::nullopt},  // no period
        {"0 100000\n", std::nullopt},
        {"-1 100000\n", std::nullopt},
        {"100000 0\n", std::nullopt},
        {"12x 100000\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cpu_max_limit(c.text), c.limit) << '"' << c.text << '"';
}

TEST(CgroupCpuLimit, TightestQuotaFromTheProcessCgroupUpToTheRoot) {
    testing::TempDir tmp("cgroup");
    const stdfs::path root = tmp.path();
    tmp.write("cpu.max", "max 100000\n");
    tmp.write("user.slice/cpu.max", "300000 100000\n");
    tmp.write("user.slice/job/cpu.max", "max 100000\n");
    tmp.write("user.slice/job/leaf/cpu.max", "600000 100000\n");
    tmp.write("free/cpu.max", "max 100000\n");
    tmp.write("other/cpu.max", "not a quota\n");

    // From leaf, the levels read are leaf (6), job (max), user.slice (3) and the root (max); the
    // smallest, 3, wins. From job the same 3 comes from its parent.
    EXPECT_EQ(cgroup_cpu_limit(root, "0::/user.slice/job/leaf\n"), 3u);
    EXPECT_EQ(cgroup_cpu_limit(root, "0::/user.slice/job\n"), 3u);
    // "free" and the root both say max, so nothing limits it. "other" has text that is not a
    // quota, which counts as no limit.
    EXPECT_EQ(cgroup_cpu_limit(root, "0::/free\n"), std::nullopt);
    EXPECT_EQ(cgroup_cpu_limit(root, "0::/other\n"), std::nullopt);
    // A cgroup whose files are missing: the levels that can be read still count.
    EXPECT_EQ(cgroup_cpu_limit(root, "0::/user.slice/gone/away\n"), 3u);
    // cgroup v1 lines only, or a hybrid system's v2 line among them.
    EXPECT_EQ(cgroup_cpu_limit(root, "4:cpu,cpuacct:/user.slice\n1:name=systemd:/\n"), std::nullopt);
    // Only the line with hierarchy 0 and an empty controller list is used; the v1 lines before it
    // are skipped.
    EXPECT_EQ(cgroup_cpu_limit(root, "4:cpu,cpuacct:/x\n0::/user.slice\n"), 3u);
    EXPECT_EQ(cgroup_cpu_limit(root, ""), std::nullopt);
    // A cgroup path that climbs with ".." gives no limit, and so does a mount root that does not
    // exist.
    EXPECT_EQ(cgroup_cpu_limit(root, "0::/../user.slice\n"), std::nullopt);
    EXPECT_EQ(cgroup_cpu_limit(root / "no-such-mount", "0::/user.slice\n"), std::nullopt);
}

// A forced count is used only when it is a positive whole number with nothing else around it.
// Otherwise the processor count, capped by the quota, is used, and never fewer than one worker: 0
// processors gives 1.
TEST(ChooseWorkers, ForcedCountWinsOtherwiseProcessorsCappedByQuota) {
    struct Case {
        unsigned cpus;
        std::optional<unsigned> limit;
        std::optional<std::string> forced;
        unsigned workers;
    };
    const std::vector<Case> cases = {
        {8, std::nullopt, std::nullopt, 8},
        {8, 2u, std::nullopt, 2},
        {2, 8u, std::nullopt, 2},
        {0, std::nullopt, std::nullopt, 1},
        {8, 2u, "3", 3},
        {1, std::nullopt, "16", 16},  // above the processors: a test may want more workers than it has
        {8, std::nullopt, "0", 8},
        {8, 2u, "", 2},
        {8, std::nullopt, "-2", 8},
        {8, std::nullopt, "4 ", 8},
        {8, std::nullopt, "all", 8},
    };
    for (const Case& c : cases) {
        // This turns the owned string into the string_view optional that choose_workers takes,
        // keeping "unset" distinct from an empty string.
        const std::optional<std::string_view> forced = c.forced ? std::optional<std::string_view>(*c.forced) : std::nullopt;
        EXPECT_EQ(choose_workers(c.cpus, c.limit, forced), c.workers) << c.cpus << " " << c.forced.value_or("unset");
    }
}

TEST(WorkerCount, AtLeastOne) { EXPECT_GE(worker_count(), 1u); }

// Work that needs no ordered step.
void for_each_index(size_t count, unsigned workers, const std::function<void(size_t, unsigned)>& work) {
    // The ordered step does nothing, so only the work callback's effects are observed.
    for_each_index_in_order(count, workers, work, [](size_t) {});
}

TEST(ForEachIndex, EveryIndexOnceOnNamedWorkers) {
    for (unsigned workers : {1u, 3u, 8u}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}}) {
            // The counters are atomic because workers write them at the same time. "by" starts at
            // 99 so that an index never run, or a worker number out of range, fails the check
            // below.
            std::vector<std::atomic<int>> calls(count);
            std::vector<unsigned> by(count, 99);
            for_each_index(count, workers, [&](size_t i, unsigned worker) {
                calls[i].fetch_add(1);
                by[i] = worker;
            });
            for (size_t i = 0; i < count; ++i) {
                EXPECT_EQ(calls[i].load(), 1) << workers << " workers, index " << i;
                EXPECT_LT(by[i], workers);
            }
        }
    }
}

// With one worker, every index runs in ascending order on the calling thread itself.
TEST(ForEachIndex, OneWorkerRunsInOrderOnTheCallingThread) {
    std::vector<size_t> order;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    for_each_index(50, 1, [&](size_t i, unsigned) {
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    ASSERT_EQ(order.size(), 50u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(elsewhere);
}

// Index 0 finishes only after every other index has: with items handed out one at a time, the
// second worker takes them all while the first waits. A split into fixed shares would leave half
// of them behind the waiting item, and the wait would run out.
TEST(ForEachIndex, ALongItemHoldsUpOnlyItsOwnWorker) {
    constexpr size_t kCount = 200;
    std::atomic<size_t> finished{0};
    std::atomic<bool> waited_out{false};
    for_each_index(kCount, 2, [&](size_t i, unsigned) {
        if (i == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Index 0 waits until all other 199 items are done, so the test passes only if the
            // second worker keeps taking items. The 20 s deadline stops a wrong scheduler from
            // hanging the test.
            while (finished.load() < kCount - 1) {
                if (std::chrono::steady_clock::now() > deadline) {
                    waited_out = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        finished.fetch_add(1);
    });
    EXPECT_FALSE(waited_out);
    EXPECT_EQ(finished.load(), kCount);
}

TEST(ForEachIndexInOrder, TakesEachResultUpInOrderOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    for (unsigned workers : {1u, 3u, 8u}) {
        for (size_t count : {size_t{0}, size_t{1}, size_t{1000}}) {
            std::vector<int> results(count, 0);
            std::vector<size_t> order;
            bool unfinished = false, elsewhere = false;
            for_each_index_in_order(
                count, workers,
                [&](size_t i, unsigned worker) {
                    EXPECT_LT(worker, workers);
                    // Uneven items, so that later ones often finish first.
                    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    results[i] = static_cast<int>(i) + 1;
                },
                [&](size_t i) {
                    order.push_back(i);
                    unfinished = unfinished || results[i] != static_cast<int>(i) + 1;
                    elsewhere = elsewhere || std::this_thread::get_id() != caller;
                });
            ASSERT_EQ(order.size(), count) << workers << " workers";
            for (size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
            EXPECT_FALSE(unfinished) << workers << " workers";
            EXPECT_FALSE(elsewhere);
        }
    }
}

TEST(ForEachIndexInOrder, AnExceptionOnEitherSideReachesTheCaller) {
    for (unsigned workers : {1u, 4u}) {
        for (bool in_work : {true, false}) {
            std::atomic<size_t> started{0};
            size_t taken_up = 0;
            try {
                for_each_index_in_order(
                    100000, workers,
                    [&](size_t i, unsigned) {
                        started.fetch_add(1);
                        if (in_work && i == 10) throw std::runtime_error("work 10");
                        // The sleep slows each item, so the throw at index 10 comes long before
                        // all 100,000 items could start.
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    },
                    [&](size_t i) {
                        ++taken_up;
                        if (!in_work && i == 10) throw std::runtime_error("in order 10");
                    });
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), in_work ? "work 10" : "in order 10");
            }
            // Fewer starts than items shows that the remaining work was dropped after the throw.
            // At most 11 ordered calls (indices 0 to 10) shows that the ordered step did not pass
            // index 10.
            EXPECT_LT(started.load(), 100000u) << workers << " workers";
            EXPECT_LE(taken_up, 11u);
        }
    }
}

}  // namespace
}  // namespace ombrix::parallel

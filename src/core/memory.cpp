#include "core/memory.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ombrix::memory {

namespace {

std::atomic<bool> g_tuned{false};
std::atomic<uintptr_t> g_main_heap_start{0};

}  // namespace

void prefer_huge_pages(size_t heap_reserve) {
    constexpr uintptr_t kHuge = 2u << 20;
    // Grow the heap in one large step, never hand it back early, and keep big blocks on the heap
    // instead of separate mappings, so that one advice covers nearly everything allocated later.
    // The allocator must be set up before it is tuned; volatile keeps the compiler from dropping
    // these allocate-and-free pairs, whose only purpose is their effect on the heap.
    void* volatile init = std::malloc(1);
    std::free(init);
    mallopt(M_TOP_PAD, static_cast<int>(heap_reserve));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(heap_reserve * 2));
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    g_main_heap_start = before;
    void* volatile probe = std::malloc(1 << 20);
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(probe);
    const uintptr_t start = (before + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = after & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    g_tuned = true;
}

void prefer_huge_pages_in_thread() {
    if (!g_tuned) return;
    // glibc gives a new thread an arena of its own, whose heaps are mappings of HEAP_MAX_SIZE
    // (64 MiB on 64-bit systems) at addresses aligned to that size, made writable as they grow.
    // Advising the heap that holds this thread's first block covers what the thread allocates
    // until that heap is full.
    constexpr uintptr_t kHeapMax = uintptr_t{64} << 20;
    void* volatile probe = std::malloc(1);
    const auto at = reinterpret_cast<uintptr_t>(probe);
    std::free(probe);
    // A block from the main heap (no arena of its own) is covered already.
    const auto main_end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (at == 0 || (at >= g_main_heap_start && at < main_end)) return;
    madvise(reinterpret_cast<void*>(at & ~(kHeapMax - 1)), kHeapMax, MADV_HUGEPAGE);
}

}  // namespace ombrix::memory

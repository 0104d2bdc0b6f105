#pragma once
#include <cstddef>

namespace ombrix::memory {

// Asks the kernel to back the heap with transparent huge pages. A warm run over a large repository
// decodes tens of megabytes of small records, and faulting them in 4 KiB at a time costs more than
// the decoding itself. Only a hint: nothing changes where huge pages are unavailable.
void prefer_huge_pages(size_t heap_reserve);

// The same hint for the heap of the calling thread, which the allocator keeps apart from the main
// heap; nothing unless prefer_huge_pages was called. Worker threads call it first thing.
void prefer_huge_pages_in_thread();

}  // namespace ombrix::memory

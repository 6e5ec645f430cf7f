#include "internal/base/heap.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace base {

void returnLargeBlocksToTheSystem() {
  // A fixed threshold also stops the library from raising the trim threshold with it, so
  // the free top of the main arena goes back as well.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeBlockBytes));
}

memoryUse currentMemoryUse() {
  memoryUse out;
  const struct mallinfo2 m = mallinfo2();
  out.live = m.uordblks + m.hblkhd;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long size = 0, pages = 0, shared = 0;
    if (std::fscanf(f, "%lu %lu %lu", &size, &pages, &shared) == 3) {
      const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
      out.resident = static_cast<std::size_t>(pages) * page;
      out.fileBacked = static_cast<std::size_t>(shared) * page;
    }
    std::fclose(f);
  }
  return out;
}

}  // namespace base

#pragma once
// The heap's handling of large blocks, and what the process holds.
//
// Artwork loads make rasters of several megabytes on worker threads and drop them once
// their textures are made. Left to itself the C library keeps such freed blocks in the
// arena of the thread that made them (it raises its threshold for mapping a block on its
// own each time a mapped one is freed), so resident memory climbs far above what is in
// use and stays there. `returnLargeBlocksToTheSystem`, called once at start, fixes the
// threshold: every block from `largeBlockBytes` up is mapped on its own and leaves the
// process when freed. Smaller blocks stay with the arenas as before.

#include <cstddef>

namespace base {

// The size from which a block is mapped on its own.
inline constexpr std::size_t largeBlockBytes = std::size_t{1} << 20;

// Sets the heap's policy above; the process calls it once at start, before any thread.
void returnLargeBlocksToTheSystem();

// The process's memory now, in bytes: the heap's blocks in use (those in the arenas and
// those mapped on their own), the resident pages of the whole process, and those of them
// that are backed by files (program and library code and data).
struct memoryUse {
  std::size_t live = 0, resident = 0, fileBacked = 0;
};
memoryUse currentMemoryUse();

}  // namespace base

#pragma once
// Counts of live GPU objects and of GPU work, for tests that check an owner released
// everything and for the game's memory and statistics displays.

#include <cstdint>

namespace engine {

struct GpuStats {
  int images = 0;   // live root images (owners of pixels)
  int views = 0;    // live sub-image views
  int shaders = 0;  // live custom shaders
  // Live OpenGL objects of every kind, the engine's own included; 0 once no window is open.
  int glObjects = 0;
  // Bytes held by GPU textures (atlas pages count whole).
  std::int64_t textureBytes = 0;
  // Draw calls and batch flushes sent to the GPU since the process started.
  std::uint64_t drawCalls = 0;
  std::uint64_t flushes = 0;
  // Changes of the image that draws and clears go into, since the process started.
  std::uint64_t targetSwitches = 0;
};

GpuStats gpuStats();

// Images, views and shaders still owned by callers.
inline int liveGpuObjects() {
  const GpuStats s = gpuStats();
  return s.images + s.views + s.shaders;
}

}  // namespace engine

/*
 * Builds a GpuStats value by copying each internal counter into its field, in declaration order.
 */
#include "engine/stats.h"

#include "engine/gpu_internal.h"

namespace engine {

GpuStats gpuStats() {
  const detail::Counters& c = detail::counters();
  return GpuStats{c.images, c.views, c.shaders, c.glObjects, c.textureBytes, c.drawCalls, c.flushes, c.targetSwitches};
}

}  // namespace engine

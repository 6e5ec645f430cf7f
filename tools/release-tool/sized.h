#pragma once
// Releases of a chosen size for benchmarks: many packs of mixed sizes holding
// incompressible samples and images, a few zstd documents and images per pack.

#include <cstdint>
#include <string>

#include "tools/release-tool/builder.h"

namespace releasetool {

// Writes a release of about totalBytes in packCount packs (plus catalog.pak) into the
// folder, which must exist and hold none of the packs yet. Pack sizes vary about
// sixteen-fold from the smallest to the largest; the content follows from the seed.
Status writeSizedRelease(const std::string& folder, std::uint64_t release, std::uint64_t totalBytes, int packCount,
                         std::uint64_t seed = 1);

}  // namespace releasetool

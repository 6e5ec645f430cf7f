#pragma once
// The sample release installed in this process, for tests and benchmarks that load areas
// and artwork through the process-wide file systems.

#include "game/assetpack/release.h"

namespace releasetool {

// Writes the sample release for the compiled-in build to a temporary folder, opens it as
// the client does, installs it as the asset and area files (AssetFiles, AreaFiles) and
// keeps it open for the rest of the process; the folder itself is removed at once. The
// release is written once; every call installs it again (a test in between may have
// installed another) and returns it. A failure throws std::runtime_error: this is test
// support, and nothing can run without the release.
const assetpack::Release& installSample();

}  // namespace releasetool

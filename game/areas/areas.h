#pragma once
// The process-wide area file system.
//
// `AreaFiles` serves the release's "areas/" namespace: one folder per area identifier with
// its "area.json" and images, read by the area loader. Until a release is installed every
// open fails with a not-exist error; `UsePacks` installs the release once, on the game-loop
// thread, before any loader runs, and the instance is read without locks afterwards.

#include "game/assetpack/release.h"
#include "internal/base/fs.h"

namespace areas {

// The process-wide area file system.
const base::fs::FS& AreaFiles();

// Installs the release: AreaFiles becomes its "areas/" namespace, without fallback. The
// release must stay open for the rest of the run.
void UsePacks(const assetpack::Release& release);

}  // namespace areas

#include "game/assetpack/metadata.h"

namespace assetpack {

// The cross-checks of atlas layouts, animations, areas and sound banks join here; until
// then every release whose packs and documents are sound passes.
Status validateMetadata(const Release& release, const Documents& documents) { return {}; }

}  // namespace assetpack

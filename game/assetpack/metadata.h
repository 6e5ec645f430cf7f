#pragma once
// Cross-checks of a release's documents against each other and against the index records
// of its entries (atlas layouts, animations and shadows, areas, sound banks). They run at
// the end of every verification, on the JSON documents already decoded and checked for
// syntax, and never decode an image.

#include <map>
#include <string>

#include "game/assetpack/release.h"

namespace assetpack {

// Decoded JSON documents by full entry name ("release.json" among them).
using Documents = std::map<std::string, std::string>;

// No error when every cross-check passes, else the first failure found.
Status validateMetadata(const Release& release, const Documents& documents);

}  // namespace assetpack

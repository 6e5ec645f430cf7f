#pragma once
// Declarations shared by the files of the world package only.

#include <string_view>

#include "game/world/definition.h"
#include "game/world/map.h"
#include "internal/base/error.h"
#include "internal/base/json.h"

namespace world {

// Decodes and validates definition bytes as `ReadDefinition` does for area `id`, errors
// prefixed "area <id>: ".
base::Result<Definition> DecodeDefinition(std::string_view bytes, std::string_view id);

// The position hash of scenery variants, in 0..1.
double hash(std::int64_t x, std::int64_t y);

// Which of the required collections the document gave (absent and JSON null are not given).
struct DefinitionPresence {
  bool objects = false;
  bool landmarks = false;
  bool sprites = false;
};

// Every rule of the definition format, in order; the first failure.
base::Status validate(const Definition& d, std::string_view id, const DefinitionPresence& present);

// Decodes one JSON document into a definition under the strict rule (no validation).
base::Status decodeDefinition(const base::json::Value& root, Definition& d, DefinitionPresence& present);

// Empty after removing leading and trailing Unicode white space.
bool blank(std::string_view s);

// The sub-tree of a file system named by a folder.
FileSystemPtr subFS(FileSystemPtr parent, std::string dir);

// Builds the lookup structures of a map; the loader runs it after every check passed.
class mapBuilder {
 public:
  // The map of a validated definition with its objects resolved (no images yet).
  static Map start(const Definition& d, FileSystemPtr files);
  // Ground patches by cell and the patch padding.
  static void indexGroundPatches(Map& m);
  // Vendor and berry-plant lists, berry network IDs, object cells, the collision radius and
  // the visibility padding (from the sprite assets already stored).
  static void indexObjects(Map& m);
  // start, then both indexes: a complete map but for its images.
  static Map assemble(const Definition& d, FileSystemPtr files);
};

}  // namespace world

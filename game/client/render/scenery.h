#pragma once
// The drawable sprite record of the world pass: a scenery sprite, an interior atlas region
// or one character frame. Kept by value (the renderer's `sprites` map, the frames handed to
// the world pass); it refers to GPU images that others own (the renderer's textures, a
// portrait, a 3D surface) and never releases them.

#include "engine/image.h"
#include "game/client/net/prediction.h"
#include "internal/base/image.h"

namespace client {

// One drawable sprite.
struct scenery {
  bool packedCharacter = false;  // character frames only
  bool compact = false;          // `image` holds compact storage
  // With `compact`: the sprite's area in logical pixels of the storage's canvas.
  base::Rectangle logicalBounds;
  position labelAnchor;  // character frames only: the name plate's point as fractions of the image
  // Character frames only: the full frame's size (0: not cropped) and the crop the image holds.
  base::Rectangle frameCrop, maskCrop;
  int frameSize = 0, maskSize = 0;
  const engine::Image* image = nullptr;         // the sprite's texture; none until installed
  const engine::Image* clothingMask = nullptr;  // character frames only: raw mask bytes
  double aspect = 0;                            // width / height of the source crop
  position anchor;  // the ground point as fractions of the drawn width and height
};

}  // namespace client

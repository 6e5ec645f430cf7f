#pragma once
// The drawable sprite record of the world pass: a scenery sprite, an interior atlas region
// or one character frame. Kept by value (the renderer's `sprites` map, the frames handed to
// the world pass); it refers to GPU images that others own (the renderer's textures, a
// portrait, a 3D surface) and never releases them.
//
// Scenery sprites also have a CPU master (`spriteRaster`): outdoors every sprite asset's
// picture is loaded once per area (`loadSprite`, on a worker) into a compact master, and the
// renderer rasters it at the size the render scale calls for. An interior may instead ship
// one scenery atlas whose regions are drawn directly; those sprites have no master.

#include <memory>

#include "engine/image.h"
#include "game/client/core/position.h"
#include "internal/base/error.h"
#include "internal/base/image.h"
#include "internal/compacttex/compacttex.h"

namespace world {
struct SpriteAsset;
}

namespace client {

// One drawable sprite.
struct scenery {
  // Character frames only. No frame is packed here: characters are drawn in 3D or from
  // plain rasters, so the packed path stays switched off and this stays false.
  bool packedCharacter = false;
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

// The rectangle a sprite is drawn from: its logical bounds when compact, else its image's
// bounds (empty without an image).
base::Rectangle spriteBounds(const scenery& s);
// Options that draw a sprite's source rectangle at width by height with its top-left at
// (left, top), filtered linearly.
engine::DrawImageOptions spriteOptions(const scenery& sprite, double left, double top, double width, double height);

// The CPU master of a scenery sprite and the height it is drawn at.
struct spriteRaster {
  // The decoded picture, always compact; empty once low-memory mode has released it.
  std::shared_ptr<const compacttex::Source> master;
  // Drawn height in pixels at render scale 1: groundScale x the largest size of the area's
  // objects that use the sprite.
  double height = 0;
};

// A loaded sprite: its master and its record, which gets a texture later.
struct loadedSprite {
  spriteRaster raster;
  scenery sprite;
};

// Opens and decodes the asset's picture (on a worker thread) and checks it against the
// catalogue: "%s dimensions do not match sprites.json" (the asset's path). Open and decode
// errors pass unchanged. The record carries only the aspect and the anchor.
base::Result<loadedSprite> loadSprite(double height, const world::SpriteAsset& asset);

}  // namespace client

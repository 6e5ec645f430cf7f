#pragma once
// character3d: skeletal 3D characters drawn offscreen without a depth buffer.
//
// What it offers: the mesh document with every check its reader makes (mesh.h); the
// loader with its shared materials and the `Actor` it makes (actor.h); the pose sampler
// that samples clips, skins on the processor, projects for the eight facings and gives
// socket positions and the layered moving thrust (pose.h); mipmaps built on the processor
// with kept coverage for cutout textures (mipmap.h); and `Surface`, the offscreen image a
// posed actor, its held-item triangles and its capsule lines are drawn into with correct
// hidden-surface removal (surface.h).
//
// What it does not: it knows no families, entities, clips by purpose or game state; which
// actor, clip, phase, facing, palette and held geometry to draw is the caller's (the
// client's characters). It never draws into the world: the caller draws the surface image.
//
// Lifecycle: NewActorLoader over the asset files; Load each mesh document (PrepareMaterial
// to build mipmaps at load time); NewSurface or Sibling per purpose; per frame Draw,
// DrawMovingThrust or DrawGeometry, then draw the returned image; Close the surfaces.
// Loading and drawing run on the game-loop thread.

#include "game/character3d/actor.h"
#include "game/character3d/mesh.h"
#include "game/character3d/mipmap.h"
#include "game/character3d/pose.h"
#include "game/character3d/surface.h"

#pragma once
// The sample release that `release-tool sample` writes: small stand-ins for every kind of
// entry a release carries, so that the client, the tests and the tools have a release to
// open before the real artwork exists. Each group of assets has its own function; add new
// artwork by adding to a group or adding a group to `sampleRelease`.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "game/character3d/mesh.h"
#include "game/character3d/pose.h"
#include "internal/base/image.h"
#include "internal/poseatlas/poseatlas.h"
#include "tools/release-tool/builder.h"

namespace releasetool {

// The whole sample release for the release number (built once per process; each call
// returns a copy).
SampleRelease sampleRelease(std::uint64_t release);

// JSON documents of the artwork namespace: the sprite catalogue and atlas layouts.
void addDocuments(SampleRelease& r);
// One raw image of every pixel format, stored and zstd-compressed.
void addImages(SampleRelease& r);
// The sounds (sample_sounds.cpp): every variant of the game's twelve sound banks and the
// wind loop, synthesised as 16-bit 48 kHz WAVs, a tone of an older sample bank, and
// "audio/banks.json" naming them all.
void addSounds(SampleRelease& r);
// Files of the area namespace.
void addAreaFiles(SampleRelease& r);
// The playable areas (sample_areas.cpp): the outdoor "lantern-woodlands", the client's
// default area, its interior "cottage" and the outdoor "hollow-meadow" joined to it by a
// trail, each loadable by the area loader.
void addSampleAreas(SampleRelease& r);

// The interface artwork (sample_interface.cpp): the woodland picture behind the login
// window, "ui/login-woodland.png".
void addInterface(SampleRelease& r);
// The item pictures (sample_items.cpp): the eight item icons read from "items/" (the spear
// as "spear.png", rabbit meat and skin, the three berries, "coin" and "coins"), 64 by 64.
void addItemIcons(SampleRelease& r);
// The artwork that the catalogues describe (sample_artwork.cpp): pose atlases of a sprite
// character, its clothing layer and a skeletal character's shadow, with their animation
// and shadow documents; the sprites of the sprite catalogue; an outdoor area checked
// against its sprite catalogue and an interior area with a scenery atlas.
void addArtwork(SampleRelease& r);
// The characters (sample_characters.cpp): procedural skeletal meshes for the three player
// classes (plain, spear and bow), the rabbit and the boar with their textures; animation
// documents for every main set and variant; soft-shadow documents and sheets.
void addCharacters(SampleRelease& r);
// The unarmed mesh of a character family and the texture every figure shares.
const character3d::mesh& sampleCharacterMesh(const std::string& family);
const base::NRGBA& sampleCharacterTexture();
// The portraits of the three player classes (sample_portraits.cpp): each class's figure at
// rest for the eight facings, "portraits/<class>-body.png" and "-mask.png" of 256 by 2048.
void addPortraits(SampleRelease& r);
// One posed frame of a figure: clip and phase, facing, pixels per world unit, the foot
// point in the frame, the frame's side, and whether it is painted upside down about its
// middle row (a reflection).
struct figureFrame {
  std::string clip;
  double phase = 0;
  int facing = 0;
  double pixelsPerUnit = 0, anchorX = 0, anchorY = 0;
  int side = 0;
  bool mirrored = false;
};
// Paints a posed figure lit from the upper left front, with a depth buffer and two-by-two
// supersampling, into the body raster (straight RGBA) and its clothing mask (weight 15 in
// the nibble of each garment's palette entry) with the frame's top-left at `at`.
void paintFigure(const character3d::mesh& m, const base::NRGBA& texture, const figureFrame& frame, base::NRGBA& body,
                 base::NRGBA& mask, base::Point at);
// The same with a sampler of the mesh that the caller keeps from frame to frame (a sampler
// is costly to set up; each frame poses it afresh).
void paintFigure(character3d::animator& a, const base::NRGBA& texture, const figureFrame& frame, base::NRGBA& body,
                 base::NRGBA& mask, base::Point at);
// The floor reflections of the three player classes (sample_reflections.cpp):
// "reflections/<class>/reflection.json", "body.png" and "masks.png".
void addReflections(SampleRelease& r);
// The atlas layouts of the characters' shadow sheets.
std::map<std::string, poseatlas::Layout> sampleCharacterLayouts();
// The documents "atlas-layouts.json" and "sprites.json" that describe that artwork.
std::string sampleAtlasLayouts();
std::string sampleSpriteCatalog();
// The world renderer's shared artwork (sample_world.cpp): the painted "wanderer", drawn for
// players in their plain clothes, as "wanderer.png" with its entry in "sprites.json".
void addWorldArtwork(SampleRelease& r);
inline constexpr int wandererWidth = 32, wandererHeight = 64;
void drawWanderer(base::NRGBA& img);
// The cottage's plank floor (sample_world.cpp): boards running across, with seams, grain and
// wear, painted to lie flat over the cottage's floor rectangle; the boards stop at the
// hearth's apron, a half oval of flagstones at the middle of the top.
base::NRGBA cottageFloor(int width, int height);
// The cottage's woven rug (sample_world.cpp): a madder-red field with a dark border, a band
// of cream lozenges and a medallion, fringed at both short ends, opaque over its whole
// rectangle so that it covers the floor's matte region exactly.
base::NRGBA cottageRug(int width, int height);
// A compact-encoded raster of a smooth pattern.
Bytes compactPattern(std::uint32_t width, std::uint32_t height);

}  // namespace releasetool

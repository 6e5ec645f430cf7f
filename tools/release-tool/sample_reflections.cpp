// The sample's floor reflections: each player class's figure posed through its idle and walk
// cycles for the eight facings, painted upside down below the feet as a polished floor shows
// it, with the garment mask at half resolution, so that the reflections wear the clothing
// colours of the people standing on the floor.

#include <algorithm>
#include <array>
#include <string>

#include "internal/base/json.h"
#include "tools/release-tool/sample.h"
#include "tools/release-tool/sample_atlas.h"

namespace releasetool {
namespace {

constexpr int frameSide = 96, maskSide = 48, columns = 8;
// 12 pixels a foot: a six-foot figure stands 72 pixels tall below a foot point 10 from the top.
constexpr double pixelsPerFoot = 12, anchorX = 48, anchorY = 10;
// The stored part of every frame, and of every mask frame.
constexpr std::array<int, 4> bodyCrop = {16, 0, 80, 96}, maskCrop = {8, 0, 40, 48};
constexpr int cellW = bodyCrop[2] - bodyCrop[0], cellH = bodyCrop[3] - bodyCrop[1];
constexpr int maskCellW = maskCrop[2] - maskCrop[0], maskCellH = maskCrop[3] - maskCrop[1];

struct clipRun {
  const char* name;
  int frames;
  int first;
};
constexpr std::array<clipRun, 2> clips = {{{"idle", 8, 0}, {"walk", 30, 64}}};
constexpr int cells = 64 + 8 * 30;
constexpr int rows = (cells + columns - 1) / columns;

std::string document(const std::string& actor) {
  base::json::Writer w;
  w.beginObject();
  w.key("version").value(2).key("actor").value(actor).key("frame_size").value(frameSide);
  w.key("crop").beginArray();
  for (int v : bodyCrop) w.value(v);
  w.endArray();
  w.key("columns").value(columns);
  w.key("atlas_size").beginArray().value(columns * cellW).value(rows * cellH).endArray();
  w.key("mask_layout").beginObject().key("frame_size").value(maskSide).key("crop").beginArray();
  for (int v : maskCrop) w.value(v);
  w.endArray();
  w.key("columns").value(columns);
  w.key("atlas_size").beginArray().value(columns * maskCellW).value(rows * maskCellH).endArray();
  w.endObject();
  w.key("pixels_per_foot").value(pixelsPerFoot).key("body_scale").value(1);
  w.key("anchor").beginArray().value(anchorX).value(anchorY).endArray();
  w.key("clips").beginObject();
  for (const clipRun& c : clips) {
    w.key(c.name).beginObject().key("frames").value(c.frames).key("first_frame").value(c.first).endObject();
  }
  w.endObject();
  w.endObject();
  return w.take();
}

// The garment entry that covers most of a 2 by 2 block of a full-size mask (none: 0 bytes).
void halveMask(const base::NRGBA& full, int x, int y, std::uint8_t* out) {
  std::array<int, 8> count{};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const std::uint8_t* p = &full.Pix[full.PixOffset(x + dx, y + dy)];
      for (int k = 0; k < 4; ++k) {
        if (p[k] & 0x0f) ++count[static_cast<std::size_t>(k)];
        if (p[k] & 0xf0) ++count[static_cast<std::size_t>(k + 4)];
      }
    }
  }
  const auto most = std::max_element(count.begin(), count.end());
  if (*most == 0) return;
  const auto entry = static_cast<int>(most - count.begin());
  out[entry % 4] = static_cast<std::uint8_t>(entry < 4 ? 0x0f : 0xf0);
}

}  // namespace

void addReflections(SampleRelease& r) {
  for (const std::string actor : {"ranger", "wizard", "rogue"}) {
    const character3d::mesh& m = sampleCharacterMesh(actor);
    character3d::animator posed(m);
    base::NRGBA body(base::Rectangle{0, 0, columns * cellW, rows * cellH});
    base::NRGBA mask(base::Rectangle{0, 0, columns * maskCellW, rows * maskCellH});
    base::NRGBA frame(base::Rectangle{0, 0, frameSide, frameSide}), frameMask(frame.Rect);
    for (const clipRun& c : clips) {
      for (int d = 0; d < 8; ++d) {
        for (int f = 0; f < c.frames; ++f) {
          std::fill(frame.Pix.begin(), frame.Pix.end(), 0);
          std::fill(frameMask.Pix.begin(), frameMask.Pix.end(), 0);
          // Painted upright with the feet near the bottom, then turned upside down about the
          // frame's middle: the feet come to the top and the figure hangs below them.
          const figureFrame pose{c.name, static_cast<double>(f) / c.frames, d, pixelsPerFoot / 16, anchorX,
                                 frameSide - anchorY, frameSide, true};
          paintFigure(posed, sampleCharacterTexture(), pose, frame, frameMask, {0, 0});
          const int k = c.first + d * c.frames + f;
          const int cx = k % columns, cy = k / columns;
          for (int y = 0; y < cellH; ++y) {
            std::copy_n(&frame.Pix[frame.PixOffset(bodyCrop[0], bodyCrop[1] + y)], cellW * 4,
                        &body.Pix[body.PixOffset(cx * cellW, cy * cellH + y)]);
          }
          for (int y = 0; y < maskCellH; ++y) {
            for (int x = 0; x < maskCellW; ++x) {
              halveMask(frameMask, 2 * (maskCrop[0] + x), 2 * (maskCrop[1] + y),
                        &mask.Pix[mask.PixOffset(cx * maskCellW + x, cy * maskCellH + y)]);
            }
          }
        }
      }
    }
    const std::string folder = "assets/reflections/" + actor + "/";
    r.addJSON("characters.pak", folder + "reflection.json", document(actor));
    r.addImage("characters.pak", folder + "body.png", assetpack::PixelNRGBA, static_cast<std::uint32_t>(body.Rect.dx()),
               static_cast<std::uint32_t>(body.Rect.dy()), rasterBytes(body));
    r.addImage("characters.pak", folder + "masks.png", assetpack::PixelMask, static_cast<std::uint32_t>(mask.Rect.dx()),
               static_cast<std::uint32_t>(mask.Rect.dy()), rasterBytes(mask));
  }
}

}  // namespace releasetool

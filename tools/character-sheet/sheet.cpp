// Drawing a character sheet, and the command line around it.

#include "tools/character-sheet/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "game/assetpack/release.h"
#include "game/assets/assets.h"
#include "game/buildinfo/buildinfo.h"
#include "game/character3d/character3d.h"
#include "game/client/characters/clothing.h"
#include "internal/flags/flags.h"

namespace charactersheet {

namespace {

// Indexed by the facing number passed to Surface::Draw, so the column headed "s" holds facing 0
// and "sw" facing 7; reordering this array relabels the columns without moving the figures.
constexpr const char* facingNames[8] = {"s", "se", "e", "ne", "n", "nw", "w", "sw"};
constexpr int labelWidth = 120, headerHeight = 28;  // the label column at its narrowest

// The clips that play once and hold their last pose.
bool oneShot(std::string_view clip) {
  // The match is exact and case-sensitive. Any clip not in this list counts as looping and is
  // posed at 0.25 in drawSheet rather than 0.55.
  for (std::string_view c : {"hop", "thrust", "bow_draw", "bow_shoot", "injured", "attack", "hurt", "death"}) {
    if (clip == c) return true;
  }
  return false;
}

// With secondaryAlign Center, y is the vertical middle of the text, so callers pass the centre of
// the header strip or of a row, not its top.
void label(engine::Image& target, const engine::TextFace& face, std::string_view text, double x, double y) {
  engine::DrawTextOptions o;
  o.image.geo.translate(x, y);
  o.image.colorScale = engine::ColorScale::of(engine::Color{220, 220, 210, 255});
  o.layout.secondaryAlign = engine::Align::Center;
  engine::drawText(target, text, face, o);
}

}  // namespace

base::Result<sheet> drawSheet(std::string_view family, std::string_view meshFile, double scale,
                              const std::vector<std::string>& only) {
  character3d::ActorLoader loader(assets::AssetFiles());
  auto actor = loader.Load("characters/" + std::string(family) + "/" + std::string(meshFile));
  // Each setup step returns its error unchanged at the first failure, before the image is created
  // or anything is drawn.
  if (!actor) return base::fail(actor.error());
  character3d::Actor& a = **actor;
  auto surface = character3d::Surface::NewSurface(a, a.Bounds, scale);
  if (!surface) return base::fail(surface.error());
  auto palette = client::parseClothingColors(client::defaultClothingColors);
  if (!palette) return base::fail(palette.error());

  sheet out;
  // Rows follow the mesh document's clip order, not the order of `only`. Names in `only` that the
  // mesh lacks are dropped silently, and the call fails only when none of them match.
  for (const auto& c : a.mesh.Animation->Clips) {
    if (only.empty() || std::find(only.begin(), only.end(), c.Name) != only.end()) out.clips.push_back(c.Name);
  }
  if (out.clips.empty()) return base::failf("{} has none of the clips asked for", meshFile);
  // Cells hold the union of every drawn pose (the surface covers every pose at every
  // facing, which leaves most of it empty), with a margin.
  auto phaseOf = [](const std::string& clip) { return oneShot(clip) ? 0.55 : 0.25; };
  // Starts inverted so that the first pose's bounds replace it through the min and max below.
  world::Rect used{1e9, 1e9, -1e9, -1e9};
  for (const std::string& clip : out.clips) {
    for (int f = 0; f < 8; ++f) {
      // Measuring pass: every clip is drawn at every facing only to read PoseBounds, then drawn
      // again in the loop below. Both passes take the phase from phaseOf, so the poses measured
      // and the poses drawn are the same.
      auto drawn = surface->Draw(a, clip, phaseOf(clip), f, *palette);
      if (!drawn) return base::fail(drawn.error());
      const world::Rect p = a.PoseBounds();
      used = {std::min(used.MinX, p.MinX), std::min(used.MinY, p.MinY), std::max(used.MaxX, p.MaxX),
              std::max(used.MaxY, p.MaxY)};
    }
  }
  const engine::Size size = surface->Size();
  constexpr int margin = 8;
  // Example: poses spanning x 40.3 to 95.6 give 40 - 8 = 32 to 96 + 8 = 104, a 72-pixel-wide cell.
  // The intersection keeps the window inside the surface, so the later subImage never reaches past
  // its edges.
  const engine::Rect window = engine::Rect{static_cast<int>(std::floor(used.MinX)) - margin,
                                           static_cast<int>(std::floor(used.MinY)) - margin,
                                           static_cast<int>(std::ceil(used.MaxX)) + margin,
                                           static_cast<int>(std::ceil(used.MaxY)) + margin}
                                  .intersect(engine::Rect{0, 0, size.width, size.height});
  // All cells share this one size and this one window, so every clip and facing sits at the same
  // offset and the figures line up across rows and columns.
  out.cellWidth = window.width();
  out.cellHeight = window.height();
  auto font = engine::FaceSource::parse(engine::regularFontData());
  if (!font) return base::fail(font.error());
  const engine::TextFace face{*font, 15};
  // The label column fits the longest clip name.
  double longest = 0;
  for (const std::string& clip : out.clips) longest = std::max(longest, engine::advance(clip, face));
  // Example: a longest name of 97.2 px gives max(120, 98 + 16) = 120; one of 130.5 px gives
  // max(120, 147) = 147.
  out.left = std::max(labelWidth, static_cast<int>(std::ceil(longest)) + 16);
  out.top = headerHeight;
  const int rows = static_cast<int>(out.clips.size());
  auto img = engine::Image::create(out.left + 8 * out.cellWidth, out.top + rows * out.cellHeight,
                                   engine::ImageKind::Unmanaged);
  if (!img) return base::fail(img.error());
  out.image = std::move(*img);
  // This darker fill shows through only as one-pixel lines between cells, because each cell's
  // background is filled one pixel in from its edge.
  out.image.fill(engine::Color{24, 28, 26, 255});

  // The facing names sit 6 px inside each column, vertically centred in the header strip.
  for (int f = 0; f < 8; ++f) label(out.image, face, facingNames[f], out.left + f * out.cellWidth + 6, headerHeight / 2.0);

  for (int row = 0; row < rows; ++row) {
    const std::string& clip = out.clips[static_cast<std::size_t>(row)];
    const double phase = phaseOf(clip);
    label(out.image, face, clip, 8, out.top + row * out.cellHeight + out.cellHeight / 2.0);
    for (int f = 0; f < 8; ++f) {
      const engine::Rect cell = out.cell(row, f);
      out.image.fillRect(static_cast<float>(cell.x0 + 1), static_cast<float>(cell.y0 + 1),
                         static_cast<float>(cell.width() - 2), static_cast<float>(cell.height() - 2), background);
      // Drawing pass: the surface is drawn again and its result cropped to the shared window
      // before the next Draw call, then placed at the cell's top-left corner.
      auto drawn = surface->Draw(a, clip, phase, f, *palette);
      if (!drawn) return base::fail(drawn.error());
      engine::DrawImageOptions o;
      o.geo.translate(cell.x0, cell.y0);
      engine::Image part = (*drawn)->subImage(window);
      out.image.drawImage(part, o);
    }
  }
  engine::clearGlyphCache();
  return out;
}

int run(int argc, char** argv) {
  std::string assetsDir, family, meshFile, outFile, clipList;
  double scale = 1.5;
  flags::FlagSet set("character-sheet");
  set.String("assets", assetsDir, "", "the asset release folder (required)");
  set.String("family", family, "", "the 3D family: ranger, wizard, rogue, rabbit or boar (required)");
  set.String("mesh", meshFile, "mesh.json", "the family's mesh document");
  set.String("out", outFile, "", "the PNG file to write (required)");
  set.Double("scale", scale, 1.5, "surface pixels per world unit");
  set.String("clips", clipList, "", "the clips to draw, comma-separated; all when empty");
  if (auto s = set.Parse(std::vector<std::string>(argv + 1, argv + argc)); !s) {
    return flags::isHelpRequest(s.error()) ? 0 : 2;
  }
  // !(scale > 0) rejects zero, negatives and NaN alike. Stray positional arguments are also a
  // usage error (exit 2), unlike failures after this point (exit 1).
  if (assetsDir.empty() || family.empty() || outFile.empty() || !(scale > 0) || !set.args().empty()) {
    std::fprintf(stderr, "character-sheet: -assets, -family and -out are required, and -scale must be positive\n%s",
                 set.usage().c_str());
    return 2;
  }
  auto release = assetpack::OpenInstalled(assetsDir, static_cast<std::uint64_t>(buildinfo::Release()));
  if (!release) {
    std::fprintf(stderr, "character-sheet: %s\n", release.error().text().c_str());
    return 1;
  }
  // This must come before drawSheet, whose loader reads the process-wide assets::AssetFiles().
  assets::UsePacks(*release);
  // A small hidden window is opened only so that drawing can happen with a window open; it is
  // never shown.
  auto window = engine::Window::open(engine::WindowOptions{.title = "character-sheet", .width = 64, .height = 64,
                                                           .vsync = false, .hidden = true});
  if (!window) {
    std::fprintf(stderr, "character-sheet: %s\n", window.error().text().c_str());
    return 1;
  }
  base::Status status;
  {
    std::vector<std::string> only;
    // Splits on every comma: "idle,walk" gives {"idle", "walk"}; "a,,b" and "a," keep empty names,
    // which match no clip. An empty list leaves `only` empty, so all clips are drawn.
    for (std::size_t start = 0; !clipList.empty();) {
      const std::size_t comma = clipList.find(',', start);
      only.push_back(clipList.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    auto s = drawSheet(family, meshFile, scale, only);
    // A drawing failure is turned into a Status, so both failure paths reach the single report
    // below.
    status = s ? engine::savePng(s->image, outFile) : base::Status(base::fail(s.error()));
  }
  window->close();
  if (!status) {
    std::fprintf(stderr, "character-sheet: %s\n", status.error().text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace charactersheet

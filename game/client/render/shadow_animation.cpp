// Loading and checking the soft-shadow documents and sheets of a character animation.

#include "game/client/render/shadow_animation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "game/assets/assets.h"
#include "game/client/characters/pose_crop.h"
#include "internal/assetutil/raster.h"
#include "internal/base/json.h"
#include "internal/poseatlas/poseatlas.h"

namespace client {

namespace json = base::json;

base::Status readValue(const json::Value& v, animationClip& out, std::string_view where);

namespace {

// A frame width of 32 to 512 that is a power of two or three times one.
bool shadowCanvasWidth(std::int64_t w) {
  // Accepts 32, 48, 64, 96, 128, 192, 256, 384 and 512: each power p from 32 to 512 and 3p/2 while
  // it is at most 512, so 768 fails.
  for (std::int64_t p = 32; p <= 512; p *= 2) {
    if (w == p || (w == 3 * p / 2 && w <= 512)) return true;
  }
  return false;
}

// a x b cut to the int range.
int saturatedInt(std::int64_t a, std::int64_t b = 1) {
  std::int64_t v = 0;
  // On overflow the signs of a and b pick the extreme of the true product, and the clamp then cuts
  // that to int: saturatedInt(1 << 40) is INT_MAX.
  if (__builtin_mul_overflow(a, b, &v)) v = (a < 0) == (b < 0) ? INT64_MAX : INT64_MIN;
  return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// Clips are not compared, so two documents with different clip sets can still share a canvas.
bool sameCanvas(const shadowMetadata& a, const shadowMetadata& b) {
  return a.Version == b.Version && a.FrameSize == b.FrameSize && a.GroundBoundsFeet == b.GroundBoundsFeet &&
         a.Directions == b.Directions;
}

// One axis of a bilinear resample: for each destination pixel the first source pixel and
// the normalised weights of the triangle kernel, widened by the reduction ratio.
struct resampleAxis {
  // first[i] is the lowest source pixel of destination pixel i; count[i] is how many of its `taps`
  // weight slots are used, fewer near the edges.
  std::vector<int> first;
  std::vector<int> count;
  std::vector<double> weights;  // `taps` per destination pixel
  int taps = 0;
};

resampleAxis bilinearAxis(int from, int to) {
  resampleAxis a;
  // When shrinking, ratio exceeds 1 and the triangle kernel widens to it, so every source pixel
  // contributes; when enlarging, the support stays 1, which is plain bilinear.
  const double ratio = static_cast<double>(from) / to;
  const double support = std::max(1.0, ratio);
  // Room for every source pixel within support of the centre: shrinking 256 to 64 gives ratio 4
  // and 9 taps.
  a.taps = static_cast<int>(std::ceil(support)) * 2 + 1;
  a.first.resize(static_cast<std::size_t>(to));
  a.count.resize(static_cast<std::size_t>(to));
  a.weights.assign(static_cast<std::size_t>(to) * static_cast<std::size_t>(a.taps), 0);
  for (int i = 0; i < to; ++i) {
    // Centre of destination pixel i in source coordinates: for 256 to 64, i = 0 gives 1.5, so lo =
    // max(0, ceil(-2.5)) = 0 and hi = floor(5.5) = 5.
    const double centre = (i + 0.5) * ratio - 0.5;
    const int lo = std::max(0, static_cast<int>(std::ceil(centre - support)));
    const int hi = std::min(from - 1, static_cast<int>(std::floor(centre + support)));
    double* w = &a.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(a.taps)];
    double sum = 0;
    int n = 0;
    for (int j = lo; j <= hi && n < a.taps; ++j, ++n) {
      w[n] = std::max(0.0, 1 - std::abs(j - centre) / support);
      sum += w[n];
    }
    // Each pixel's weights sum to 1, so edge pixels with clipped taps keep their level; if every
    // weight is zero the pixel stays 0.
    for (int k = 0; k < n; ++k) w[k] = sum > 0 ? w[k] / sum : 0;
    a.first[static_cast<std::size_t>(i)] = lo;
    a.count[static_cast<std::size_t>(i)] = n;
  }
  return a;
}

}  // namespace

// The sub-image views are disposed before the atlas images they were cut from, and sourceCrop is
// reset so that later installs start a fresh union.
void shadowAnimation::close() {
  for (auto& [name, views] : frames) {
    for (engine::Image& v : views) v.dispose();
  }
  frames.clear();
  for (auto& [name, image] : images) image.dispose();
  images.clear();
  sources.clear();
  sourceCrop = {};
}

base::Point shadowRasterSize(const shadowMetadata& m, double scale) {
  // A DetailScale of zero or less falls back to the library's maximum scale.
  const double d = m.DetailScale > 0 ? m.DetailScale : assetutil::MaxScale();
  const auto frameW = static_cast<int>(m.FrameSize[0]), frameH = static_cast<int>(m.FrameSize[1]);
  // The scale relative to the detail scale is kept between 1/8 and 1, and the tier is then capped
  // at the frame width. The height keeps the frame's proportion by integer division.
  const double target = frameW * std::clamp(scale / d, 0.125, 1.0);
  const int w = std::min(assetutil::RasterTier(target), frameW);
  return {w, frameH * w / frameW};
}

base::RGBA packCroppedShadowAtlas(const base::Image& sheet, base::Point raster, int sheetColumns, int poses,
                                  base::Point frame, const base::Rectangle& crop) {
  // Each cell holds four poses, one per RGBA channel, so pose p goes to cell p / 4 and channel p %
  // 4; nine poses take three cells, and the last uses only channel 0.
  const int cells = (poses + 3) / 4;
  const int columns = poseAtlasColumns(crop.dx(), crop.dy(), cells);
  const base::Point size = poseAtlasSize(cells, crop.dx(), crop.dy(), columns);
  base::RGBA out(base::Rectangle{0, 0, size.x, size.y});
  const resampleAxis ax = bilinearAxis(frame.x, raster.x), ay = bilinearAxis(frame.y, raster.y);
  // One scratch raster is reused for every pose of the sheet.
  std::unique_ptr<base::Raster> scratch = poseatlas::Scratch(sheet, frame);
  std::vector<double> grey(static_cast<std::size_t>(frame.x) * static_cast<std::size_t>(frame.y));
  std::vector<double> rows(static_cast<std::size_t>(raster.x) * static_cast<std::size_t>(frame.y));
  for (int p = 0; p < poses; ++p) {
    // The sheet lays poses out row by row, sheetColumns to a row.
    const base::Rectangle r{p % sheetColumns * frame.x, p / sheetColumns * frame.y,
                            p % sheetColumns * frame.x + frame.x, p / sheetColumns * frame.y + frame.y};
    const auto [img, at] = poseatlas::Restore(sheet, r, *scratch);
    const auto* gray = dynamic_cast<const base::Gray*>(img);
    for (int y = 0; y < frame.y; ++y) {
      for (int x = 0; x < frame.x; ++x) {
        const int sx = at.x0 + x, sy = at.y0 + y;
        std::uint8_t v = 0;
        // Grey sheets are read directly, and pixels outside the restored image's Rect read as 0;
        // any other model is converted pixel by pixel.
        if (gray != nullptr) {
          if (gray->Rect.contains(sx, sy)) v = gray->Pix[gray->PixOffset(sx, sy)];
        } else {
          v = img->At(sx, sy).convert(base::Model::Gray).r;
        }
        grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.x) + static_cast<std::size_t>(x)] = v;
      }
    }
    // Horizontal pass into raster-width rows, then the vertical pass over the crop only.
    for (int y = 0; y < frame.y; ++y) {
      // The horizontal pass covers every frame row, because the vertical taps of a crop row can
      // reach rows outside the crop.
      const double* src = &grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.x)];
      for (int x = 0; x < raster.x; ++x) {
        const double* w = &ax.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(ax.taps)];
        double sum = 0;
        for (int k = 0; k < ax.count[static_cast<std::size_t>(x)]; ++k) sum += w[k] * src[ax.first[static_cast<std::size_t>(x)] + k];
        rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.x) + static_cast<std::size_t>(x)] = sum;
      }
    }
    const base::Rectangle cell = poseAtlasRect(p / 4, columns, crop.dx(), crop.dy());
    // The crop is in raster pixels; only its rows and columns are resampled, and they are shifted
    // so the crop's corner lands on the cell's corner.
    for (int y = crop.y0; y < crop.y1; ++y) {
      const double* w = &ay.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(ay.taps)];
      for (int x = crop.x0; x < crop.x1; ++x) {
        double sum = 0;
        for (int k = 0; k < ay.count[static_cast<std::size_t>(y)]; ++k) {
          sum += w[k] * rows[static_cast<std::size_t>(ay.first[static_cast<std::size_t>(y)] + k) * static_cast<std::size_t>(raster.x) +
                             static_cast<std::size_t>(x)];
        }
        // Rounded to the nearest level and clamped, because the weighted sum can stray slightly
        // outside 0..255.
        const auto v = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        out.Pix[out.PixOffset(cell.x0 + x - crop.x0, cell.y0 + y - crop.y0) + static_cast<std::size_t>(p % 4)] = v;
      }
    }
  }
  return out;
}

std::vector<artworkJob> shadowAnimation::resizeJobs(double scale) {
  std::vector<artworkJob> jobs;
  // Every clip's raster and crop come from the same metadata and the shared sourceCrop, so all of
  // the clip atlases have cells of the same size.
  const base::Point raster = shadowRasterSize(metadata, scale);
  const base::Point frame{static_cast<int>(metadata.FrameSize[0]), static_cast<int>(metadata.FrameSize[1])};
  // A raster with no pixels gives no jobs.
  if (raster.x < 1 || raster.y < 1) return jobs;
  const base::Rectangle crop =
      poseRasterCrop({sourceCrop.x0, sourceCrop.y0}, {sourceCrop.x1, sourceCrop.y1}, frame.x, frame.y, raster);
  const int directions = static_cast<int>(metadata.Directions.size());
  for (const auto& [name, source] : sources) {
    // A clip with no decoded sheet gets no job.
    if (!source) continue;
    const animationClip& clip = metadata.Clips.at(name);
    const int poses = static_cast<int>(clip.Frames) * directions;
    const int cells = (poses + 3) / 4;
    const int columns = poseAtlasColumns(crop.dx(), crop.dy(), cells);
    const base::Point size = poseAtlasSize(cells, crop.dx(), crop.dy(), columns);
    // A clip whose installed atlas already has this size is skipped, so a second call at the same
    // tier returns no jobs.
    if (auto it = images.find(name); it != images.end() && it->second.width() == size.x && it->second.height() == size.y) {
      continue;
    }
    const int sheetColumns = static_cast<int>(clip.Columns);
    jobs.push_back({
        [source, raster, sheetColumns, poses, frame, crop] {
          // The work captures the sheet's shared pointer and plain values, so it reads nothing of
          // the animation while it runs.
          return packCroppedShadowAtlas(*source, raster, sheetColumns, poses, frame, crop);
        },
        [this, name, raster, poses, columns, crop](base::RGBA packed) {
          const base::Rectangle b = packed.Rect;
          std::vector<engine::Image>& views = frames[name];
          for (engine::Image& v : views) v.dispose();
          views.clear();
          images[name].dispose();
          // The channels are opacities, not premultiplied colour: written byte for byte.
          std::vector<std::uint8_t> bytes(static_cast<std::size_t>(b.dx()) * static_cast<std::size_t>(b.dy()) * 4);
          for (int y = 0; y < b.dy(); ++y) {
            std::copy_n(&packed.Pix[packed.PixOffset(b.x0, b.y0 + y)], static_cast<std::size_t>(b.dx()) * 4,
                        bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(b.dx()) * 4);
          }
          auto image = engine::Image::fromPixels(b.dx(), b.dy(), bytes, engine::ImageKind::Unmanaged);
          if (!image) {
            // When upload fails, the clip is left with no image and no views, and rasterSize,
            // crops and sizes keep their earlier values.
            images.erase(name);
            return;
          }
          images[name] = std::move(*image);
          views.reserve(static_cast<std::size_t>(poses));
          // Four poses share each cell's view rectangle; the channel chooses between them.
          for (int p = 0; p < poses; ++p) {
            const base::Rectangle c = poseAtlasRect(p / 4, columns, crop.dx(), crop.dy());
            views.push_back(images[name].subImage(engine::Rect{c.x0, c.y0, c.x1, c.y1}));
          }
          rasterSize = raster;
          crops[name] = crop;
          sizes[name] = raster;
        },
    });
  }
  return jobs;
}

base::Result<shadowMetadata> parseShadowMetadata(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  shadowMetadata m;
  // Lenient reading; both a JSON parse error and a field error from finish() are returned
  // unchanged.
  json::ObjectReader r(*doc, json::Mode::Lenient, "shadow");
  r.field("detail_scale", m.DetailScale)
      .field("version", m.Version)
      .field("frame_size", m.FrameSize)
      .field("ground_bounds_feet", m.GroundBoundsFeet)
      .field("directions", m.Directions)
      .field("clips", m.Clips);
  if (auto s = r.finish(); !s) return base::fail(s.error());
  return m;
}

base::Status checkShadowDocuments(std::string_view folder, shadowMetadata& m, const shadowMetadata* crouch,
                                  const animationMetadata& body) {
  // This is checked before the crouch clips are merged, so the clip count compares shadow.json
  // alone with the body.
  if (m.Version != 1 || m.Directions != body.Directions || m.Clips.size() != body.Clips.size()) {
    return base::failf("{}: shadow directions/clips do not match body", folder);
  }
  // The height may be any value from 32 to 512; the width must be one of the canvas widths.
  if (!shadowCanvasWidth(m.FrameSize[0]) || m.FrameSize[1] < 32 || m.FrameSize[1] > 512) {
    return base::failf("{}: invalid shadow canvas", folder);
  }
  for (double v : m.GroundBoundsFeet) {
    if (!std::isfinite(v)) return base::failf("{}: invalid shadow ground bounds", folder);
  }
  const auto& g = m.GroundBoundsFeet;
  // The first two ground bounds must be below zero and the last two above it, so the origin lies
  // strictly inside the canvas.
  if (!(g[0] < 0 && g[1] < 0 && g[2] > 0 && g[3] > 0)) {
    return base::failf("{}: shadow canvas must contain the ground origin", folder);
  }
  if (crouch != nullptr) {
    // The crouch document must share the canvas and hold exactly the two crouch clips, each of 2
    // to 32 frames.
    if (!sameCanvas(*crouch, m) || crouch->Clips.size() != 2) {
      return base::failf("{}: mismatched crouch shadow canvas", folder);
    }
    for (const char* name : {"crouch_idle", "crouch_walk"}) {
      const auto it = crouch->Clips.find(name);
      if (it == crouch->Clips.end() || it->second.Frames < 2 || it->second.Frames > 32) {
        return base::failf("{}: invalid crouch shadows", folder);
      }
    }
    // Merged into m only after both crouch clips have passed, replacing any clips of the same
    // name.
    for (const char* name : {"crouch_idle", "crouch_walk"}) m.Clips[name] = crouch->Clips.at(name);
  }
  for (const auto& [name, clip] : m.Clips) {
    const auto own = body.Clips.find(name);
    // A clip the body lacks, such as a crouch clip, is held only to the column and file rules.
    const bool matches =
        own == body.Clips.end() || (own->second.Frames == clip.Frames && own->second.Columns == clip.Columns);
    // The frame count needs no rule of its own: the clip's pose atlas must agree with it.
    if (clip.Columns < 4 || clip.Columns % 4 != 0 || !matches || clip.File != name + ".png") {
      return base::failf("{}: mismatched shadow {}", folder, name);
    }
  }
  return {};
}

base::Status checkShadowSheet(std::string_view folder, std::string_view clip, const base::Image& sheet,
                              base::Point frame, int columns, int poses) {
  // The rows are rounded up: 8 columns of 20 poses in 64 by 64 frames want a 512 by 192 sheet.
  const base::Rectangle want{0, 0, columns * frame.x, (poses + columns - 1) / columns * frame.y};
  if (sheet.ColorModel() != base::Model::Gray || sheet.Bounds() != want) {
    return base::failf("{}: invalid grayscale shadow atlas {}", folder, clip);
  }
  return {};
}

base::Result<std::unique_ptr<shadowAnimation>> prepareShadowAnimation(const characterAnimation& body) {
  const std::string folder = "shadows/" + body.asset + "/";
  const std::string document = folder + "shadow.json", crouchDocument = folder + "crouch.json";
  auto text = assets::AssetFiles().ReadFile(document);
  if (!text) return base::fail(assets::EntryError(document, text.error()));
  auto shadow = std::make_unique<shadowAnimation>();
  auto metadata = parseShadowMetadata(*text);
  if (!metadata) return base::fail(assets::EntryError(document, metadata.error()));
  shadowMetadata& m = shadow->metadata;
  m = std::move(*metadata);
  std::optional<shadowMetadata> crouch;
  // The crouch document is optional: only NotExist means it is absent, and any other read error
  // fails the load.
  auto crouchText = assets::AssetFiles().ReadFile(crouchDocument);
  if (crouchText) {
    auto parsed = parseShadowMetadata(*crouchText);
    if (!parsed) return base::fail(assets::EntryError(crouchDocument, parsed.error()));
    crouch = std::move(*parsed);
  } else if (!crouchText.error().is(base::ErrorKind::NotExist)) {
    return base::fail(assets::EntryError(crouchDocument, crouchText.error()));
  }
  if (auto s = checkShadowDocuments(folder, m, crouch ? &*crouch : nullptr, body.metadata); !s) {
    return base::fail(assets::EntryError(folder, s.error()));  // the text names the folder
  }

  const auto directions = static_cast<std::int64_t>(m.Directions.size());
  // The sheets, each a pose atlas over a grayscale picture of exactly the canvas's cells,
  // decoded on the artwork workers; the installs fill the maps here.
  const int frameW = static_cast<int>(m.FrameSize[0]), frameH = static_cast<int>(m.FrameSize[1]);
  // The installs write through this raw pointer; parallelArtworkLoads finishes before `shadow` is
  // returned or destroyed.
  shadowAnimation* into = shadow.get();
  std::vector<artworkLoad> loads;
  for (const auto& [clipName, clip] : m.Clips) {
    // Counts beyond the int range are cut to it: no pose atlas has that many poses, so its
    // layout disagrees.
    const int columns = saturatedInt(clip.Columns), poses = saturatedInt(clip.Frames, directions);
    loads.push_back([into, folder, name = clipName, file = clip.File, frameW, frameH, columns,
                     poses]() -> base::Result<artworkInstall> {
      auto sheet = assets::DecodePoseAtlas(folder + file, frameW, frameH, columns, poses);
      if (!sheet) return base::fail(assets::EntryError(folder + file, sheet.error()));
      if (auto s = checkShadowSheet(folder, name, **sheet, {frameW, frameH}, columns, poses); !s) {
        return base::fail(assets::EntryError(folder, s.error()));  // the text names the folder
      }
      // The pose opacity bounds of this sheet, later merged into the shared sourceCrop.
      const base::Rectangle crop = poseOpacityBounds(**sheet, frameW, frameH, columns, poses);
      std::shared_ptr<const base::Image> decoded(std::move(*sheet));
      return artworkInstall([into, name, crop, decoded] {
        base::Rectangle& u = into->sourceCrop;
        // Empty crops are ignored and the first non-empty one starts the union, so the result does
        // not depend on the order of the installs.
        if (u.empty()) {
          u = crop;
        } else if (!crop.empty()) {
          u = {std::min(u.x0, crop.x0), std::min(u.y0, crop.y0), std::max(u.x1, crop.x1), std::max(u.y1, crop.y1)};
        }
        into->sources[name] = decoded;
      });
    });
  }
  // If any load fails, the error is returned and the partly filled animation is destroyed with
  // `shadow`.
  if (auto st = parallelArtworkLoads(std::move(loads)); !st) return base::fail(st.error());
  return shadow;
}

}  // namespace client

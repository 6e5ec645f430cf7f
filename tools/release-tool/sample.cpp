#include "tools/release-tool/sample.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace releasetool {
namespace {

using namespace assetpack;

// A raster of the pixel format whose bytes follow a smooth pattern; premultiplied formats
// keep every colour at or below its alpha.
Bytes pattern(std::uint8_t pixel, std::uint32_t width, std::uint32_t height) {
  Bytes raster(rasterSize(pixel, width, height));
  if (pixel == PixelGray) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) raster[y * width + x] = static_cast<std::uint8_t>((x * 255) / width);
    }
    return raster;
  }
  if (pixel == PixelCompact) return compactPattern(width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &raster[(std::size_t{y} * width + x) * 4];
      const auto a = static_cast<std::uint8_t>(255 - (y * 255) / height);
      std::uint8_t r = static_cast<std::uint8_t>((x * 255) / width), g = static_cast<std::uint8_t>((y * 255) / height),
                   b = 160;
      if (pixel == PixelMask) {
        // Clothing masks mark garment regions with flat colours.
        r = x < width / 2 ? 255 : 0;
        g = y < height / 2 ? 255 : 0;
        b = 0;
      }
      if (pixel == PixelRGBA) {
        r = static_cast<std::uint8_t>(r * a / 255);
        g = static_cast<std::uint8_t>(g * a / 255);
        b = static_cast<std::uint8_t>(b * a / 255);
      }
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  }
  return raster;
}

const char* formatName(std::uint8_t pixel) {
  switch (pixel) {
    case PixelGray:
      return "gray";
    case PixelRGBA:
      return "rgba";
    case PixelNRGBA:
      return "nrgba";
    case PixelMask:
      return "mask";
    default:
      return "compact";
  }
}

}  // namespace

void addDocuments(SampleRelease& r) {
  r.addJSON("base.pak", "assets/sprites.json", sampleSpriteCatalog());
  r.addJSON("base.pak", "assets/atlas-layouts.json", sampleAtlasLayouts(), CodecStored);
}

void addImages(SampleRelease& r) {
  for (std::uint8_t pixel = PixelGray; pixel <= PixelCompact; ++pixel) {
    const std::string base = std::string("assets/sample/") + formatName(pixel);
    // Odd sizes, so that the compact layout's rounding shows.
    r.addImage("images.pak", base + "-stored.png", pixel, 37, 23, pattern(pixel, 37, 23), CodecStored);
    r.addImage("images.pak", base + "-zstd.png", pixel, 64, 48, pattern(pixel, 64, 48), CodecZstd);
  }
}

void addAreaFiles(SampleRelease& r) {
  r.addImage("areas.pak", "areas/sample/masks/dirt.png", PixelGray, 40, 30, pattern(PixelGray, 40, 30), CodecZstd);
  r.addImage("areas.pak", "areas/sample/terrain/ground.png", PixelNRGBA, 16, 16, pattern(PixelNRGBA, 16, 16),
             CodecStored);
}

SampleRelease sampleRelease(std::uint64_t release) {
  // Painting the release takes seconds, and a test program asks for it many times: each
  // release number is built once in a process, and every call gets its own copy of the
  // encoded entries.
  static std::mutex mu;
  static std::map<std::uint64_t, SampleRelease> built;
  const std::lock_guard lock(mu);
  if (const auto it = built.find(release); it != built.end()) return it->second;
  SampleRelease r(release);
  addDocuments(r);
  addImages(r);
  addSounds(r);
  addAreaFiles(r);
  addArtwork(r);
  addWorldArtwork(r);
  addCharacters(r);
  addPortraits(r);
  addReflections(r);
  addSampleAreas(r);
  addInterface(r);
  addItemIcons(r);
  built.emplace(release, r);
  return r;
}

}  // namespace releasetool

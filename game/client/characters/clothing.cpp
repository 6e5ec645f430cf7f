// Garment palettes, the gamma table, raw masks and the clothing drawer.

#include "game/client/characters/clothing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "game/assets/assets.h"
#include "game/client/characters/pose_crop.h"
#include "internal/base/text.h"

namespace client {

// ---- palettes ------------------------------------------------------------------------------

namespace {

// Standard sRGB decoding of one channel in 0..1: a power curve above 0.04045 and a straight line
// below it. For example, 0x80 is 128/255 ≈ 0.50196, and ((0.50196 + 0.055) / 1.055)^2.4 ≈
// 0.215861.
float linearOf(double c) { return static_cast<float>(c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92); }

// Returns -1 for anything that is not a hex digit, and callers read that as a refusal.
int hexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

// Splits at every comma and keeps empty pieces. So "" is one piece, a trailing comma adds an empty
// ninth piece, and seven commas give the eight pieces required.
base::Result<clothingPalette> parseClothingColors(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The count is checked before any colour, so a text with both a wrong count and a bad colour
  // reports the count.
  if (parts.size() != 8) {
    return base::failf("clothing colors must be boots,shirt,pants,cowl,gloves,skin,bracers,hair in six-digit hex");
  }
  clothingPalette out{};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Trims surrounding space, then strips at most one '#'. "##a1b2c3" keeps "#a1b2c3", which then
    // fails and is quoted in the error as trimmed.
    std::string_view part = base::trimUnicodeSpace(parts[k]);
    if (part.starts_with('#')) part.remove_prefix(1);
    std::uint32_t value = 0;
    // ok is false from the start unless the piece has exactly six characters. The loop still reads
    // every character, adding 0 for a bad digit, but value is used only when ok holds.
    bool ok = part.size() == 6;
    for (char ch : part) {
      const int d = hexDigit(ch);
      ok = ok && d >= 0;
      value = value * 16 + static_cast<std::uint32_t>(std::max(d, 0));
    }
    if (!ok) return base::failf("invalid clothing color {}: use six-digit hex", base::quote(part));
    // Colour k fills floats k*3 to k*3+2 as linear red, green and blue. For "d87950", red is 0xd8
    // = 216, and 216/255 is decoded with linearOf.
    out[k * 3] = linearOf(static_cast<double>((value >> 16) & 0xff) / 255);
    out[k * 3 + 1] = linearOf(static_cast<double>((value >> 8) & 0xff) / 255);
    out[k * 3 + 2] = linearOf(static_cast<double>(value & 0xff) / 255);
  }
  return out;
}

base::Result<clothingPalette> previewClothingColors(bool preview, std::string_view character,
                                                   std::string_view clothing) {
  // The preview and character checks come before parsing. Without -preview, even a malformed
  // colour text reports this requirement message.
  if (!preview || character == "painted") {
    return base::failf("clothing colors require -preview and the animated ranger");
  }
  return parseClothingColors(clothing);
}

bool operator<(const clothingPaletteKey& a, const clothingPaletteKey& b) {
  // Compares model, skin, hair, then outfit, in that order; the std::map cache depends on this
  // ordering.
  return std::tie(a.appearance.Model, a.appearance.Skin, a.appearance.Hair, a.outfit) <
         std::tie(b.appearance.Model, b.appearance.Skin, b.appearance.Hair, b.outfit);
}

base::Status setClothingColors(clothingPalettes& palettes, const clothingPalette& colors) {
  // The shader is compiled once and then kept for later calls. A read or compile error returns
  // before colors or hasColors change, so a failed call leaves the palettes as they were.
  if (!palettes.shader) {
    auto source = assets::AssetFiles().ReadFile(clothingShaderName);
    if (!source) return base::fail(source.error());
    auto shader = engine::Shader::compile(*source);
    if (!shader) return base::fail(shader.error());
    palettes.shader = std::move(*shader);
  }
  palettes.colors = colors;
  palettes.hasColors = true;
  return {};
}

base::Status enableClothingPreview(clothingPalettes& palettes, bool preview, std::string_view character,
                                   std::string_view clothing) {
  // Any option or parse error is returned unchanged, and the palettes are left untouched.
  auto colors = previewClothingColors(preview, character, clothing);
  if (!colors) return base::fail(colors.error());
  return setClothingColors(palettes, *colors);
}

clothingPalette clothingColorsFor(clothingPalettes& palettes, bool previewClothing, const appearance::State& look,
                                  const items::Outfit& outfit) {
  // With the preview flag set, every character gets palettes.colors, whatever its look or outfit.
  if (previewClothing) return palettes.colors;
  // The key holds the normalised appearance and outfit, so the same colours in other letter case
  // find the same entry.
  const clothingPaletteKey key{look.Normalized(), outfit.Normalized()};
  if (auto it = palettes.cache.find(key); it != palettes.cache.end()) return it->second;

  std::array<std::string, 8> hex;
  std::size_t k = 0;
  // Default palette in slot order boots, shirt, pants, cowl, gloves, skin, bracers, hair; these
  // are the same values as defaultClothingColors.
  for (std::string_view part : {"c9bda4", "e5dcc4", "d1c7ad", "ded4b9", "c9bda4", "ffdeb8", "c9bda4", "d87950"}) {
    hex[k++] = std::string(part);
  }
  const auto garments = items::Garments();
  for (std::size_t slot = 0; slot < garments.size(); ++slot) {
    // Each non-empty outfit slot overwrites the palette slot named by its garment's PaletteIndex,
    // so an outfit slot number and a palette slot number need not match.
    if (!key.outfit[slot].empty()) hex[static_cast<std::size_t>(garments[slot].PaletteIndex)] = key.outfit[slot];
  }
  // Skin and hair always come from the appearance tables, indexed by the normalised key, whatever
  // the garments wrote.
  hex[5] = std::string(appearance::SkinColors()[key.appearance.Skin].Color);
  hex[7] = std::string(appearance::HairColors()[key.appearance.Hair].Color);
  std::string text;
  for (std::size_t i = 0; i < hex.size(); ++i) text += (i > 0 ? "," : "") + hex[i];
  // The palette is rebuilt as text and sent through the same parser. Any parse failure yields the
  // all-zero palette, and that is what gets cached.
  const clothingPalette colors = parseClothingColors(text).value_or(clothingPalette{});

  // The cache is emptied whole before an insert once it holds the limit, so it never exceeds 256.
  // A cache hit returns earlier and never clears it.
  if (palettes.cache.size() >= clothingPaletteCacheLimit) palettes.cache.clear();
  palettes.cache[key] = colors;
  return colors;
}

items::Outfit vendorClothing(std::string_view merchantKind) { return items::VendorOutfit(merchantKind); }

// ---- gamma table ---------------------------------------------------------------------------

std::vector<std::uint8_t> clothingGammaPixels() {
  // 4096 entries of 4 bytes each, which is exactly one RGBA8 pixel each in a 256×16 image.
  std::vector<std::uint8_t> px(4096 * 4);
  for (int i = 0; i < 4096; ++i) {
    const double v = i / 4095.0;
    // Two readings of the same v: decoded to linear here, and encoded to sRGB on the next line.
    const double linear = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
    const double srgb = v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
    // Scaled to 16 bits and rounded. Entry 1: v ≈ 0.000244, and v/12.92 × 65535 ≈ 1.24 rounds to
    // 1.
    const auto l = static_cast<std::uint16_t>(std::lround(linear * 65535));
    const auto s = static_cast<std::uint16_t>(std::lround(srgb * 65535));
    std::uint8_t* p = &px[static_cast<std::size_t>(i) * 4];
    // Each 16-bit value is stored high byte first: linear in bytes 0–1, sRGB in bytes 2–3.
    p[0] = static_cast<std::uint8_t>(l >> 8), p[1] = static_cast<std::uint8_t>(l & 0xff);
    p[2] = static_cast<std::uint8_t>(s >> 8), p[3] = static_cast<std::uint8_t>(s & 0xff);
  }
  return px;
}

base::Result<engine::Image> newClothingGammaTexture() {
  auto img = engine::Image::create(256, 16, engine::ImageKind::Unmanaged);
  if (!img) return img;
  if (auto s = img->writePixels(clothingGammaPixels()); !s) return base::fail(s.error());
  return img;
}

// ---- raw masks -----------------------------------------------------------------------------

base::NRGBA rawClothingMask(const base::Image& mask) {
  // A straight-alpha raster is returned with the same pixel storage, rect, stride and owner, with
  // no per-pixel pass. This keeps weight bytes even where alpha is 0.
  if (const auto* straight = dynamic_cast<const base::NRGBA*>(&mask)) {
    return base::NRGBA(straight->Rect, straight->Pix, straight->Stride, straight->owner);
  }
  const base::Rectangle b = mask.Bounds();
  base::NRGBA out(b);
  // Other images are converted pixel by pixel. PixOffset takes absolute coordinates, so bounds
  // that do not start at 0,0 still land correctly.
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) {
      const base::Color c = mask.At(x, y).convert(base::Model::NRGBA);
      std::uint8_t* p = &out.Pix[out.PixOffset(x, y)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return out;
}

// ---- the drawer ----------------------------------------------------------------------------

base::Status clothingDrawer::draw(engine::Image& target, const engine::DrawImageOptions& options,
                                  const engine::Shader& shader, std::span<const float> palette, const scenery& body) {
  // The gamma texture is built lazily on the first draw and kept. A failure returns before
  // anything is drawn.
  if (!gamma_) {
    auto gamma = newClothingGammaTexture();
    if (!gamma) return base::fail(gamma.error());
    gamma_ = std::move(*gamma);
  }
  // A body without an image or a mask draws nothing and reports success.
  if (body.image == nullptr || body.clothingMask == nullptr) return {};
  const engine::Rect region = body.image->bounds();
  // Works on a copy of the transform, so the frame crop never alters the caller's options.
  engine::Affine geo = options.geo;
  applyFrameCrop(body, geo);

  engine::Vertex v[4];
  const float xs[2] = {static_cast<float>(region.x0), static_cast<float>(region.x1)};
  const float ys[2] = {static_cast<float>(region.y0), static_cast<float>(region.y1)};
  // Bit 0 of k picks the x edge and bit 1 the y edge: k = 0 top-left, 1 top-right, 2 bottom-left,
  // 3 bottom-right.
  for (int k = 0; k < 4; ++k) {
    // Source positions are relative to the body image's own top-left, as the library
    // addresses every source image.
    const double sx = xs[k & 1] - region.x0, sy = ys[k >> 1] - region.y0;
    const engine::Point d = geo.apply(sx, sy);
    v[k].dstX = static_cast<float>(d.x);
    v[k].dstY = static_cast<float>(d.y);
    v[k].srcX = static_cast<float>(sx);
    v[k].srcY = static_cast<float>(sy);
  }
  // Two triangles, (0,1,2) and (1,3,2), that together cover the quad.
  static constexpr std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};

  // Uniforms live in the member options_ and are overwritten on each draw.
  engine::Uniforms& u = options_.uniforms;
  u.set("Compact", 0.0f);
  u.set("Packed", 0.0f);
  u.set("Region", {static_cast<float>(region.x0), static_cast<float>(region.y0),
                   static_cast<float>(region.width()), static_cast<float>(region.height())});
  // Copies at most 24 floats and skips the copy when the span already is colors_. A shorter
  // palette leaves the later entries from the previous draw.
  if (palette.data() != colors_.data()) {
    std::copy_n(palette.begin(), std::min(palette.size(), colors_.size()), colors_.begin());
  }
  body_ = normalizedPoseCrop(body.frameCrop, body.frameSize);
  mask_ = normalizedPoseCrop(body.maskCrop, body.maskSize);
  tint_ = {options.colorScale.r, options.colorScale.g, options.colorScale.b, options.colorScale.a};
  u.set("GarmentColors", colors_);
  u.set("BodyCanvas", body_);
  u.set("MaskCanvas", mask_);
  u.set("Tint", tint_);
  // Source slots are body image, mask, then gamma texture; close clears slot 2.
  options_.images = {body.image, body.clothingMask, &gamma_, nullptr};
  options_.blend = engine::Blend::SourceOver;
  target.drawTrianglesShader(v, indices, shader, options_);
  return {};
}

void clothingDrawer::close() {
  gamma_.dispose();
  // Clears slot 2 so options_ no longer refers to the disposed gamma texture.
  options_.images[2] = nullptr;
}

}  // namespace client

/*
 * Decodes PNG bytes for artwork in two stages. decodePNGConfig checks the signature and the IHDR
 * chunk in the first 33 bytes by hand. decodePNG runs that check before handing the whole buffer
 * to libpng's simplified png_image API. The decoded size is checked against kMaxPNGBytes before
 * any pixels are allocated, and the destination raster type follows the format libpng reports.
 * Every failure path after png_image_begin_read_from_memory frees the png_image.
 */
#include "internal/artwork/png.h"

#include <png.h>

#include <array>
#include <cstring>
#include <vector>

namespace artwork {
namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Table-driven CRC as PNG stores after each chunk; the static table is built once, on the first
// call.
std::uint32_t crc32(const unsigned char* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t k = 0; k < 256; ++k) {
      std::uint32_t c = k;
      for (int b = 0; b < 8; ++b) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[k] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::size_t k = 0; k < n; ++k) c = table[(c ^ p[k]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// The model a colour type decodes to.
base::Result<base::Model> modelOf(int colorType, int depth) {
  auto depthIn = [depth](std::initializer_list<int> ok) {
    for (int d : ok)
      if (d == depth) return true;
    return false;
  };
  // Pairs follow the PNG standard: 0 grey, 2 colour (always opaque, so premultiplied RGBA equals
  // straight), 3 palette, 4 grey with alpha and 6 colour with alpha. Any other pair, such as type
  // 2 at depth 4, fails.
  switch (colorType) {
    case 0:
      if (depthIn({1, 2, 4, 8, 16})) return base::Model::Gray;
      break;
    case 2:
      if (depthIn({8, 16})) return base::Model::RGBA;
      break;
    case 3:
      if (depthIn({1, 2, 4, 8})) return base::Model::NRGBA;
      break;
    case 4:
    case 6:
      if (depthIn({8, 16})) return base::Model::NRGBA;
      break;
    default:
      break;
  }
  return base::failf("png: unsupported feature: bit depth {}, color type {}", depth, colorType);
}

}  // namespace

base::Result<base::fs::ImageConfig> decodePNGConfig(std::string_view head) {
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  if (head.size() < kSignature.size()) return base::fail(base::Error("unexpected EOF", base::ErrorKind::EndOfStream));
  if (head.substr(0, kSignature.size()) != kSignature) return base::failf("png: invalid format: not a PNG file");
  // 33 bytes cover the signature, the 4-byte length, the 4-byte type, 13 bytes of IHDR data and
  // its 4-byte checksum.
  if (head.size() < 33) return base::fail(base::Error("unexpected EOF", base::ErrorKind::EndOfStream));
  if (std::memcmp(p + 12, "IHDR", 4) != 0) return base::failf("png: invalid format: chunk out of order");
  if (be32(p + 8) != 13) return base::failf("png: invalid format: bad IHDR length");
  // The checksum covers the type and its 13 data bytes (12 + 17 = 29 is where it is stored); width
  // and height follow at 16 and 20, depth and colour type at 24 and 25.
  if (crc32(p + 12, 17) != be32(p + 29)) return base::failf("png: invalid format: invalid checksum");
  const std::uint32_t w = be32(p + 16), h = be32(p + 20);
  // Keeping each side at most 2^31 - 1 makes the casts to int below exact.
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) {
    return base::failf("png: invalid format: non-positive dimension");
  }
  auto model = modelOf(p[25], p[24]);
  if (!model) return base::fail(model.error());
  return base::fs::ImageConfig{*model, static_cast<int>(w), static_cast<int>(h)};
}

base::Result<std::unique_ptr<base::Image>> decodePNG(std::string_view bytes) {
  auto config = decodePNGConfig(bytes.substr(0, std::min<std::size_t>(bytes.size(), 33)));
  if (!config) return base::fail(config.error());

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string msg = image.message;
    png_image_free(&image);
    return base::failf("png: {}", msg);
  }
  // This is the file's own format as libpng reports it; grey means no colour, alpha or palette
  // flag, so grey with alpha goes to the four-byte path.
  const bool gray = (image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_COLORMAP)) == 0;
  const bool opaque = (image.format & (PNG_FORMAT_FLAG_ALPHA | PNG_FORMAT_FLAG_COLORMAP)) == 0;
  const std::uint64_t bpp = gray ? 1 : 4;
  // The product is taken in 64 bits: 16384 by 16384 colour is exactly 2^30 bytes and passes, while
  // 16385 by 16384 fails.
  if (std::uint64_t{image.width} * image.height * bpp > kMaxPNGBytes) {
    png_image_free(&image);
    return base::failf("png: image too large: {}x{}", image.width, image.height);
  }
  // Asking for 8-bit grey or RGBA makes libpng convert 16-bit and palette data to the one layout
  // each raster holds.
  image.format = gray ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  const base::Rectangle r{0, 0, static_cast<int>(image.width), static_cast<int>(image.height)};
  std::unique_ptr<base::Raster> out;
  if (gray) {
    out = std::make_unique<base::Gray>(r);
  } else if (opaque) {
    out = std::make_unique<base::RGBA>(r);  // every alpha is 255: premultiplied equals straight
  } else {
    out = std::make_unique<base::NRGBA>(r);
  }
  // Rows are written straight into the raster's pixel buffer at its own stride.
  if (png_image_finish_read(&image, nullptr, out->Pix.data(), out->Stride, nullptr) == 0) {
    std::string msg = image.message;
    png_image_free(&image);
    return base::failf("png: {}", msg);
  }
  png_image_free(&image);
  return std::unique_ptr<base::Image>(std::move(out));
}

}  // namespace artwork

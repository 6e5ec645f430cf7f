/*
 * Checks encodePng and savePng by decoding their output with libpng's simplified reader. The first
 * test needs no GPU and checks the straight-colour values and the size checks. The second runs as
 * a GpuTest, saves a real Image to a temporary file and also tries a path that cannot be opened.
 */
#include "engine/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/window_testing.h"

namespace engine {
namespace {

// Decodes PNG bytes into straight RGBA with libpng's simplified reader.
std::vector<std::uint8_t> decode(const std::string& bytes, int& w, int& h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  // On failure the vector comes back empty and w and h are left as they were.
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return {};
  img.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return {};
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  return out;
}

TEST(Png, StoresStraightColourOfPremultipliedPixels) {
  const std::vector<std::uint8_t> pm = {
      255, 0,  0, 255,  // opaque red
      64,  32, 0, 128,  // half-transparent orange
      9,   9,  9, 0,    // transparent (its colour is dropped)
  };
  auto bytes = encodePng(3, 1, pm);
  ASSERT_TRUE(bytes.has_value());
  int w = 0, h = 0;
  auto px = decode(*bytes, w, h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 1);
  // Premultiplied (64, 32) at alpha 128 decodes to (127, 63); the transparent pixel's colour
  // becomes zeros.
  EXPECT_EQ(px, (std::vector<std::uint8_t>{255, 0, 0, 255, 127, 63, 0, 128, 0, 0, 0, 0}));
  // A 2x2 image needs 16 bytes but pm holds 12.
  EXPECT_FALSE(encodePng(2, 2, pm).has_value());
  EXPECT_FALSE(encodePng(0, 1, {}).has_value());
}

class SavePngTest : public testing::GpuTest {};

TEST_F(SavePngTest, WritesTheImageAndReportsBadPaths) {
  Image img = testing::solid(4, 2, Color{0, 0, 255, 255});
  img.fillRect(0, 0, 1, 1, Color{255, 255, 255, 255});
  const std::string path = ::testing::TempDir() + "engine_save_png_test.png";
  ASSERT_TRUE(savePng(img, path).has_value());
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  int w = 0, h = 0;
  auto px = decode(ss.str(), w, h);
  ASSERT_EQ(px.size(), 4u * 2 * 4);
  EXPECT_EQ(px[0], 255);
  // Byte 0 is the red of the white top-left pixel; byte 18 is the blue of the first pixel in the
  // second row.
  EXPECT_EQ(px[4 * 4 + 2], 255);
  std::remove(path.c_str());
  auto bad = savePng(img, "/nonexistent-folder/x.png");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().is(base::ErrorKind::NotExist));
}

}  // namespace
}  // namespace engine

#pragma once
// Test support: reading a PNG file back as straight RGBA, for tests that check the
// screenshots the tools write.

#include <png.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/types.h"

namespace engine::testing {

// A decoded picture; empty (0 x 0) when the file cannot be read as PNG.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight

  Color at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return Color{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

inline Picture readPng(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string bytes = ss.str();
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  Picture out;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return out;
  img.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) return Picture{};
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  return out;
}

}  // namespace engine::testing

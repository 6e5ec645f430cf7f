#pragma once
// PNG writing of premultiplied pixels: screenshots and debug dumps.

#include <cstdint>
#include <span>
#include <string>

#include "engine/image.h"
#include "internal/base/error.h"

namespace engine {

// Encodes premultiplied RGBA (width x height x 4 bytes, rows top to bottom) as a PNG file's
// bytes with straight alpha, the way PNG stores colour.
base::Result<std::string> encodePng(int width, int height, std::span<const std::uint8_t> premultiplied);

// Reads the image back and writes it as PNG to `path`, which is created or truncated
// (permission 0666 before the umask). The first error of opening, reading, encoding, writing
// or closing is returned; the file is closed in every case.
base::Status savePng(const Image& image, const std::string& path);

}  // namespace engine

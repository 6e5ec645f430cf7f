// Writes the seed corpus of the PNG fuzzer into the folder named by the first argument:
// small pictures in each colour type libpng writes (grey, grey with alpha, colour, colour
// with alpha, 16-bit linear, palette).

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Writes one 7 by 5 picture per form into the folder, exiting 2 on bad usage and 1 when libpng
// could not encode any form. A failed form is skipped and the rest are still written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct form {
    const char* name;
    png_uint_32 format;
  } forms[] = {{"gray", PNG_FORMAT_GRAY},         {"gray-alpha", PNG_FORMAT_GA},
               {"rgb", PNG_FORMAT_RGB},           {"rgba", PNG_FORMAT_RGBA},
               {"rgba-16", PNG_FORMAT_LINEAR_RGB_ALPHA}, {"palette", PNG_FORMAT_RGBA_COLORMAP}};
  bool ok = true;
  for (const form& f : forms) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 7;
    image.height = 5;
    image.format = f.format;
    const bool colormap = (f.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    // PNG_IMAGE_SIZE counts bytes for the format, so the 16-bit form gets twice as many per
    // component.
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    // Palette pictures get indices 0 to 3, all within the four colormap entries; the others get a
    // varied byte pattern.
    for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<png_byte>(colormap ? k % 4 : k * 37 + 11);
    std::vector<png_byte> palette(4 * 4);
    for (std::size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<png_byte>(k * 61);
    if (colormap) image.colormap_entries = 4;
    png_alloc_size_t size = 0;
    // This first call only asks for the encoded size, so the output buffer can be allocated
    // exactly before the real write.
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, colormap ? palette.data() : nullptr)) {
      ok = false;
      continue;
    }
    std::vector<png_byte> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0,
                                   colormap ? palette.data() : nullptr)) {
      ok = false;
      continue;
    }
    std::ofstream(dir + "/" + f.name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(size));
  }
  return ok ? 0 : 1;
}

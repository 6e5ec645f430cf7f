// PNG encoding through libpng, with premultiplied pixels turned back into straight colour.

#include "engine/png.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>

namespace engine {

namespace {

// Collects libpng's output bytes and the message of its error; one instance is passed as both the
// I/O pointer and the error pointer.
struct PngWriter {
  std::string out;
  std::string error;
};

// libpng's write callback: every chunk it produces is appended, so the whole file ends up in
// memory.
void writeBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* w = static_cast<PngWriter*>(png_get_io_ptr(png));
  w->out.append(reinterpret_cast<const char*>(data), n);
}

// Nothing to flush, since the bytes only go into a string.
void flushNothing(png_structp) {}

// Stores the message and jumps back to the setjmp point in encodePng, which frees the structures
// and returns the stored text.
void onError(png_structp png, png_const_charp message) {
  auto* w = static_cast<PngWriter*>(png_get_error_ptr(png));
  w->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}

// Warnings are ignored; they do not stop the encoding.
void onWarning(png_structp, png_const_charp) {}

// Straight colour of one premultiplied channel: c x 0xffff / a in 16 bits, then the high byte.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  // Scaling by 0x101 widens 0..255 to 0..65535. For c=64 and a=128: 16448 x 65535 / 32896 = 32767,
  // and the high byte is 127. For c=32 the same steps give 63. The product stays below 2^32.
  const std::uint32_t c16 = c * 0x101u, a16 = a * 0x101u;
  return static_cast<std::uint8_t>(((c16 * 0xffffu) / a16) >> 8);
}

}  // namespace

base::Result<std::string> encodePng(int width, int height, std::span<const std::uint8_t> premultiplied) {
  if (width <= 0 || height <= 0) return base::failf("png: image size {}x{} has no pixels", width, height);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (premultiplied.size() != row * static_cast<std::size_t>(height)) {
    return base::failf("png: got {} bytes for a {}x{} image", premultiplied.size(), width, height);
  }
  std::vector<std::uint8_t> straight(premultiplied.begin(), premultiplied.end());
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const std::uint8_t a = straight[i + 3];
    // A fully transparent pixel has no colour to recover, so it becomes all zeros; an opaque one
    // already holds straight colour and is left as it is.
    if (a == 0) {
      straight[i] = straight[i + 1] = straight[i + 2] = 0;
    } else if (a != 255) {
      for (int c = 0; c < 3; ++c) straight[i + c] = unpremultiply(straight[i + c], a);
    }
  }
  PngWriter w;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, onError, onWarning);
  if (!png) return base::failf("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return base::failf("png: out of memory");
  }
  // The row pointers point into `straight`, which must stay alive until png_write_image has
  // finished.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = straight.data() + row * static_cast<std::size_t>(y);
  // setjmp returns a second time, with a nonzero value, when onError jumps back during any later
  // libpng call.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return base::failf("png: {}", w.error);
  }
  png_set_write_fn(png, &w, writeBytes, flushNothing);
  // 8 bits per channel, RGBA, not interlaced, matching the 4-byte layout of `straight`.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(w.out);
}

base::Status savePng(const Image& image, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(base::systemError("open", path, errno));
  base::Status result = base::ok();
  auto pixels = image.readPixels();
  if (!pixels) {
    result = std::unexpected(pixels.error());
  } else if (auto bytes = encodePng(image.width(), image.height(), *pixels); !bytes) {
    result = std::unexpected(bytes.error());
  } else {
    std::string_view rest = *bytes;
    // write may accept only part of the buffer or be interrupted, so the loop retries on EINTR and
    // continues from where the last write stopped.
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        result = std::unexpected(base::systemError("write", path, errno));
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // The descriptor is closed on every path, but a close error is reported only when nothing failed
  // before it.
  if (::close(fd) != 0 && result) result = std::unexpected(base::systemError("close", path, errno));
  return result;
}

}  // namespace engine

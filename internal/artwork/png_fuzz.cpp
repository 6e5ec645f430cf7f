// Fuzzes PNG decoding: the input is a PNG file, decoded as artwork files are. Pictures whose
// header asks for more than 4 million pixels are only checked up to their header, so that
// the run stays quick (the decoder's own limit is 2^30 bytes).

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/artwork/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto config = artwork::decodePNGConfig(bytes.substr(0, std::min<std::size_t>(size, 33)));
  if (!config || std::int64_t{config->width} * config->height > (std::int64_t{1} << 22)) return 0;
  auto image = artwork::decodePNG(bytes);
  if (!image) return 0;
  // What decodes is what the header said.
  const base::Rectangle b = (*image)->Bounds();
  if (b.dx() != config->width || b.dy() != config->height) std::abort();
  return 0;
}

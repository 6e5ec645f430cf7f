#pragma once
// PNG decoding for artwork files that do not come from a pack (package-internal).

#include <memory>
#include <string_view>

#include "internal/base/error.h"
#include "internal/base/fs.h"
#include "internal/base/image.h"

namespace artwork {

// The largest picture decoded: 2^30 bytes of RGBA.
inline constexpr std::uint64_t kMaxPNGBytes = std::uint64_t{1} << 30;

// Decodes a whole PNG file: grey pictures become Gray, opaque colour pictures RGBA, and
// pictures with transparency or a palette straight NRGBA.
base::Result<std::unique_ptr<base::Image>> decodePNG(std::string_view bytes);

// The colour model and size from the signature and the IHDR chunk alone.
base::Result<base::fs::ImageConfig> decodePNGConfig(std::string_view head);

}  // namespace artwork

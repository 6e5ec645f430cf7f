/*
 * Exposes the bytes of both embedded fonts by forwarding to the bw_embed accessors declared below.
 */
#include "engine/fonts.h"

namespace bw_embed {
std::string_view engine_dejavu_sans();
std::string_view engine_dejavu_sans_bold();
}  // namespace bw_embed

namespace engine {

std::string_view regularFontData() { return bw_embed::engine_dejavu_sans(); }
std::string_view boldFontData() { return bw_embed::engine_dejavu_sans_bold(); }

}  // namespace engine

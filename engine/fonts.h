#pragma once
// The two fonts compiled into the program: DejaVu Sans (regular) and DejaVu Sans Bold,
// TrueType bytes for `FaceSource::parse`.

#include <string_view>

namespace engine {

std::string_view regularFontData();
std::string_view boldFontData();

}  // namespace engine

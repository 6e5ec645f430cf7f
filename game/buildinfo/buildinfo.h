#pragma once
// The compiled-in build identity. The build text is the decimal build number and a line
// feed; the asset release and the game server must carry the same number.

#include <cstdint>
#include <string>
#include <string_view>

namespace buildinfo {

// The compiled-in build text as it stands ("8\n").
std::string_view Text();

// The build text with surrounding white space removed ("8").
std::string Number();
// "Build " followed by the number.
std::string Label();
// "Brackwold — Build 8": the product name, an em dash and the label.
std::string Version();
// The build number; stops the program with "invalid build number" when the compiled-in
// text is not a decimal number greater than 0.
std::int64_t Release();

// The number a build text stands for, or 0 when it is not a decimal number above 0.
std::int64_t parseRelease(std::string_view text);

}  // namespace buildinfo

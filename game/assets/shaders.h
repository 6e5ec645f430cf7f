#pragma once
// The compiled-in shader sources (package-internal; the table is generated at build time
// from game/assets/shaders/*.glsl).

#include <functional>
#include <map>
#include <string>

namespace assets {

// The shader sources by file name.
std::map<std::string, std::string, std::less<>> compiledShaderSources();

}  // namespace assets

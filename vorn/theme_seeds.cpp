// Writes the seed corpus of the theme fuzz target into the folder named by argv[1]: every
// compiled-in palette and style file behind its selector byte (0 palette, 1 style).

#include <cstdio>
#include <fstream>
#include <string>

#include "vorn/internal.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  for (const auto& [path, bytes] : vorn::builtinThemeFiles()) {
    const bool palette = path.starts_with("themes/palettes/");
    const std::string name = (palette ? "palette-" : "style-") + std::string(path.substr(path.rfind('/') + 1));
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(palette ? 0 : 1);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return 1;
  }
  return 0;
}

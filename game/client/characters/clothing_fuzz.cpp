// Fuzzes the clothing colours given on the command line and the palettes built from what
// the server reports. The first byte picks the form:
//   0: the rest is a command line, arguments separated by NUL bytes, parsed as at start; a
//      command line that parses with clothing colours gives the preview palette it checked;
//   1: the rest is the text of `-preview-clothing` after `-preview`: a text that is not
//      empty parses exactly when the colours alone parse, to the same palette, every channel
//      in 0..1;
//   2: the rest, split at commas, is a character's outfit colours (the first bytes its
//      appearance): the palette it is drawn with, cached, every channel in 0..1.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/characters/clothing.h"
#include "game/client/core/options.h"

namespace {

using namespace client;

void checkChannels(const clothingPalette& p) {
  for (float c : p) {
    if (!(c >= 0 && c <= 1)) std::abort();
  }
}

void commandLine(std::string_view in) {
  std::vector<std::string> args;
  for (;;) {
    const std::size_t end = in.find('\0');
    args.emplace_back(in.substr(0, end));
    if (end == std::string_view::npos || args.size() >= 32) break;
    in.remove_prefix(end + 1);
  }
  auto o = parseOptions(args, nullptr, nullptr);
  if (!o || o->PreviewClothing.empty()) return;
  auto palette = previewClothingColors(o->Preview, o->Character, o->PreviewClothing);
  if (!palette) std::abort();  // the parser checked the colours
  checkChannels(*palette);
}

void option(std::string_view text) {
  if (text.empty()) return;  // an empty value is no clothing preview
  auto alone = parseClothingColors(text);
  auto o = parseOptions({"-preview", "-preview-clothing", std::string(text)}, nullptr, nullptr);
  if (alone.has_value() != o.has_value()) std::abort();
  if (!alone) return;
  checkChannels(*alone);
  auto preview = previewClothingColors(o->Preview, o->Character, o->PreviewClothing);
  if (!preview || *preview != *alone) std::abort();
}

void outfit(std::string_view in) {
  static clothingPalettes palettes;
  appearance::State look;
  if (in.size() >= 3) {
    look = {static_cast<std::uint8_t>(in[0]), static_cast<std::uint8_t>(in[1]), static_cast<std::uint8_t>(in[2])};
    in.remove_prefix(3);
  }
  items::Outfit clothes;
  for (std::size_t slot = 0; slot < clothes.Colors.size() && !in.empty(); ++slot) {
    const std::size_t comma = in.find(',');
    clothes[slot] = std::string(in.substr(0, comma));
    in.remove_prefix(comma == std::string_view::npos ? in.size() : comma + 1);
  }
  const clothingPalette p = clothingColorsFor(palettes, false, look, clothes);
  checkChannels(p);
  if (palettes.cache.empty() || palettes.cache.size() > clothingPaletteCacheLimit) std::abort();
  if (clothingColorsFor(palettes, false, look, clothes) != p) std::abort();  // from the cache
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      commandLine(rest);
      break;
    case 1:
      option(rest);
      break;
    default:
      outfit(rest);
      break;
  }
  return 0;
}

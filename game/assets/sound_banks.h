#pragma once
// The game's sound banks as a release carries them: twelve banks in a fixed order, each
// with its number of variants, stored as "audio/" + bank + "-" + variant + ".wav" (variants
// numbered from 0), and the wind loop. The client plays them (game/client/core/audio.h);
// the sample release writes them (tools/release-tool).

#include <array>
#include <string>
#include <string_view>

namespace assets {

// One bank: its name and its number of variants.
struct SoundBank {
  std::string_view Name;
  int Variants = 0;
};

// The banks in their fixed order: the index is the client's sound kind.
inline constexpr std::array<SoundBank, 12> SoundBanks{{
    {"grass", 3},
    {"stone", 3},
    {"dirt", 3},
    {"spear-swish", 2},
    {"spear-hit", 2},
    {"rabbit-death", 2},
    {"level-up", 1},
    {"coin", 1},
    {"boar-warn", 5},
    {"boar-hurt", 4},
    {"boar-death", 2},
    {"player-fall", 1},
}};

// The file of one variant of a bank, and of the wind loop (names in AssetFiles).
inline std::string SoundSamplePath(std::string_view bank, int variant) {
  return "audio/" + std::string(bank) + "-" + std::to_string(variant) + ".wav";
}
inline constexpr std::string_view WindSamplePath = "audio/wind-loop.wav";

}  // namespace assets

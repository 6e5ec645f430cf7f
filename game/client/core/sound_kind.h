#pragma once
// The kinds of sound the game makes, one per sound bank: what the sound scene asks for
// (sound_scene.h) and the audio plays (audio.h).

namespace client {

// The index of a sound bank, 0 to 11.
enum soundKind : int {
  soundGrass = 0,        // a footstep on grass
  soundStone = 1,        // a footstep on stone
  soundDirt = 2,         // a footstep on dirt
  soundSpearSwish = 3,   // a spear thrust that misses
  soundSpearHit = 4,     // a boar losing health; a rabbit becoming injured
  soundRabbitDeath = 5,  // a rabbit becoming injured
  soundLevelUp = 6,      // a character's level-up
  soundCoin = 7,         // a sale or purchase
  soundBoarWarn = 8,     // a boar beginning its warning
  soundBoarHurt = 9,     // a boar hit and still alive
  soundBoarDeath = 10,   // a boar hit and down
  soundPlayerFall = 11,  // a character going down
};
inline constexpr int soundKindCount = 12;

}  // namespace client

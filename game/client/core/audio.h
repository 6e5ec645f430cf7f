#pragma once
// The game's sound, as far as it is built: the audio context the sound banks, the voices
// and the wind loop will play in. The game object holds none when `mute` or `screenshot`
// is given; the start-up screen makes it once after building the game object.

#include <memory>

#include "engine/audio.h"
#include "internal/base/error.h"

namespace client {

// The sample rate of a context the game makes.
inline constexpr int gameSampleRate = 48000;

// The game audio.
struct gameAudio {
  std::unique_ptr<engine::AudioContext> context;  // the context when this made it
  int sampleRate = gameSampleRate;

  // Stops and releases what it holds; safe to call twice.
  void close() { context.reset(); }
};

// The game audio over the existing audio context, or over a new one at 48 kHz; the
// context's error (no audio device) is returned.
base::Result<std::unique_ptr<gameAudio>> newGameAudio();

}  // namespace client

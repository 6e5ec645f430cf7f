#include "game/client/core/audio.h"

namespace client {

base::Result<std::unique_ptr<gameAudio>> newGameAudio() {
  auto audio = std::make_unique<gameAudio>();
  if (engine::AudioContext* existing = engine::AudioContext::current()) {
    audio->sampleRate = existing->sampleRate();
    return audio;
  }
  auto context = engine::AudioContext::create(gameSampleRate);
  if (!context) return base::fail(context.error());
  audio->context = std::move(*context);
  return audio;
}

}  // namespace client

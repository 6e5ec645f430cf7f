#pragma once
// The game's sound: twelve banks of short samples played as positional one-shot effects
// through a pool of at most 16 voices, and an ambient wind loop that fades in while a world
// is shown. Every sound's volume falls off with its distance from the listener (the camera
// focus): full within 64 world units, silent from 640.
//
// What it does not: decide which sounds a tick makes (sound_scene.h turns the changes of
// the visible entities into events; the game object's `updateSounds` plays them), mix or
// decode (engine/audio.h does both on SDL's audio thread).
//
// Lifecycle: `newGameAudio` decodes every sample once (29 bank samples and the wind loop,
// from the asset files) and opens the audio context unless one exists; `play` starts one
// sound, reusing a voice that played the same sample; `updateVolumes` and `updateWind` run
// every tick; `stop` silences everything (area changes, logins); `close` releases the
// players and the context. The game object holds none when `mute` or `screenshot` is given.
//
// Threads: every call comes from the game-loop thread; the players' requests take effect
// on the audio thread through the engine's mixer.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "game/assets/sound_banks.h"
#include "game/client/core/position.h"
#include "game/client/core/sound_kind.h"
#include "internal/base/error.h"

namespace base::fs {
class FS;
}

namespace client {

// The sample rate of a context the game makes.
inline constexpr int gameSampleRate = 48000;

// The banks, in the order of the kinds (game/assets/sound_banks.h).
inline constexpr const auto& soundBanks = assets::SoundBanks;
static_assert(soundBanks.size() == soundKindCount);
// The file of one variant of a bank.
std::string soundSamplePath(soundKind kind, int variant);

// The most voices the pool holds (the wind plays besides them).
inline constexpr std::size_t maxVoices = 16;
// A sound whose gain times volume is below this is not started.
inline constexpr double quietestSound = 0.005;
// The wind's full volume, and how much of it it gains per second while a world is shown.
inline constexpr double windVolume = 0.0864;
inline constexpr double windFadeRate = 0.5;

// The gain of a sound at `source` heard at `listener`: with d their distance and
// x = clamp((d - 64) / 576, 0, 1), (1 - x)². A distance that is not a number is silent.
double soundGain(position source, position listener);

// One slot of the pool.
struct soundVoice {
  std::uint64_t entityID = 0;           // the entity the sound follows; 0 for none
  std::optional<engine::Player> player;  // its player, kept to play the same sample again
  soundKind kind = soundGrass;
  int variant = 0;
  std::uint64_t used = 0;  // the audio clock when it last started
  position at;             // where it sounds
  double volume = 0;       // the event's base volume
};

// Makes a player over PCM bytes.
using playerMaker = std::function<engine::Player(const engine::PCMData&)>;

// The sound banks, the voices and the wind loop.
struct gameAudio {
  gameAudio() = default;
  gameAudio(const gameAudio&) = delete;
  gameAudio& operator=(const gameAudio&) = delete;
  ~gameAudio() { close(); }

  std::optional<engine::Player> wind;  // the wind loop; none: no wind
  double windGain = 0;                 // its current volume
  // For each bank, its variants' PCM at the context's rate.
  std::array<std::vector<engine::PCMData>, soundKindCount> samples;
  std::array<int, soundKindCount> last{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // -1: none yet
  std::vector<soundVoice> voices;  // at most 16
  std::uint64_t clock = 0;         // sounds started so far
  playerMaker newPlayer;           // players in the audio context
  std::mt19937_64 random{std::random_device{}()};  // the variant draw (tests seed it)
  std::unique_ptr<engine::AudioContext> context;   // the context, when this made it

  // Starts one sound of the bank: nothing when it would be too quiet or the bank is empty;
  // otherwise a variant other than the bank's last one (the only one of a single-sample
  // bank) on a voice of the pool. `entity` (0 none) is the entity the sound follows.
  void play(std::uint64_t entity, soundKind kind, position at, double volume, position listener);
  // Plays one variant on the voice `voiceSlot` chooses; a footstep finding none is dropped.
  void playSample(std::uint64_t entity, soundKind kind, int variant, position at, double volume, position listener);
  // The voice for a sample: an idle one that played it (least recently used first), a new
  // one while the pool has room, the least recently used idle one, none for a footstep,
  // else the least recently used even though it plays. `voices.size()` means a new voice.
  std::optional<std::size_t> voiceSlot(soundKind kind, int variant) const;
  // Every playing voice's volume for the listener.
  void updateVolumes(position listener);
  // Active: the wind gains 0.5 × its full volume per second up to the full volume, and plays.
  // Inactive: it pauses at volume 0 and fades in from 0 next time.
  void updateWind(double dt, bool active);
  // Silences everything: the wind is reset, every voice paused.
  void stop();
  // Closes the wind and every voice's player, empties the pool and releases a context this
  // made; safe to call twice.
  void close();
};

// Reads and decodes the 29 bank samples at the rate: a read error is returned unchanged, a
// decode failure as the file path, a colon and the error.
base::Result<std::array<std::vector<engine::PCMData>, soundKindCount>> loadSoundSamples(const base::fs::FS& files,
                                                                                        int sampleRate);
// Reads and decodes the wind loop ("wind ambience: %w" on failure).
base::Result<engine::PCMData> loadWindSample(const base::fs::FS& files, int sampleRate);

// The game audio over the asset files: the samples decoded at the existing context's rate
// (48 kHz when none exists), the context made when none exists, the wind loop's player at
// volume 0. A loading failure or the context's error (no audio device) is returned.
base::Result<std::unique_ptr<gameAudio>> newGameAudio();
base::Result<std::unique_ptr<gameAudio>> newGameAudio(const base::fs::FS& files);

}  // namespace client

/*
 * Loads every sound kind's WAV variants and a looping wind sample, then plays positioned sounds
 * through a small pool of reused voices. play picks a variant other than the kind's previous one
 * and hands it to playSample. playSample asks voiceSlot for a voice, restarts or replaces its
 * player, and sets its volume to distance gain times the requested volume. updateVolumes
 * re-applies gain as the listener moves, updateWind fades the wind in while a world is active, and
 * close releases the players and any owned audio context.
 */
#include "game/client/core/audio.h"

#include <algorithm>

#include "game/assets/assets.h"
#include "internal/base/distance.h"
#include "internal/base/fs.h"

namespace client {

namespace {

// The distance up to which a sound plays at full volume, and the span over which it fades.
constexpr double fullVolumeDistance = 64;
constexpr double fadeDistance = 576;

bool isFootstep(soundKind kind) { return kind == soundGrass || kind == soundStone || kind == soundDirt; }

// Decoding errors carry the file's path; the decoded bytes are held in a shared, const byte
// vector.
base::Result<engine::PCMData> readPCM(const base::fs::FS& files, const std::string& path, int sampleRate) {
  auto bytes = files.ReadFile(path);
  if (!bytes) return base::fail(bytes.error());
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  auto pcm = engine::decodeWAV(std::span(data, bytes->size()), sampleRate);
  if (!pcm) return base::fail(base::Error::wrap(path, pcm.error()));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*pcm));
}

}  // namespace

std::string soundSamplePath(soundKind kind, int variant) {
  return assets::SoundSamplePath(soundBanks[static_cast<std::size_t>(kind)].Name, variant);
}

double soundGain(position source, position listener) {
  const double d = base::distance(source.X, source.Y, listener.X, listener.Y);
  // Quadratic falloff past the full-volume distance: at 352 units x is 0.5 and the gain is 0.25;
  // below 64 units x clamps to 0 and the gain is 1.
  double x = (d - fullVolumeDistance) / fadeDistance;
  if (!(x < 1)) return 0;  // also a distance that is not a number
  x = std::max(x, 0.0);
  return (1 - x) * (1 - x);
}

// ---- playing ----------------------------------------------------------------------------

void gameAudio::play(std::uint64_t entity, soundKind kind, position at, double volume, position listener) {
  if (kind < 0 || kind >= soundKindCount) return;
  // A sound too quiet to hear returns before a variant is drawn, so the kind's previous variant is
  // left as it was.
  if (soundGain(at, listener) * volume < quietestSound) return;
  const std::vector<engine::PCMData>& bank = samples[static_cast<std::size_t>(kind)];
  if (bank.empty()) return;
  const int n = static_cast<int>(bank.size());
  int& previous = last[static_cast<std::size_t>(kind)];
  int variant = 0;
  if (n > 1) {
    if (previous < 0 || previous >= n) {
      variant = std::uniform_int_distribution<int>(0, n - 1)(random);
    } else {
      // One of the others: never the previous variant twice in a row.
      variant = std::uniform_int_distribution<int>(0, n - 2)(random);
      // Draws among n - 1 values and skips over the previous one: with 3 variants and previous 1,
      // a draw of 1 becomes 2.
      if (variant >= previous) variant++;
    }
  }
  previous = variant;
  playSample(entity, kind, variant, at, volume, listener);
}

// Search order: an idle voice already holding this kind and variant, to be rewound; then a new
// slot while under maxVoices; then any idle voice; then the least recently used voice, even a
// playing one. Footsteps are dropped before that last step.
std::optional<std::size_t> gameAudio::voiceSlot(soundKind kind, int variant) const {
  // The least recently used voice among those the test admits; ties go to the earlier slot.
  auto leastRecent = [&](auto admits) -> std::optional<std::size_t> {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < voices.size(); ++i) {
      if (!admits(voices[i])) continue;
      if (!best || voices[i].used < voices[*best].used) best = i;
    }
    return best;
  };
  auto idle = [](const soundVoice& v) { return !v.player || !v.player->isPlaying(); };
  if (auto same = leastRecent([&](const soundVoice& v) { return idle(v) && v.kind == kind && v.variant == variant; })) {
    return same;
  }
  // An index equal to the size asks the caller to append a voice.
  if (voices.size() < maxVoices) return voices.size();
  if (auto free = leastRecent(idle)) return free;
  if (isFootstep(kind)) return std::nullopt;
  return leastRecent([](const soundVoice&) { return true; });
}

void gameAudio::playSample(std::uint64_t entity, soundKind kind, int variant, position at, double volume,
                           position listener) {
  const double gain = soundGain(at, listener);
  if (gain * volume < quietestSound) return;
  const auto slot = voiceSlot(kind, variant);
  if (!slot) return;
  if (*slot == voices.size()) voices.emplace_back();
  soundVoice& v = voices[*slot];
  if (v.player) {
    if (v.kind == kind && v.variant == variant) {
      v.player->pause();
      if (!v.player->rewind()) v.player.reset();  // a new player takes its place
    } else {
      v.player.reset();  // closes the player of another sample
    }
  }
  if (!v.player) {
    const auto& bank = samples[static_cast<std::size_t>(kind)];
    if (variant < 0 || static_cast<std::size_t>(variant) >= bank.size() || !newPlayer) return;
    v.player = newPlayer(bank[static_cast<std::size_t>(variant)]);
  }
  // clock only grows, so used orders voices by how recently they were started.
  clock++;
  v.kind = kind;
  v.variant = variant;
  v.used = clock;
  v.at = at;
  v.volume = volume;
  v.entityID = entity;
  v.player->setVolume(gain * volume);
  v.player->play();
}

// Only playing voices are updated; a finished voice gets its volume again when it is reused.
void gameAudio::updateVolumes(position listener) {
  for (soundVoice& v : voices) {
    if (v.player && v.player->isPlaying()) v.player->setVolume(soundGain(v.at, listener) * v.volume);
  }
}

void gameAudio::updateWind(double dt, bool active) {
  if (!wind) return;
  if (active) {
    // Fades in by windVolume * windFadeRate per unit of dt, capped at windVolume; a negative dt
    // adds nothing.
    windGain = std::min(windGain + std::max(dt, 0.0) * windVolume * windFadeRate, windVolume);
    wind->setVolume(windGain);
    if (!wind->isPlaying()) wind->play();
    return;
  }
  // Going inactive silences the wind at once and zeroes its gain, so the next activation fades in
  // from silence.
  wind->pause();
  wind->setVolume(0);
  windGain = 0;
}

void gameAudio::stop() {
  updateWind(0, false);
  for (soundVoice& v : voices) {
    if (v.player) v.player->pause();
  }
}

void gameAudio::close() {
  if (wind) {
    (void)wind->close();
    wind.reset();
  }
  windGain = 0;
  for (soundVoice& v : voices) {
    if (v.player) (void)v.player->close();
  }
  voices.clear();
  // The context is set only when newGameAudio made one, so a context made elsewhere is not
  // released here.
  context.reset();
}

// ---- loading ----------------------------------------------------------------------------

base::Result<std::array<std::vector<engine::PCMData>, soundKindCount>> loadSoundSamples(const base::fs::FS& files,
                                                                                        int sampleRate) {
  std::array<std::vector<engine::PCMData>, soundKindCount> samples;
  for (int kind = 0; kind < soundKindCount; ++kind) {
    // Variants load in order, so a bank index equals the variant number; the first failing file
    // fails the whole load.
    for (int variant = 0; variant < soundBanks[static_cast<std::size_t>(kind)].Variants; ++variant) {
      auto pcm = readPCM(files, soundSamplePath(static_cast<soundKind>(kind), variant), sampleRate);
      if (!pcm) return base::fail(pcm.error());
      samples[static_cast<std::size_t>(kind)].push_back(std::move(*pcm));
    }
  }
  return samples;
}

base::Result<engine::PCMData> loadWindSample(const base::fs::FS& files, int sampleRate) {
  auto pcm = readPCM(files, std::string(assets::WindSamplePath), sampleRate);
  if (!pcm) return base::fail(base::Error::wrap("wind ambience", pcm.error()));
  return pcm;
}

base::Result<std::unique_ptr<gameAudio>> newGameAudio() { return newGameAudio(assets::AssetFiles()); }

base::Result<std::unique_ptr<gameAudio>> newGameAudio(const base::fs::FS& files) {
  engine::AudioContext* ctx = engine::AudioContext::current();
  // Samples are decoded at the live context's rate, or at gameSampleRate when none exists. They
  // load before any context is made, so a missing file fails without creating one.
  const int rate = ctx ? ctx->sampleRate() : gameSampleRate;
  auto samples = loadSoundSamples(files, rate);
  if (!samples) return base::fail(samples.error());
  auto windPCM = loadWindSample(files, rate);
  if (!windPCM) return base::fail(windPCM.error());

  auto audio = std::make_unique<gameAudio>();
  if (!ctx) {
    auto made = engine::AudioContext::create(rate);
    if (!made) return base::fail(made.error());
    audio->context = std::move(*made);
    ctx = audio->context.get();
  }
  // An endless loop of the whole wind sample, silent until a world is shown.
  audio->wind = ctx->newPlayer(std::make_unique<engine::InfiniteLoop>(*windPCM));
  audio->wind->setVolume(0);
  audio->samples = std::move(*samples);
  // Players are made in the context that lives then; none lives only after the game closed.
  audio->newPlayer = [](const engine::PCMData& pcm) {
    // The context is looked up at each call rather than captured, so a player is made in whichever
    // context lives then, or is empty when none does.
    engine::AudioContext* live = engine::AudioContext::current();
    return live ? live->newPlayerFromBytes(pcm) : engine::Player{};
  };
  return audio;
}

}  // namespace client

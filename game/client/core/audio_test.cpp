#include "game/client/core/audio.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/base/fs.h"

namespace client {
namespace {

// A game audio over a live context whose banks hold long silent samples (so that started
// voices keep playing), without the wind.
class GameAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = engine::AudioContext::create(gameSampleRate);
    ASSERT_TRUE(ctx) << ctx.error().text();
    context_ = std::move(*ctx);
    auto pcm = std::make_shared<const std::vector<std::uint8_t>>(std::size_t{gameSampleRate} * 30 * 4, 0);
    for (int k = 0; k < soundKindCount; ++k) {
      audio.samples[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(soundBanks[static_cast<std::size_t>(k)].Variants), pcm);
    }
    audio.newPlayer = [this](const engine::PCMData& data) { return context_->newPlayerFromBytes(data); };
    audio.random.seed(29);
  }
  void TearDown() override {
    audio.close();
    context_.reset();
  }

  std::unique_ptr<engine::AudioContext> context_;
  gameAudio audio;
};

TEST(SoundGain, FallsOffAsTheSquareOfTheRemainingDistance) {
  struct row {
    double d, gain;
  };
  for (auto [d, gain] : {row{0, 1}, row{64, 1}, row{352, 0.25}, row{640, 0}, row{5000, 0}}) {
    EXPECT_DOUBLE_EQ(soundGain({100 + d, 50}, {100, 50}), gain) << d;
  }
  EXPECT_EQ(soundGain({std::nan(""), 0}, {0, 0}), 0);
}

TEST_F(GameAudio, PlaysOnlyWhatIsLoudEnough) {
  // At 352 units a sound plays at a quarter of its base volume.
  audio.play(5, soundBoarWarn, {352, 0}, 0.4, {0, 0});
  ASSERT_EQ(audio.voices.size(), 1u);
  EXPECT_DOUBLE_EQ(audio.voices[0].player->volume(), 0.1);
  EXPECT_TRUE(audio.voices[0].player->isPlaying());
  EXPECT_EQ(audio.voices[0].entityID, 5u);

  // A footstep at base 0.22 still plays at 540 units and no longer at 560; nothing plays at 640.
  audio.play(0, soundGrass, {540, 0}, 0.22, {0, 0});
  EXPECT_EQ(audio.voices.size(), 2u);
  audio.play(0, soundGrass, {560, 0}, 0.22, {0, 0});
  audio.play(0, soundCoin, {0, 640}, 1, {0, 0});
  EXPECT_EQ(audio.voices.size(), 2u);
  EXPECT_EQ(audio.clock, 2u);

  // The listener moves: the playing voice's volume follows.
  audio.updateVolumes({288, 0});
  EXPECT_DOUBLE_EQ(audio.voices[0].player->volume(), 0.4);
}

TEST_F(GameAudio, NoVariantRepeatsOverAThousandPlays) {
  std::map<int, int> counts;
  int previous = -1;
  for (int i = 0; i < 1000; ++i) {
    audio.play(0, soundBoarWarn, {0, 0}, 0.4, {0, 0});
    const int v = audio.last[soundBoarWarn];
    ASSERT_NE(v, previous) << "play " << i;
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 5);
    counts[v]++;
    previous = v;
  }
  for (int v = 0; v < 5; ++v) EXPECT_GT(counts[v], 150) << v;  // every variant, about evenly

  // A bank of one sample always plays it.
  for (soundKind kind : {soundLevelUp, soundCoin, soundPlayerFall}) {
    for (int i = 0; i < 3; ++i) {
      audio.play(0, kind, {0, 0}, 0.5, {0, 0});
      EXPECT_EQ(audio.last[kind], 0);
    }
  }
}

TEST_F(GameAudio, AFullPoolDropsFootstepsAndStealsTheOldestForCries) {
  for (int i = 0; i < 16; ++i) audio.play(static_cast<std::uint64_t>(i + 1), soundSpearHit, {0, 0}, 0.5, {0, 0});
  ASSERT_EQ(audio.voices.size(), maxVoices);
  for (const soundVoice& v : audio.voices) ASSERT_TRUE(v.player->isPlaying());

  audio.play(0, soundGrass, {0, 0}, 0.22, {0, 0});
  EXPECT_EQ(audio.clock, 16u);  // dropped
  for (const soundVoice& v : audio.voices) EXPECT_EQ(v.kind, soundSpearHit);

  audio.play(99, soundBoarWarn, {10, 0}, 0.4, {0, 0});
  EXPECT_EQ(audio.voices.size(), maxVoices);
  EXPECT_EQ(audio.voices[0].kind, soundBoarWarn);  // the least recently started
  EXPECT_EQ(audio.voices[0].entityID, 99u);
  EXPECT_EQ(audio.voices[0].used, 17u);
  EXPECT_TRUE(audio.voices[0].player->isPlaying());

  // An idle voice that played the same sample is preferred to any other idle voice.
  audio.voices[3].player->pause();
  audio.voices[7].player->pause();
  const int hit3 = audio.voices[3].variant;
  audio.last[soundSpearHit] = 1 - hit3;  // the next draw gives voice 3's variant
  audio.play(0, soundSpearHit, {0, 0}, 0.5, {0, 0});
  EXPECT_EQ(audio.voices[3].used, 18u);
  EXPECT_FALSE(audio.voices[7].player->isPlaying());
  // With no idle voice of that sample, the least recently used idle one.
  audio.play(0, soundGrass, {0, 0}, 0.22, {0, 0});
  EXPECT_EQ(audio.voices[7].kind, soundGrass);
  EXPECT_TRUE(audio.voices[7].player->isPlaying());

  // `stop` pauses every voice; the pool then takes footsteps again.
  audio.stop();
  for (const soundVoice& v : audio.voices) EXPECT_FALSE(v.player->isPlaying());
  audio.play(0, soundDirt, {0, 0}, 0.22, {0, 0});
  EXPECT_EQ(audio.clock, 20u);
}

TEST_F(GameAudio, WindFadesInOverTwoSecondsAndResets) {
  audio.wind = context_->newPlayerFromBytes(audio.samples[0][0]);
  for (int i = 0; i < 60; ++i) audio.updateWind(1.0 / 60, true);
  EXPECT_NEAR(audio.windGain, windVolume / 2, 1e-12);
  EXPECT_TRUE(audio.wind->isPlaying());
  for (int i = 0; i < 90; ++i) audio.updateWind(1.0 / 60, true);
  EXPECT_EQ(audio.windGain, windVolume);
  EXPECT_EQ(audio.wind->volume(), windVolume);
  audio.updateWind(-1, true);  // time never runs backwards
  EXPECT_EQ(audio.windGain, windVolume);

  audio.updateWind(1.0 / 60, false);
  EXPECT_EQ(audio.windGain, 0);
  EXPECT_FALSE(audio.wind->isPlaying());
  audio.updateWind(1.0 / 60, true);
  EXPECT_NEAR(audio.windGain, windVolume / 120, 1e-12);  // from 0 again
}

// A WAV file of n silent 16-bit mono frames at 48 kHz.
std::string silentWAV(std::uint32_t n) {
  std::string w = "RIFF";
  auto put = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) w.push_back(static_cast<char>(v >> (8 * k)));
  };
  put(36 + n * 2, 4);
  w += "WAVEfmt ";
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(48000, 4);
  put(96000, 4);
  put(2, 2);
  put(16, 2);
  w += "data";
  put(n * 2, 4);
  w.append(n * 2, '\0');
  return w;
}

TEST(GameAudioLoading, ReadsEveryBankAndNamesTheFileThatFails) {
  std::map<std::string, std::string, std::less<>> files;
  for (int k = 0; k < soundKindCount; ++k) {
    for (int v = 0; v < soundBanks[static_cast<std::size_t>(k)].Variants; ++v) {
      files[soundSamplePath(static_cast<soundKind>(k), v)] = silentWAV(480);
    }
  }
  files["audio/wind-loop.wav"] = silentWAV(4800);
  EXPECT_EQ(soundSamplePath(soundGrass, 2), "audio/grass-2.wav");

  auto samples = loadSoundSamples(base::fs::MemoryFS(files), 48000);
  ASSERT_TRUE(samples) << samples.error().text();
  int count = 0;
  for (const auto& bank : *samples) {
    for (const auto& pcm : bank) {
      EXPECT_EQ(pcm->size(), 480u * 4);  // stereo 16-bit at the context's rate
      count++;
    }
  }
  EXPECT_EQ(count, 29);
  auto doubled = loadWindSample(base::fs::MemoryFS(files), 96000);
  ASSERT_TRUE(doubled);
  EXPECT_EQ((*doubled)->size(), 9600u * 4);

  struct row {
    const char* name;
    std::string file;
    std::optional<std::string> bytes;  // none: the file is missing
    std::string want;
    bool notExist;
  };
  for (const row& r : {
           row{"missing sample", "audio/boar-hurt-3.wav", std::nullopt, "", true},
           row{"broken sample", "audio/coin-0.wav", "RIFF", "audio/coin-0.wav: wav: not a RIFF WAVE file", false},
           row{"missing wind", "audio/wind-loop.wav", std::nullopt, "wind ambience: ", true},
           row{"broken wind", "audio/wind-loop.wav", "junk", "wind ambience: audio/wind-loop.wav: wav: not a RIFF WAVE file",
               false},
       }) {
    auto broken = files;
    if (r.bytes) {
      broken[r.file] = *r.bytes;
    } else {
      broken.erase(r.file);
    }
    const base::fs::MemoryFS fsys(broken);
    auto err = r.file == "audio/wind-loop.wav" ? loadWindSample(fsys, 48000).error() : loadSoundSamples(fsys, 48000).error();
    EXPECT_TRUE(err.text().starts_with(r.want)) << r.name << ": " << err.text();
    EXPECT_EQ(err.is(base::ErrorKind::NotExist), r.notExist) << r.name;
  }
}

}  // namespace
}  // namespace client

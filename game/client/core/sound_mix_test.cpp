// What the player hears, measured from the mix itself: SDL's disk driver writes the mixed
// output to a file, and the test reads the wind's rise and the footsteps' cadence back from
// the written samples of a scripted preview walk with the sample release's sounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "game/assets/assets.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/world/world_testing.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using testsupport::scopedEnv;
using testsupport::scratch;

constexpr std::size_t frameBytes = 4;                        // stereo, 16 bits
constexpr std::size_t framesPerTick = gameSampleRate / 60;  // 800

// The left channel of stereo 16-bit PCM, as -1..1.
std::vector<double> leftChannel(std::span<const std::uint8_t> pcm) {
  std::vector<double> out(pcm.size() / frameBytes);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const auto v = static_cast<std::int16_t>(pcm[k * frameBytes] | (pcm[k * frameBytes + 1] << 8));
    out[k] = v / 32768.0;
  }
  return out;
}

double rms(const std::vector<double>& s, std::size_t from, std::size_t n, std::size_t loop = 0) {
  double sum = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double v = s[loop ? (from + k) % loop : from + k];
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

TEST(SoundMix, APreviewWalkWritesARisingWindAndFootstepsAtEveryHalfStride) {
  releasetool::installSample();
  scratch tmp("sound-mix");
  const std::filesystem::path mixFile = tmp.dir / "mix.raw";
  scopedEnv driver("SDL_AUDIODRIVER", "disk");
  scopedEnv file("SDL_DISKAUDIOFILE", mixFile.string());

  // The preview on an open meadow: no animals, grass underfoot, the player at the listener.
  Options o;
  o.Preview = true;
  o.preferencesPath = (tmp.dir / "preferences.json").string();
  std::optional<Game> g(std::in_place, o);
  world::Definition d = world::testing::meadow();
  d.Spawn = {1000, 2048};
  g->area = std::make_shared<world::Map>(world::testing::mapOf(d));
  g->enterPreview();
  auto audio = newGameAudio();
  ASSERT_TRUE(audio) << audio.error().text();
  g->audio = std::move(*audio);
  ASSERT_TRUE(engine::AudioContext::current());
  ASSERT_EQ(engine::AudioContext::current()->sampleRate(), gameSampleRate);

  // Each tick waits until the device has written that tick's share of audio, so the game
  // runs on the mix's clock: 2.5 s standing, then 3 s running east.
  auto written = [&] {
    std::error_code ec;
    const auto n = std::filesystem::file_size(mixFile, ec);
    return ec ? std::uintmax_t{0} : n;
  };
  const std::uintmax_t start = written();
  auto waitFor = [&](std::uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (written() < bytes) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the disk driver stopped writing";
      std::this_thread::sleep_for(1ms);
    }
  };
  engine::InputSource src;
  constexpr int standTicks = 150, runTicks = 180;
  for (int k = 0; k < standTicks + runTicks; ++k) {
    waitFor(start + static_cast<std::uintmax_t>(k) * framesPerTick * frameBytes);
    if (k == standTicks) src.keyDown(engine::Key::D);
    ASSERT_TRUE(g->Update(src.tick()));
  }
  const protocol::Entity runner = g->online.entities.front();
  const double halfStride = 0.5 * g->soundStride(runner) / world::MovementSpeed(false, false);
  waitFor(written() + 8 * 1024 * frameBytes);
  g.reset();  // closes the audio and the device, which flushes the file

  const std::string raw = testsupport::slurp(mixFile);
  const std::vector<double> mix =
      leftChannel({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
  auto windPCM = loadWindSample(assets::AssetFiles(), gameSampleRate);
  ASSERT_TRUE(windPCM);
  const std::vector<double> wind = leftChannel(**windPCM);

  // The wind starts with the first tick, from silence.
  const auto first = std::ranges::find_if(mix, [](double v) { return v != 0; });
  ASSERT_NE(first, mix.end());
  const auto windStart = static_cast<std::size_t>(first - mix.begin());
  const std::size_t second = gameSampleRate;
    ASSERT_GT(mix.size(), windStart + 5 * second);

  // Its volume, read from the mix against the loop it plays: 0.0864 × t / 2 for two
  // seconds, then 0.0864.
  const std::size_t window = second / 10;
  for (double t : {0.25, 0.5, 1.0, 1.5, 1.9, 2.1, 2.3}) {
    const auto at = static_cast<std::size_t>(t * second);
    const double gain = rms(mix, windStart + at, window) / rms(wind, at, window, wind.size());
    const double want = windVolume * std::min((t + 0.05) / 2, 1.0);
    EXPECT_NEAR(gain, want, 0.1 * windVolume) << "at " << t << " s";
  }

  // From two seconds on the wind plays at its full volume, so taking the loop away (lined
  // up to the sample) leaves the footsteps alone; a step begins where what is left passes
  // 0.02 after at least 40 ms below it.
  const auto lined = static_cast<std::size_t>(2.2 * second);
  std::size_t loopStart = 0;
  double best = 1e9;
  for (std::size_t o = windStart > 200 ? windStart - 200 : 0; o < windStart + 200; ++o) {
    double e = 0;
    for (std::size_t k = lined; k < lined + window; ++k) {
      const double r = mix[o + k] - windVolume * wind[k % wind.size()];
      e += r * r;
    }
    if (e < best) best = e, loopStart = o;
  }
  EXPECT_LT(std::sqrt(best / static_cast<double>(window)), 0.001) << "the wind lined up";
  std::vector<double> onsets;
  std::size_t quiet = 0;
  const std::size_t settle = second / 25;
  for (std::size_t k = loopStart + lined; k < mix.size(); ++k) {
    const double v = std::abs(mix[k] - windVolume * wind[(k - loopStart) % wind.size()]);
    if (v > 0.02 && quiet >= settle) onsets.push_back(static_cast<double>(k - loopStart) / second);
    quiet = v > 0.02 ? 0 : quiet + 1;
  }
  ASSERT_GE(onsets.size(), 8u) << "footsteps found";
  EXPECT_GT(onsets.front(), standTicks / 60.0);  // none while standing
  EXPECT_LT(onsets.front(), standTicks / 60.0 + halfStride + 0.05);
  // A sound starts with the next block the device mixes (1024 frames, 21.3 ms), so each
  // step lands up to a block late: single gaps are within two blocks of a half stride, and
  // their mean is a half stride.
  const double block = 1024.0 / gameSampleRate;
  for (std::size_t k = 1; k < onsets.size(); ++k) EXPECT_NEAR(onsets[k] - onsets[k - 1], halfStride, 2 * block) << k;
  const double mean = (onsets.back() - onsets.front()) / static_cast<double>(onsets.size() - 1);
  EXPECT_NEAR(mean, halfStride, block / static_cast<double>(onsets.size() - 1) + 0.001);
  // The steps end with the run.
  EXPECT_LT(onsets.back(), (standTicks + runTicks) / 60.0 + 0.05);
}

}  // namespace
}  // namespace client

// What the player hears, measured from the mix itself: the test mixes the game's sound on
// its own thread, one tick's worth of samples after each tick of a scripted preview walk
// with the sample release's sounds, and reads the wind's rise and the footsteps' cadence
// back from those samples. The mix's own sample clock is the game's: frame f was mixed
// after tick f / 800, however busy the machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "game/assets/assets.h"
#include "game/client/client_testing.h"
#include "game/client/core/audio.h"
#include "game/client/core/game.h"
#include "game/world/world_testing.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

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
  scopedEnv driver("SDL_AUDIODRIVER", "dummy");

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
  engine::AudioContext* context = engine::AudioContext::current();
  ASSERT_TRUE(context);
  ASSERT_EQ(context->sampleRate(), gameSampleRate);
  context->mixHere({});  // from here on only the test mixes

  // 2.5 s standing, then 3 s running east; after each tick the mix of that tick's 1/60 s.
  engine::InputSource src;
  constexpr int standTicks = 150, runTicks = 180;
  std::vector<std::uint8_t> raw;
  for (int k = 0; k < standTicks + runTicks; ++k) {
    if (k == standTicks) src.keyDown(engine::Key::D);
    ASSERT_TRUE(g->Update(src.tick()));
    raw.resize(raw.size() + framesPerTick * frameBytes);
    context->mixHere(std::span(raw).last(framesPerTick * frameBytes));
  }
  const protocol::Entity runner = g->online.entities.front();
  const double halfStrideTicks = 60 * 0.5 * g->soundStride(runner) / world::MovementSpeed(false, false);
  g.reset();

  // The tick after which a frame of the mix was mixed.
  auto tickAt = [](std::size_t frame) { return static_cast<int>(frame / framesPerTick); };

  const std::vector<double> mix = leftChannel(raw);
  auto windPCM = loadWindSample(assets::AssetFiles(), gameSampleRate);
  ASSERT_TRUE(windPCM);
  const std::vector<double> wind = leftChannel(**windPCM);

  // The wind starts with the first tick, from silence.
  const auto first = std::ranges::find_if(mix, [](double v) { return v != 0; });
  ASSERT_NE(first, mix.end());
  const auto windStart = static_cast<std::size_t>(first - mix.begin());
  EXPECT_EQ(tickAt(windStart), 0);
  const std::size_t second = gameSampleRate;
  ASSERT_GT(mix.size(), windStart + 5 * second);

  // Its volume, read from the mix against the loop it plays, rises by 0.0864 / 120 a tick
  // for two seconds, then stays at 0.0864.
  const std::size_t window = second / 10;
  for (double t : {0.25, 0.5, 1.0, 1.5, 1.9, 2.1, 2.3}) {
    const auto at = static_cast<std::size_t>(t * second);
    const double gain = rms(mix, windStart + at, window) / rms(wind, at, window, wind.size());
    const int k = tickAt(windStart + at + window / 2);
    const double want = windVolume * std::min((k + 1) / 120.0, 1.0);
    EXPECT_NEAR(gain, want, 0.1 * windVolume) << "at " << t << " s, tick " << k;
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
  std::vector<int> steps;  // the tick of each step heard
  std::size_t quiet = 0;
  const std::size_t settle = second / 25;
  for (std::size_t k = loopStart + lined; k < mix.size(); ++k) {
    const double v = std::abs(mix[k] - windVolume * wind[(k - loopStart) % wind.size()]);
    if (v > 0.02 && quiet >= settle) steps.push_back(tickAt(k));
    quiet = v > 0.02 ? 0 : quiet + 1;
  }
  ASSERT_GE(steps.size(), 8u) << "footsteps found";
  EXPECT_GE(steps.front(), standTicks);  // none while standing
  EXPECT_LE(steps.front(), standTicks + static_cast<int>(halfStrideTicks) + 2);
  EXPECT_LT(steps.back(), standTicks + runTicks);  // none after the run
  // A step every half stride (17.5 ticks at a run, so 17 or 18): each step is heard in the
  // block mixed after the tick that played it, so each gap is within a tick of a half
  // stride and their mean within a tick over the steps.
  std::string heard;
  for (int t : steps) heard += " " + std::to_string(t);
  for (std::size_t k = 1; k < steps.size(); ++k) {
    EXPECT_NEAR(steps[k] - steps[k - 1], halfStrideTicks, 1.0) << "step " << k << " of" << heard;
  }
  const double mean = static_cast<double>(steps.back() - steps.front()) / static_cast<double>(steps.size() - 1);
  EXPECT_NEAR(mean, halfStrideTicks, 1.0 / static_cast<double>(steps.size() - 1)) << heard;
}

}  // namespace
}  // namespace client

/*
 * Exercises the audio engine: AudioContext, Player, the BytesStream and InfiniteLoop streams, and
 * decodeWAV. The helpers write and read interleaved signed 16-bit little-endian stereo PCM, four
 * bytes per frame, so each test can state exact samples and compare whole frames. The DiskAudio
 * fixture runs a real context on SDL's disk driver, which writes to a temporary file per test, and
 * reads back what was mixed once the device is closed. The other tests use the dummy driver, or
 * mixHere to mix on the test's own clock. The wav builder makes canonical files that the decoder
 * tests edit byte by byte to check how declared sizes are validated.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace engine {
namespace {

using Frame = std::pair<int, int>;

// Appends one frame as two signed 16-bit samples, low byte first; for example l = -1000 becomes
// 0xFC18 and is pushed as 0x18 then 0xFC.
void putFrame(std::vector<std::uint8_t>& out, int l, int r) {
  for (int v : {l, r}) {
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out.push_back(static_cast<std::uint8_t>(u & 0xff));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}

// Inverse of putFrame: each whole 4-byte group becomes (left, right), sign-extended from 16 bits;
// a trailing partial frame of 1 to 3 bytes is dropped.
std::vector<Frame> frames(const std::vector<std::uint8_t>& pcm) {
  std::vector<Frame> f;
  for (std::size_t i = 0; i + 4 <= pcm.size(); i += 4) {
    auto s = [&](std::size_t k) { return static_cast<int>(static_cast<std::int16_t>(pcm[k] | (pcm[k + 1] << 8))); };
    f.push_back({s(i), s(i + 2)});
  }
  return f;
}

// frameCount identical frames, wrapped in the shared const buffer type that players and streams
// take.
PCMData constant(int frameCount, int l, int r) {
  std::vector<std::uint8_t> pcm;
  for (int i = 0; i < frameCount; i++) putFrame(pcm, l, r);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(pcm));
}

// Runs the context on SDL's disk driver, which writes every mixed buffer to a file.
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adds the process id and the test name to the file name so that tests running in parallel, or
    // back to back, never share an output file.
    path_ = std::filesystem::temp_directory_path() /
            ("engine-audio-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
    // The environment must be set before create, since the driver and output file are chosen when
    // the device opens.
    auto ctx = AudioContext::create(48000);
    ASSERT_TRUE(ctx.has_value()) << ctx.error().text();
    ctx_ = std::move(*ctx);
  }
  void TearDown() override {
    // Resetting first closes the device before its file is removed; once written() has run, ctx_
    // is already null and this does nothing. The driver goes back to dummy for the tests that
    // follow.
    ctx_.reset();
    std::filesystem::remove(path_);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Closes the device and returns what it wrote.
  std::vector<Frame> written() {
    // The context is closed before reading so that the device has stopped and the file holds every
    // buffer it mixed; the fixture has no context afterwards.
    ctx_.reset();
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return frames(bytes);
  }
  // One 3-second deadline is shared by all players, so a stuck player ends the wait instead of
  // hanging the test; callers check isPlaying afterwards.
  static void waitWhilePlaying(std::initializer_list<const Player*> players) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (const Player* p : players) {
      while (p->isPlaying() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }

  std::filesystem::path path_;
  std::unique_ptr<AudioContext> ctx_;
};

TEST_F(DiskAudio, MixesTwoPlayersSampleExact) {
  constexpr int n = 4800, m = 2400;
  // a lasts 4800 frames (100 ms at 48 kHz) and b 2400, so b ends inside a and the two overlap if
  // both start in the same device buffer.
  Player a = ctx_->newPlayerFromBytes(constant(n, 1000, -1000));
  Player b = ctx_->newPlayerFromBytes(constant(m, 3000, 500));
  // At half volume b's frame (3000, 500) is mixed as (1500, 250).
  b.setVolume(0.5);
  a.play();
  b.play();
  EXPECT_TRUE(a.isPlaying());
  waitWhilePlaying({&a, &b});
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FALSE(b.isPlaying());
  // Gives the device time to write buffers past the end of a, which the size check below relies
  // on.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  auto out = written();
  ASSERT_GT(out.size(), static_cast<std::size_t>(n));

  // Every written frame is silence, a, b at half volume, or their sum.
  int countA = 0, countB = 0, both = 0, firstA = -1, lastA = -1, firstB = -1, lastB = -1;
  // Each output frame is tried against the four sums ia·a + ib·b; for example (2500, -750) matches
  // only ia = ib = 1 and counts for both players.
  for (int i = 0; i < static_cast<int>(out.size()); i++) {
    auto [l, r] = out[static_cast<std::size_t>(i)];
    bool matched = false;
    for (int ia : {0, 1}) {
      for (int ib : {0, 1}) {
        if (l == 1000 * ia + 1500 * ib && r == -1000 * ia + 250 * ib) {
          matched = true;
          if (ia) {
            countA++;
            if (firstA < 0) firstA = i;
            lastA = i;
          }
          if (ib) {
            countB++;
            if (firstB < 0) firstB = i;
            lastB = i;
          }
          if (ia && ib) both++;
        }
      }
    }
    // Any other value, such as a clipped or half-mixed sample, fails at its frame index.
    ASSERT_TRUE(matched) << "frame " << i << " = (" << l << ", " << r << ")";
  }
  EXPECT_EQ(countA, n);
  EXPECT_EQ(countB, m);
  // The first-to-last span equals the count only when the player's frames are consecutive, with no
  // silent buffer between them.
  EXPECT_EQ(lastA - firstA + 1, n) << "a played without gaps";
  EXPECT_EQ(lastB - firstB + 1, m) << "b played without gaps";
  EXPECT_GT(both, 0) << "the two players overlapped";
}

TEST_F(DiskAudio, LoopRepeatsUntilPaused) {
  constexpr int k = 100;
  std::vector<std::uint8_t> ramp;
  // Frame i is (100 + 10i, -(100 + 10i)), so frames run from (100, -100) to (1090, -1090) and none
  // is silent, which lets the scan below find the played span.
  for (int i = 0; i < k; i++) putFrame(ramp, 100 + 10 * i, -(100 + 10 * i));
  Player loop =
      ctx_->newPlayer(std::make_unique<InfiniteLoop>(std::make_shared<const std::vector<std::uint8_t>>(ramp)));
  loop.setVolume(1);
  loop.play();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  // 120 ms is many passes of a 100-frame loop, yet the player must still report playing.
  EXPECT_TRUE(loop.isPlaying()) << "a loop never ends by itself";
  loop.pause();
  EXPECT_FALSE(loop.isPlaying());
  // Lets the device write silence after the pause, so the last non-silent frame is followed by
  // more output.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto out = written();

  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(out.size()); i++) {
    if (out[static_cast<std::size_t>(i)] != Frame{0, 0}) {
      if (first < 0) first = i;
      last = i;
    }
  }
  ASSERT_GE(first, 0);
  int played = last - first + 1;
  // 300 frames is about 6 ms at 48 kHz, far less than the 120 ms played.
  EXPECT_GE(played, 3 * k) << "the loop came round several times";
  for (int i = first; i <= last; i++) {
    // Counting from the first non-silent frame, frame i must be ramp entry (i - first) mod 100, so
    // the loop wraps with no gap or repeated frame.
    int idx = (i - first) % k;
    ASSERT_EQ(out[static_cast<std::size_t>(i)], (Frame{100 + 10 * idx, -(100 + 10 * idx)})) << "frame " << i;
  }
  // After the pause only silence follows.
  EXPECT_LT(last + 1, static_cast<int>(out.size()));
}

// Three frames are 12 bytes: the first read takes 8, a 7-byte buffer then gets only the one whole
// frame left (4 bytes), and the stream is then at its end.
TEST(Audio, StreamsReadRewindAndLoop) {
  auto data = constant(3, 7, 8);
  BytesStream s(data);
  std::vector<std::uint8_t> buf(8);
  EXPECT_EQ(s.read(buf), 8u);
  EXPECT_EQ(s.read(std::span(buf).first(7)), 4u) << "only whole frames";
  EXPECT_EQ(s.read(buf), 0u);
  ASSERT_TRUE(s.rewind().has_value());
  EXPECT_EQ(s.read(buf), 8u);

  std::vector<std::uint8_t> ramp;
  for (int i = 0; i < 3; i++) putFrame(ramp, i, i);
  // The 8 limits the loop to the first 8 bytes, frames 0 and 1, so 5 frames read back as 0, 1, 0,
  // 1, 0.
  InfiniteLoop loop(std::make_shared<const std::vector<std::uint8_t>>(ramp), 8);  // first two frames
  std::vector<std::uint8_t> out(5 * 4);
  EXPECT_EQ(loop.read(out), out.size());
  auto f = frames(out);
  EXPECT_EQ(f, (std::vector<Frame>{{0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 0}}));

  InfiniteLoop empty(std::make_shared<const std::vector<std::uint8_t>>());
  // With no data the loop has nothing to repeat, and the read returns 0 rather than looping
  // forever.
  EXPECT_EQ(empty.read(out), 0u) << "an empty loop ends instead of spinning";
}

TEST(Audio, ContextIsSingleAndPlayersOutliveIt) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  // A sample rate of 0 is refused, and a second context cannot be made while one is current.
  EXPECT_FALSE(AudioContext::create(0).has_value());
  auto ctx = AudioContext::create(48000);
  ASSERT_TRUE(ctx.has_value()) << ctx.error().text();
  EXPECT_EQ(AudioContext::current(), ctx->get());
  EXPECT_EQ((*ctx)->sampleRate(), 48000);
  EXPECT_FALSE(AudioContext::create(48000).has_value());

  Player p = (*ctx)->newPlayerFromBytes(constant(48000, 1, 1));
  // Volume is clamped, so -3 reads back as 0.
  p.setVolume(-3);
  EXPECT_EQ(p.volume(), 0);
  p.play();
  // Destroying the context clears current() and stops the player, which stays usable: play does
  // nothing, close succeeds twice, and rewind then fails.
  ctx->reset();
  EXPECT_EQ(AudioContext::current(), nullptr);
  EXPECT_FALSE(p.isPlaying());
  p.play();  // harmless without a context
  EXPECT_FALSE(p.isPlaying());
  EXPECT_TRUE(p.close().has_value());
  EXPECT_TRUE(p.close().has_value()) << "closing twice is safe";
  EXPECT_FALSE(p.rewind().has_value());
}

TEST(Audio, FinishedPlayerRewindsAndPlaysAgain) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto ctx = AudioContext::create(48000);
  ASSERT_TRUE(ctx.has_value()) << ctx.error().text();
  // 480 frames at 48 kHz are 10 ms, short enough to finish within the deadline.
  Player p = (*ctx)->newPlayerFromBytes(constant(480, 5, 5));  // 10 ms
  auto waitEnd = [&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (p.isPlaying() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  p.play();
  waitEnd();
  EXPECT_FALSE(p.isPlaying()) << "the player stops at the end of its data";
  p.play();
  waitEnd();
  // A player at the end of its data stops again at once; only rewind makes play produce sound.
  EXPECT_FALSE(p.isPlaying()) << "playing at the end plays nothing";
  ASSERT_TRUE(p.rewind().has_value());
  p.play();
  EXPECT_TRUE(p.isPlaying());
  p.pause();
  EXPECT_FALSE(p.isPlaying());
  EXPECT_TRUE(p.close().has_value());
}

// With the device stopped, the caller's blocks are the whole mix: each starts where the
// last ended, sample for sample, and a player's changes take effect from the next block.
TEST(Audio, MixesHereOnTheCallersClock) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto ctx = AudioContext::create(48000);
  ASSERT_TRUE(ctx.has_value()) << ctx.error().text();
  (*ctx)->mixHere({});  // the device mixes nothing from here on
  Player a = (*ctx)->newPlayerFromBytes(constant(1500, 1000, -1000));
  Player b = (*ctx)->newPlayer(std::make_unique<InfiniteLoop>(constant(1, 3000, 500)));
  b.setVolume(0.5);
  a.play();
  b.play();
  std::vector<std::uint8_t> block(1024 * bytesPerFrame);
  (*ctx)->mixHere(block);
  // b's one-frame loop at half volume adds (1500, 250) to a's (1000, -1000) in all 1024 frames.
  EXPECT_EQ(frames(block), std::vector<Frame>(1024, Frame{2500, -750}));
  b.pause();
  (*ctx)->mixHere(block);
  // a had 1500 frames and the first block used 1024, leaving 476; with b paused the rest of the
  // block is silence.
  std::vector<Frame> want(476, Frame{1000, -1000});  // the rest of a's 1500 frames
  want.resize(1024, Frame{0, 0});
  EXPECT_EQ(frames(block), want);
  EXPECT_FALSE(a.isPlaying()) << "a ended within the block";
}

// A canonical PCM WAV file.
std::vector<std::uint8_t> wav(int rate, int channels, int bits, const std::vector<std::uint8_t>& data) {
  // Writes the 44-byte header (RIFF size, WAVE, a 16-byte fmt chunk with format 1, then the data
  // chunk), all fields little-endian, followed by the samples.
  std::vector<std::uint8_t> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow, plus
  // the samples.
  u32(static_cast<std::uint32_t>(36 + data.size()));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  // Byte rate and then block align, both derived from channels and bits; for 48000 Hz, 2 channels,
  // 16 bits that is 192000 and 4.
  u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
  u16(static_cast<std::uint16_t>(channels * bits / 8));
  u16(static_cast<std::uint16_t>(bits));
  tag("data");
  u32(static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST(Audio, DecodesWAVToContextRate) {
  // 16-bit stereo at the target rate passes through unchanged.
  std::vector<std::uint8_t> pcm;
  // Distinct, varying frames so any change to the samples shows up in the comparison.
  for (int i = 0; i < 480; i++) putFrame(pcm, i * 50 - 12000, -i);
  auto same = decodeWAV(wav(48000, 2, 16, pcm), 48000);
  ASSERT_TRUE(same.has_value()) << same.error().text();
  EXPECT_EQ(*same, pcm);

  // 8-bit mono at half the rate: twice the frames, both channels, 8-bit scaled to 16.
  std::vector<std::uint8_t> mono(2400, 192);  // +64 of 128
  auto up = decodeWAV(wav(24000, 1, 8, mono), 48000);
  ASSERT_TRUE(up.has_value()) << up.error().text();
  auto f = frames(*up);
  // 2400 mono frames at 24 kHz become about 4800 at 48 kHz; the tolerance leaves the resampler
  // room at the ends.
  EXPECT_NEAR(static_cast<double>(f.size()), 4800, 8);
  ASSERT_GT(f.size(), 1000u);
  // The middle frame is away from the resampler's edges, and mono is copied to both channels, so
  // left equals right.
  EXPECT_NEAR(f[f.size() / 2].first, 16384, 64);
  EXPECT_EQ(f[f.size() / 2].first, f[f.size() / 2].second);

  for (auto bad : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3}}) {
    auto r = decodeWAV(bad, 48000);
    ASSERT_FALSE(r.has_value());
    // Each failure is reported with the "wav: " prefix.
    EXPECT_TRUE(r.error().text().starts_with("wav: ")) << r.error().text();
  }
  EXPECT_FALSE(decodeWAV(wav(48000, 2, 16, pcm), 0).has_value());
}

// The sizes a file declares are checked against its length before anything is allocated: a
// 108-byte file claiming 4 GB of samples is refused, not decoded.
TEST(Audio, WAVSizesMustFitTheFile) {
  // 64 sample bytes plus the 44-byte header make the 108-byte file each case starts from.
  const std::vector<std::uint8_t> pcm(64, 0x10);
  auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  struct Case {
    std::string name;
    std::function<void(std::vector<std::uint8_t>&)> edit;
    std::string want;  // empty: decodes
  } cases[] = {
      {"as written", [](auto&) {}, ""},
      {"a padded odd chunk before the samples",
       [](auto& b) {
         // A LIST chunk of 3 bytes plus one pad byte is 12 bytes in all; it goes in before the
         // data chunk header at 36, and the RIFF size at 4 grows by the same 12.
         const std::vector<std::uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
         b.insert(b.begin() + 36, list.begin(), list.end());
         b[4] += 12;
       },
       ""},
      {"data of 4 GB", [&](auto& b) { put32(b, 40, 0xFFFFFF00u); },
       "wav: chunk \"data\" declares 4294967040 bytes; the file holds 64 more"},
      {"data one byte long", [&](auto& b) { put32(b, 40, 65); },
       "wav: chunk \"data\" declares 65 bytes; the file holds 64 more"},
      {"format of 4 GB", [&](auto& b) { put32(b, 16, 0xFFFFFFF0u); },
       "wav: chunk \"fmt \" declares 4294967280 bytes; the file holds 88 more"},
      {"RIFF form past the end", [&](auto& b) { put32(b, 4, 0x7FFFFFFFu); },
       "wav: the RIFF form declares 2147483647 bytes; the file holds 100"},
      {"not WAVE", [](auto& b) { b[8] = 'X'; }, "wav: not a RIFF WAVE file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so one case's edit never leaks into the next.
    auto file = wav(48000, 2, 16, pcm);
    ASSERT_EQ(file.size(), 108u);
    c.edit(file);
    auto r = decodeWAV(file, 48000);
    if (c.want.empty()) {
      ASSERT_TRUE(r) << r.error().text();
      EXPECT_EQ(*r, pcm);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), c.want);
    }
  }
}

}  // namespace
}  // namespace engine

// The sounds of the sample release, synthesised: every variant of the game's twelve banks
// and the wind loop as short 16-bit mono WAVs at 48 kHz, a tone of the older sample bank,
// and "audio/banks.json" naming them all. Each sound is a few lines of oscillators, noise
// and envelopes; the variants of a bank differ in pitch and seed so that a listener hears
// them apart. Footsteps start sharply and sit far above the wind, so that a recording of a
// walk shows every step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "game/assets/sound_banks.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack;

constexpr int soundRate = 48000;
constexpr double tau = 2 * std::numbers::pi;

// Samples in -1..1 at 48 kHz.
using wave = std::vector<double>;

wave silence(double seconds) { return wave(static_cast<std::size_t>(seconds * soundRate), 0.0); }
double at(std::size_t k) { return static_cast<double>(k) / soundRate; }

// A 16-bit mono PCM WAV file of the samples, clipped to full scale.
Bytes wavFile(const wave& w, std::uint32_t rate = soundRate) {
  const auto samples = static_cast<std::uint32_t>(w.size());
  Bytes out;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  auto text = [&](std::string_view tag) {
    for (char c : tag) out.push_back(static_cast<std::uint8_t>(c));
  };
  text("RIFF");
  put(36 + samples * 2, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(1, 2);         // PCM
  put(1, 2);         // mono
  put(rate, 4);      // sample rate
  put(rate * 2, 4);  // byte rate
  put(2, 2);         // block align
  put(16, 2);        // bits per sample
  text("data");
  put(samples * 2, 4);
  for (double v : w) {
    const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767);
    put(static_cast<std::uint32_t>(static_cast<std::int16_t>(s)) & 0xffff, 2);
  }
  return out;
}

// Deterministic white noise in -1..1 (xorshift).
class noise {
 public:
  explicit noise(std::uint32_t seed) : s_(seed * 2654435761u + 1) {}
  double operator()() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<double>(s_) / 2147483647.5 - 1;
  }

 private:
  std::uint32_t s_;
};

// A one-pole low-pass filter with its cut-off in Hz.
class lowPass {
 public:
  explicit lowPass(double hz) : a_(1 - std::exp(-tau * hz / soundRate)) {}
  double operator()(double x) { return y_ += a_ * (x - y_); }

 private:
  double a_;
  double y_ = 0;
};

// A sharp attack and an exponential decay with the time constant in seconds.
double strike(double t, double attack, double decay) {
  return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// Scales the wave so that its largest magnitude is `peak`.
wave normalised(wave w, double peak) {
  double most = 0;
  for (double v : w) most = std::max(most, std::abs(v));
  if (most > 0) {
    for (double& v : w) v *= peak / most;
  }
  return w;
}

// A footstep: a filtered noise burst with a low thump; `bright` is the noise's cut-off,
// `ring` a stone's click partial (0 for none).
wave footstep(std::uint32_t seed, double bright, double thump, double ring, double length) {
  wave w = silence(length);
  noise n(seed);
  lowPass lp(bright);
  for (std::size_t k = 0; k < w.size(); ++k) {
    const double t = at(k);
    double v = lp(n()) * strike(t, 0.002, 0.018) + 0.6 * std::sin(tau * thump * t) * strike(t, 0.003, 0.025);
    if (ring > 0) v += 0.35 * std::sin(tau * ring * t) * strike(t, 0.0005, 0.01);
    w[k] = v;
  }
  return normalised(std::move(w), 0.9);
}

// A noise sweep: a spear's swish.
wave swish(std::uint32_t seed, double length) {
  wave w = silence(length);
  noise n(seed);
  for (std::size_t k = 0; k < w.size(); ++k) {
    const double p = at(k) / length;
    w[k] = n() * std::sin(std::numbers::pi * p) * std::sin(std::numbers::pi * p);
  }
  // Band-limit the swing: a low-pass whose cut-off rises and falls with the swing.
  double y = 0;
  for (std::size_t k = 0; k < w.size(); ++k) {
    const double p = at(k) / length;
    const double hz = 800 + 3000 * std::sin(std::numbers::pi * p);
    y += (1 - std::exp(-tau * hz / soundRate)) * (w[k] - y);
    w[k] = y;
  }
  return normalised(std::move(w), 0.8);
}

// A gliding tone with harmonics: cries and squeals. `from` and `to` in Hz, `buzz` the share
// of the upper harmonics, `shake` a vibrato depth.
wave cry(std::uint32_t seed, double from, double to, double buzz, double shake, double length) {
  wave w = silence(length);
  noise n(seed);
  double phase = 0;
  for (std::size_t k = 0; k < w.size(); ++k) {
    const double t = at(k), p = t / length;
    const double hz = (from + (to - from) * p) * (1 + shake * std::sin(tau * 7 * t));
    phase += tau * hz / soundRate;
    const double body = std::sin(phase) + buzz * (0.5 * std::sin(2 * phase) + 0.33 * std::sin(3 * phase));
    const double env = std::min(t / 0.015, 1.0) * std::pow(1 - p, 1.5);
    w[k] = (body + 0.15 * n()) * env;
  }
  return normalised(std::move(w), 0.8);
}

// Bell-like partials struck at the given times: coins and the level-up chime.
wave chime(const std::vector<std::pair<double, double>>& strikes, double length) {
  wave w = silence(length);
  for (auto [when, hz] : strikes) {
    for (std::size_t k = static_cast<std::size_t>(when * soundRate); k < w.size(); ++k) {
      const double t = at(k) - when;
      w[k] += (std::sin(tau * hz * t) + 0.4 * std::sin(tau * hz * 2.76 * t)) * strike(t, 0.002, 0.12);
    }
  }
  return normalised(std::move(w), 0.8);
}

// A heavy body landing: a low thump and a rustle.
wave fall(std::uint32_t seed, double length) {
  wave w = silence(length);
  noise n(seed);
  lowPass lp(600);
  for (std::size_t k = 0; k < w.size(); ++k) {
    const double t = at(k);
    const double hz = 70 - 30 * std::min(t / length, 1.0);
    w[k] = std::sin(tau * hz * t) * strike(t, 0.004, 0.08) + 0.5 * lp(n()) * strike(t, 0.01, 0.06);
  }
  return normalised(std::move(w), 0.9);
}

// The wind: low-passed noise with a slow, gentle swell, its ends crossfaded so that it
// loops without a seam.
wave windLoop(double length) {
  const std::size_t n = static_cast<std::size_t>(length * soundRate);
  const std::size_t fade = soundRate / 4;
  wave raw(n + fade);
  noise src(7);
  lowPass a(350), b(350);
  for (double& v : raw) v = b(a(src()));
  wave w(n);
  for (std::size_t k = 0; k < n; ++k) {
    double v = raw[k];
    if (k < fade) {  // the start blends with what follows the end
      const double m = static_cast<double>(k) / fade;
      v = raw[k] * m + raw[n + k] * (1 - m);
    }
    w[k] = v * (1 + 0.12 * std::sin(tau * at(k) / length));
  }
  return normalised(std::move(w), 0.7);
}

// The sounds of one bank, by variant.
wave bankSound(std::string_view bank, int v) {
  std::uint32_t seed = 2166136261u;  // FNV-1a of the bank's name, then the variant
  for (char c : bank) seed = (seed ^ static_cast<std::uint8_t>(c)) * 16777619u;
  seed += static_cast<std::uint32_t>(v);
  const double d = v;
  if (bank == "grass") return footstep(seed, 2500 + 400 * d, 90 + 10 * d, 0, 0.08);
  if (bank == "dirt") return footstep(seed, 900 + 150 * d, 70 + 8 * d, 0, 0.08);
  if (bank == "stone") return footstep(seed, 4000 + 500 * d, 110 + 10 * d, 2300 + 250 * d, 0.08);
  if (bank == "spear-swish") return swish(seed, 0.18);
  if (bank == "spear-hit") return footstep(seed, 1500 + 300 * d, 140 + 20 * d, 600, 0.12);
  if (bank == "rabbit-death") return cry(seed, 1400 + 150 * d, 700, 0.3, 0.04, 0.2);
  if (bank == "level-up") return chime({{0, 523.25}, {0.09, 659.25}, {0.18, 783.99}, {0.27, 1046.5}}, 0.5);
  if (bank == "coin") return chime({{0, 1900}, {0.07, 2400}}, 0.25);
  if (bank == "boar-warn") return cry(seed, 95 + 8 * d, 120 + 6 * d, 1.4, 0.12, 0.35);
  if (bank == "boar-hurt") return cry(seed, 420 + 40 * d, 260, 1.0, 0.08, 0.25);
  if (bank == "boar-death") return cry(seed, 180 + 15 * d, 60, 1.4, 0.1, 0.45);
  return fall(seed, 0.3);  // "player-fall"
}

// A short fading 440 Hz tone at 22.05 kHz: the older sample bank's one sample.
Bytes toneWAV() {
  constexpr std::uint32_t rate = 22050, samples = rate / 4;
  wave w(samples);
  for (std::uint32_t k = 0; k < samples; ++k) {
    const double t = static_cast<double>(k) / rate;
    w[k] = std::sin(tau * 440 * t) * (1.0 - static_cast<double>(k) / samples) * (12000.0 / 32767);
  }
  return wavFile(w, rate);
}

}  // namespace

void addSounds(SampleRelease& r) {
  std::string banks = R"({"sample":["assets/audio/sample/tone.wav"])";
  r.addSample("base.pak", "assets/audio/sample/tone.wav", toneWAV());
  for (const assets::SoundBank& bank : assets::SoundBanks) {
    banks += ",\"" + std::string(bank.Name) + "\":[";
    for (int v = 0; v < bank.Variants; ++v) {
      const std::string name = "assets/" + assets::SoundSamplePath(bank.Name, v);
      r.addSample("audio.pak", name, wavFile(bankSound(bank.Name, v)), CodecZstd);
      banks += (v > 0 ? ",\"" : "\"") + name + "\"";
    }
    banks += "]";
  }
  r.addSample("audio.pak", "assets/" + std::string(assets::WindSamplePath), wavFile(windLoop(1.5)), CodecZstd);
  r.addJSON("base.pak", "assets/audio/banks.json", banks + "}");
}

}  // namespace releasetool

/*
 * Implements in-memory PCM streams, a mixer that SDL's audio thread calls to sum the playing
 * voices, players that steer one voice each, the single context that owns the device, and WAV
 * decoding through SDL. A Player and the Mixer share a Voice by shared_ptr. Voice state and the
 * active list are touched only under Mixer::mu, from either the game thread or the callback, which
 * is why streams must not block. Players also hold the Mixer, so a player that outlives the
 * context still locks a live mutex.
 */
#include "engine/audio.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "internal/base/text.h"

namespace engine {

// ---- streams ----------------------------------------------------------------------------

namespace {

// Rounds a byte count down to whole 4-byte frames, e.g. 10 becomes 8, so no stream hands out half
// a frame.
std::size_t wholeFrames(std::size_t n) { return n - n % bytesPerFrame; }

// Null data counts as empty, and a trailing partial frame is never read.
std::size_t dataSize(const PCMData& d) { return d ? wholeFrames(d->size()) : 0; }

}  // namespace

BytesStream::BytesStream(PCMData data) : data_(std::move(data)) {}

std::size_t BytesStream::read(std::span<std::uint8_t> out) {
  std::size_t size = dataSize(data_);
  // pos_ never passes size, so size - pos_ cannot wrap. Once the data is used up, n is 0, which
  // the mixer takes as the end.
  std::size_t n = std::min(wholeFrames(out.size()), size - pos_);
  if (n > 0) std::memcpy(out.data(), data_->data() + pos_, n);
  pos_ += n;
  return n;
}

base::Status BytesStream::rewind() {
  pos_ = 0;
  return base::ok();
}

InfiniteLoop::InfiniteLoop(PCMData data) : data_(std::move(data)), length_(dataSize(data_)) {}

InfiniteLoop::InfiniteLoop(PCMData data, std::size_t length)
    : data_(std::move(data)), length_(std::min(wholeFrames(length), dataSize(data_))) {}

std::size_t InfiniteLoop::read(std::span<std::uint8_t> out) {
  // Without this check, an empty loop would copy 0 bytes per pass and the while below would never
  // finish.
  if (length_ == 0) return 0;
  std::size_t want = wholeFrames(out.size());
  std::size_t done = 0;
  // Wraps as often as needed within one call. Example: length 8, pos 4 and 12 bytes wanted copies
  // 4 bytes to the end, resets pos to 0, then copies 8 more and resets pos to 0 again.
  while (done < want) {
    std::size_t n = std::min(want - done, length_ - pos_);
    std::memcpy(out.data() + done, data_->data() + pos_, n);
    done += n;
    pos_ += n;
    if (pos_ == length_) pos_ = 0;
  }
  return done;
}

base::Status InfiniteLoop::rewind() {
  pos_ = 0;
  return base::ok();
}

// ---- mixer ------------------------------------------------------------------------------

namespace detail {

// One player's state, shared between its handle and the mixer.
struct Voice {
  std::unique_ptr<AudioStream> stream;
  // Linear gain applied to each sample in mix; setVolume keeps it at 0 or above.
  double volume = 1;
  bool playing = false;
  bool active = false;  // listed in Mixer::active
  // Set by close; play and rewind refuse a closed voice.
  bool closed = false;
};

// The voices being mixed and the scratch buffers of the audio thread.
struct Mixer {
  std::mutex mu;
  bool open = true;
  // Holds shared_ptrs so each listed voice stays alive while the callback reads it.
  std::vector<std::shared_ptr<Voice>> active;
  // acc holds one float per channel sample (two per frame), so sums can exceed 16 bits before
  // clipping. scratch receives one voice's bytes at a time. Both buffers are reused across
  // callbacks.
  std::vector<float> acc;
  std::vector<std::uint8_t> scratch;

  // The caller holds mu. The active flag skips the list search for a voice that is not listed.
  void deactivate(Voice& v) {
    v.playing = false;
    if (!v.active) return;
    v.active = false;
    std::erase_if(active, [&](const std::shared_ptr<Voice>& p) { return p.get() == &v; });
  }

  // Fills `out` (len bytes of stereo 16-bit little-endian frames) with the sum of every
  // playing voice scaled by its volume, clipped to 16 bits.
  void mix(std::uint8_t* out, std::size_t len) {
    // A trailing partial frame in len is not mixed; it is zeroed at the end.
    std::size_t frames = len / bytesPerFrame;
    std::lock_guard lock(mu);
    acc.assign(frames * 2, 0.0f);
    scratch.resize(frames * bytesPerFrame);
    for (std::size_t i = 0; i < active.size();) {
      Voice& v = *active[i];
      std::size_t got = 0;
      // Keeps reading until scratch is full, since a stream may return fewer bytes than asked.
      while (got < scratch.size()) {
        std::size_t n = v.stream->read(std::span(scratch).subspan(got));
        if (n == 0) break;
        got += n;
      }
      float gain = static_cast<float>(v.volume);
      // s counts channel samples, so it indexes acc directly. Each sample is rebuilt from two
      // little-endian bytes.
      for (std::size_t s = 0; s < got / 2; s++) {
        auto sample = static_cast<std::int16_t>(scratch[2 * s] | (scratch[2 * s + 1] << 8));
        acc[s] += static_cast<float>(sample) * gain;
      }
      // Erasing shifts the next voice into index i, so i is not advanced.
      if (got < scratch.size()) {
        // The stream has ended: the player stops by itself.
        v.playing = false;
        v.active = false;
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      i++;
    }
    for (std::size_t s = 0; s < frames * 2; s++) {
      // Clamping before lround keeps the cast in int16 range. For example, two full-scale voices
      // summing to 65534 come out as 32767.
      float f = std::clamp(acc[s], -32768.0f, 32767.0f);
      auto v = static_cast<std::int16_t>(std::lround(f));
      auto u = static_cast<std::uint16_t>(v);
      out[2 * s] = static_cast<std::uint8_t>(u & 0xff);
      out[2 * s + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    std::memset(out + frames * bytesPerFrame, 0, len - frames * bytesPerFrame);
  }
};

}  // namespace detail

namespace {

void SDLCALL audioCallback(void* userdata, Uint8* stream, int len) {
  auto* mixer = static_cast<detail::Mixer*>(userdata);
  // A negative length from SDL is treated as 0 bytes.
  mixer->mix(stream, len > 0 ? static_cast<std::size_t>(len) : 0);
}

// Guards currentContext, the single live context that create checks and the destructor clears.
std::mutex currentMu;
AudioContext* currentContext = nullptr;

}  // namespace

// ---- players ----------------------------------------------------------------------------

Player::Player(std::shared_ptr<detail::Mixer> mixer, std::shared_ptr<detail::Voice> voice)
    : mixer_(std::move(mixer)), voice_(std::move(voice)) {}

Player::Player(Player&& o) noexcept = default;

Player& Player::operator=(Player&& o) noexcept {
  if (this != &o) {
    (void)close();
    mixer_ = std::move(o.mixer_);
    voice_ = std::move(o.voice_);
  }
  return *this;
}

Player::~Player() { (void)close(); }

void Player::play() {
  if (!voice_) return;
  std::lock_guard lock(mixer_->mu);
  // After the context is destroyed the mixer is closed, so leftover players stay silent.
  if (voice_->closed || !mixer_->open) return;
  voice_->playing = true;
  // The active flag keeps a voice from being listed twice when play is called while it already
  // plays.
  if (!voice_->active) {
    voice_->active = true;
    mixer_->active.push_back(voice_);
  }
}

void Player::pause() {
  if (!voice_) return;
  std::lock_guard lock(mixer_->mu);
  mixer_->deactivate(*voice_);
}

bool Player::isPlaying() const {
  if (!voice_) return false;
  std::lock_guard lock(mixer_->mu);
  return voice_->playing;
}

base::Status Player::rewind() {
  if (!voice_) return base::fail(base::Error("audio: the player is closed"));
  std::lock_guard lock(mixer_->mu);
  // Holding the mixer lock keeps the rewind from racing with a read on the audio thread.
  if (voice_->closed) return base::fail(base::Error("audio: the player is closed"));
  return voice_->stream->rewind();
}

void Player::setVolume(double volume) {
  if (!voice_) return;
  // !(volume > 0) is true for negatives, zero and NaN, so all of them store 0.
  if (!(volume > 0)) volume = 0;  // also NaN
  std::lock_guard lock(mixer_->mu);
  voice_->volume = volume;
}

double Player::volume() const {
  if (!voice_) return 0;
  std::lock_guard lock(mixer_->mu);
  return voice_->volume;
}

base::Status Player::close() {
  if (!voice_) return base::ok();
  {
    std::lock_guard lock(mixer_->mu);
    mixer_->deactivate(*voice_);
    voice_->closed = true;
    // The stream is destroyed under the lock after the voice is unlisted, so the callback cannot
    // be reading it.
    voice_->stream.reset();
  }
  // With both references dropped, every later call returns early on a null voice_.
  voice_.reset();
  mixer_.reset();
  return base::ok();
}

// ---- context ----------------------------------------------------------------------------

base::Result<std::unique_ptr<AudioContext>> AudioContext::create(int sampleRate) {
  if (sampleRate <= 0) return base::failf("audio: sample rate {} is not positive", sampleRate);
  // The lock stays held through opening the device, so two concurrent creates cannot both pass the
  // existence check.
  std::lock_guard lock(currentMu);
  if (currentContext) return base::fail(base::Error("audio: an audio context already exists"));
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return base::failf("audio: {}", SDL_GetError());
  auto mixer = std::make_shared<detail::Mixer>();
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = audioCallback;
  // The raw Mixer pointer stays valid because the context keeps its shared_ptr until after the
  // device is closed.
  want.userdata = mixer.get();
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    base::Error e = base::errorf("audio: open device: {}", SDL_GetError());
    // Balances SDL_InitSubSystem so a failed create leaves the subsystem count as it was.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return base::fail(e);
  }
  std::unique_ptr<AudioContext> ctx(new AudioContext(sampleRate, device, std::move(mixer)));
  currentContext = ctx.get();
  // SDL opens devices paused, so the callback starts only here, after the context is registered.
  SDL_PauseAudioDevice(device, 0);
  return ctx;
}

AudioContext* AudioContext::current() {
  std::lock_guard lock(currentMu);
  return currentContext;
}

AudioContext::AudioContext(int sampleRate, std::uint32_t device, std::shared_ptr<detail::Mixer> mixer)
    : sampleRate_(sampleRate), device_(device), mixer_(std::move(mixer)) {}

AudioContext::~AudioContext() {
  SDL_CloseAudioDevice(device_);  // waits for a running callback
  {
    // Players may still hold the mixer. Marking it closed makes their later play calls do nothing,
    // and clearing the list releases the voices it held.
    std::lock_guard lock(mixer_->mu);
    mixer_->open = false;
    for (auto& v : mixer_->active) {
      v->playing = false;
      v->active = false;
    }
    mixer_->active.clear();
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  std::lock_guard lock(currentMu);
  if (currentContext == this) currentContext = nullptr;
}

void AudioContext::mixHere(std::span<std::uint8_t> out) {
  SDL_PauseAudioDevice(device_, 1);  // waits for a running callback; a paused device calls none
  if (!out.empty()) mixer_->mix(out.data(), out.size());
}

Player AudioContext::newPlayerFromBytes(std::span<const std::uint8_t> pcm) {
  return newPlayerFromBytes(std::make_shared<const std::vector<std::uint8_t>>(pcm.begin(), pcm.end()));
}

Player AudioContext::newPlayerFromBytes(PCMData pcm) {
  return newPlayer(std::make_unique<BytesStream>(std::move(pcm)));
}

Player AudioContext::newPlayer(std::unique_ptr<AudioStream> stream) {
  auto voice = std::make_shared<detail::Voice>();
  voice->stream = std::move(stream);
  // A null stream becomes an empty one, so the mixer never dereferences null; such a player ends
  // on its first mixed block.
  if (!voice->stream) voice->stream = std::make_unique<BytesStream>(nullptr);
  return Player(mixer_, std::move(voice));
}

// ---- WAV --------------------------------------------------------------------------------

namespace {

// Reads a little-endian 32-bit value; the caller must keep at + 4 within b.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Checks every size the file declares (the RIFF form's and each chunk's) against the bytes
// the file holds, before the decoder allocates what they claim.
base::Status checkWAVSizes(std::span<const std::uint8_t> data) {
  // The first 12 bytes are the RIFF id, the form size and the WAVE id.
  if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 || std::memcmp(data.data() + 8, "WAVE", 4) != 0) {
    return base::fail(base::Error("wav: not a RIFF WAVE file"));
  }
  // The form size counts the bytes after its own 8-byte header.
  if (le32(data, 4) > data.size() - 8) {
    return base::failf("wav: the RIFF form declares {} bytes; the file holds {}", le32(data, 4), data.size() - 8);
  }
  // at never exceeds the size here, so the subtraction cannot wrap. Each pass reads an 8-byte
  // chunk header (id, then size). Example: a 5-byte chunk at 12 is padded to 6, so the next header
  // starts at 26.
  for (std::size_t at = 12; data.size() - at >= 8;) {
    const std::uint32_t size = le32(data, at + 4);
    const std::size_t left = data.size() - at - 8;
    if (size > left) {
      const std::string id(reinterpret_cast<const char*>(data.data() + at), 4);
      return base::failf("wav: chunk {} declares {} bytes; the file holds {} more", base::quote(id), size, left);
    }
    at += 8 + std::size_t{size} + (size & 1);  // chunks are padded to an even length
    // A missing pad byte at the very end leaves at past the data; stopping here keeps the loop
    // condition from wrapping.
    if (at > data.size()) break;
  }
  return {};
}

}  // namespace

base::Result<std::vector<std::uint8_t>> decodeWAV(std::span<const std::uint8_t> data, int sampleRate) {
  if (sampleRate <= 0) return base::failf("wav: sample rate {} is not positive", sampleRate);
  // SDL_RWFromConstMem takes its length as an int.
  if (data.size() > static_cast<std::size_t>(INT_MAX)) return base::fail(base::Error("wav: file too large"));
  if (auto s = checkWAVSizes(data); !s) return base::fail(s.error());
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) return base::failf("wav: {}", SDL_GetError());
  SDL_AudioSpec wav{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  // The 1 makes SDL close rw whether loading succeeds or fails.
  if (!SDL_LoadWAV_RW(rw, 1, &wav, &buf, &len)) return base::failf("wav: {}", SDL_GetError());
  std::unique_ptr<Uint8, void (*)(Uint8*)> samples(buf, SDL_FreeWAV);
  SDL_AudioCVT cvt;
  // Returns 1 when a conversion is needed, 0 when the data is already in the target format, and a
  // negative value on error.
  int build = SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16LSB, 2, sampleRate);
  if (build < 0) return base::failf("wav: convert: {}", SDL_GetError());
  std::size_t inLen = len;
  std::size_t work = 0;
  // The work size must not overflow and must fit cvt.len, which is an int.
  if (__builtin_mul_overflow(inLen, static_cast<std::size_t>(cvt.len_mult), &work) ||
      work > static_cast<std::size_t>(INT_MAX)) {
    return base::fail(base::Error("wav: file too large"));
  }
  // The conversion runs in place in a buffer len_mult times the input.
  std::vector<std::uint8_t> out(std::max(work, inLen));
  std::memcpy(out.data(), buf, inLen);
  if (build == 1) {
    cvt.buf = out.data();
    cvt.len = static_cast<int>(inLen);
    if (SDL_ConvertAudio(&cvt) != 0) return base::failf("wav: convert: {}", SDL_GetError());
    // len_cvt is the converted length within the larger buffer.
    out.resize(static_cast<std::size_t>(std::max(cvt.len_cvt, 0)));
  } else {
    out.resize(inLen);
  }
  // Trims any partial frame so the result holds whole frames only.
  out.resize(out.size() - out.size() % bytesPerFrame);
  return out;
}

}  // namespace engine

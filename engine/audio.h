#pragma once
// Sound for the 2D game library: one audio context on SDL2's audio device, mixed by our own
// mixer, with players of in-memory PCM data and endless loops, and WAV decoding.
//
// What it offers: a context at a sample rate (48 kHz for the game), players that play,
// pause, rewind, report whether they play, scale their volume and close; a looping stream
// over PCM bytes; and decoding of WAV files into the context's PCM format. What it does
// not: no positional sound, no effects, no streaming from files (sounds are decoded once
// and held in memory).
//
// PCM format: every byte buffer here is signed 16-bit little-endian stereo (4 bytes per
// frame) at the context's sample rate.
//
// Lifecycle: `AudioContext::create` opens the device once per process; `decodeWAV` turns
// sample files into PCM; `newPlayerFromBytes` or `newPlayer` (with an `InfiniteLoop`)
// make players; players are closed by their owners; destroying the context stops the
// device (players left over become silent and harmless). The mixer runs on SDL's audio
// thread; every method here may be called from the game-loop thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "internal/base/error.h"

namespace engine {

// Bytes per PCM frame: two channels of 16 bits.
inline constexpr int bytesPerFrame = 4;

// Shared, immutable PCM data that several players can read at once.
using PCMData = std::shared_ptr<const std::vector<std::uint8_t>>;

// A source of PCM frames for one player. Implementations must be in-memory and never
// block: the mixer reads them on the audio thread while holding its lock.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Copies up to out.size() bytes (a whole number of frames) and returns how many were
  // copied; 0 means the stream has ended.
  virtual std::size_t read(std::span<std::uint8_t> out) = 0;
  // Moves back to the first frame.
  virtual base::Status rewind() = 0;
};

// A stream over PCM bytes that ends after the last frame.
class BytesStream : public AudioStream {
 public:
  explicit BytesStream(PCMData data);
  std::size_t read(std::span<std::uint8_t> out) override;
  base::Status rewind() override;

 private:
  PCMData data_;
  std::size_t pos_ = 0;
};

// An endless stream repeating the first `length` bytes of PCM data (the whole data by
// default); an empty loop ends at once instead of spinning.
class InfiniteLoop : public AudioStream {
 public:
  explicit InfiniteLoop(PCMData data);
  InfiniteLoop(PCMData data, std::size_t length);
  std::size_t read(std::span<std::uint8_t> out) override;
  base::Status rewind() override;

 private:
  PCMData data_;
  std::size_t length_ = 0;
  std::size_t pos_ = 0;
};

namespace detail {
struct Mixer;  // the voices being mixed on the audio thread (the engine's own)
struct Voice;  // one player's state shared with the mixer (the engine's own)
}  // namespace detail

// One playing instance of a stream (the audio library's player). Move-only; the owner
// closes it. Every operation on a closed player does nothing (`rewind` reports an error).
class Player {
 public:
  Player() = default;
  Player(Player&&) noexcept;
  Player& operator=(Player&&) noexcept;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  ~Player();

  // Starts or resumes playing from the current position.
  void play();
  // Stops playing and keeps the position.
  void pause();
  // True while the player is playing (false once its stream has ended).
  bool isPlaying() const;
  // Moves back to the start of the stream; playing continues if it was playing.
  base::Status rewind();
  // The linear volume factor (1 by default); negative values count as 0.
  void setVolume(double volume);
  double volume() const;
  // Stops the player and releases its stream; safe to call twice.
  base::Status close();

 private:
  friend class AudioContext;
  Player(std::shared_ptr<detail::Mixer> mixer, std::shared_ptr<detail::Voice> voice);
  std::shared_ptr<detail::Mixer> mixer_;
  std::shared_ptr<detail::Voice> voice_;
};

// The process-wide audio context: SDL's default output device at one sample rate, fed by
// our mixer. At most one exists at a time.
class AudioContext {
 public:
  // Opens the audio device at the sample rate (frames per second). Fails when a context
  // already exists, the rate is not positive or the device cannot be opened.
  static base::Result<std::unique_ptr<AudioContext>> create(int sampleRate);
  // The live context, or null when none exists.
  static AudioContext* current();

  AudioContext(const AudioContext&) = delete;
  AudioContext& operator=(const AudioContext&) = delete;
  // Stops and closes the device.
  ~AudioContext();

  int sampleRate() const { return sampleRate_; }

  // Stops the device for good and mixes the next out.size() bytes (whole frames) into `out`
  // on the calling thread instead, as the device would have: for tests that read the mix
  // on its own sample clock, each block mixed right after the game step it follows. An
  // empty `out` only stops the device.
  void mixHere(std::span<std::uint8_t> out);

  // A player of a copy of the PCM bytes / of shared PCM data / of a stream. The player
  // starts paused at volume 1.
  Player newPlayerFromBytes(std::span<const std::uint8_t> pcm);
  Player newPlayerFromBytes(PCMData pcm);
  Player newPlayer(std::unique_ptr<AudioStream> stream);

 private:
  AudioContext(int sampleRate, std::uint32_t device, std::shared_ptr<detail::Mixer> mixer);
  int sampleRate_;
  std::uint32_t device_;
  std::shared_ptr<detail::Mixer> mixer_;
};

// Decodes a WAV file (PCM of 8, 16 or 32 bits, float, and the other encodings SDL reads,
// one or two channels, any rate) into PCM at the sample rate.
base::Result<std::vector<std::uint8_t>> decodeWAV(std::span<const std::uint8_t> data, int sampleRate);

}  // namespace engine

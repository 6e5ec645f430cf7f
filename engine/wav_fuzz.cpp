// Fuzzes WAV decoding: the input is a WAV file, decoded to the audio context's format as
// the game's sounds are. Files below 8 kHz are passed over: a few bytes at 1 Hz decode to
// hundreds of megabytes of real audio, which only slows the run.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const void* fmt = ::memmem(data, size, "fmt ", 4);
  if (fmt != nullptr) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(fmt) - data) + 12;
    if (at + 4 <= size) {
      const std::uint32_t rate = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                                 std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
      if (rate < 8000) return 0;
    }
  }
  auto pcm = engine::decodeWAV(std::span<const std::uint8_t>(data, size), 48000);
  // Whole frames of 16-bit stereo, never more than the file can hold: at most 4 bytes of
  // output per input byte (8-bit mono to 16-bit stereo), times 6 from 8 kHz up.
  if (pcm && (pcm->size() % 4 != 0 || pcm->size() > 24 * size + 4096)) std::abort();
  return 0;
}

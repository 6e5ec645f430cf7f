// Writes the seed corpus of the WAV fuzzer into the folder named by the first argument:
// short files in the encodings the decoder takes (PCM of 8, 16, 24 and 32 bits, float,
// mu-law), mono and stereo, one with a chunk before the samples.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> wav(std::uint16_t format, int rate, int channels, int bits, std::size_t frames,
                              bool list) {
  // Bytes per frame are channels times bits over 8, so the sample block of 24-bit mono at 64
  // frames is 64 * 3 = 192 bytes. The bytes run k * 29 + 3, truncated to 8 bits, so every seed
  // holds the same deterministic pattern.
  std::vector<std::uint8_t> samples(frames * static_cast<std::size_t>(channels * bits / 8));
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<std::uint8_t>(k * 29 + 3);
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  auto tag = [&](std::string_view t) {
    for (char c : t) out.push_back(static_cast<std::uint8_t>(c));
  };
  tag("RIFF");
  // The RIFF size counts everything after its own 8-byte header: 4 for "WAVE", 24 for the fmt
  // chunk and 8 for the data chunk header give 36. The LIST chunk adds 12 (8 header bytes, 3
  // payload bytes, 1 pad). Example: pcm16-stereo has 256 sample bytes, so the size is 292 and the
  // file is 300 bytes.
  put(static_cast<std::uint32_t>(36 + (list ? 12 : 0) + samples.size()), 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(format, 2);
  put(static_cast<std::uint32_t>(channels), 2);
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
  put(static_cast<std::uint32_t>(channels * bits / 8), 2);
  put(static_cast<std::uint32_t>(bits), 2);
  if (list) {
    tag("LIST");
    // The chunk declares 3 bytes, but RIFF pads odd-sized chunks to an even length, so the zero
    // pushed after "abc" is the pad byte that keeps "data" aligned.
    put(3, 4);
    tag("abc");
    out.push_back(0);
  }
  tag("data");
  put(static_cast<std::uint32_t>(samples.size()), 4);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  struct seed {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } seeds[] = {
      {"pcm8-mono", wav(1, 22050, 1, 8, 64, false)},    {"pcm16-stereo", wav(1, 48000, 2, 16, 64, false)},
      {"pcm24-mono", wav(1, 44100, 1, 24, 64, true)},   {"pcm32-stereo", wav(1, 8000, 2, 32, 32, false)},
      {"float-mono", wav(3, 48000, 1, 32, 64, false)},  {"mulaw-mono", wav(7, 8000, 1, 8, 64, false)},
  };
  bool ok = true;
  for (const seed& s : seeds) {
    std::ofstream f(dir + "/" + s.name + ".wav", std::ios::binary);
    f.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
    // Each seed is still written after an earlier one fails; a failed open or write of any seed
    // only turns the exit status into 1.
    ok &= static_cast<bool>(f);
  }
  return ok ? 0 : 1;
}

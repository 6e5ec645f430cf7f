// Fuzzes pack opening and entry reading.
//
// The first input byte picks how the rest is used:
//   0: the bytes of a pack file, opened as they are;
//   1: the same, with the header's index digest made to match, so that the fuzzer reaches
//      the record checks behind it;
//   2: entry descriptions and payloads, laid out as a well-formed pack with matching stored
//      digests, so that the fuzzer reaches the zstd decoder and the content checks.
// Every entry of a pack that opens is read with Payload and Decode.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "game/assetpack/format.h"
#include "game/assetpack/internal.h"
#include "game/assetpack/packfuzz.h"

namespace {

using namespace assetpack;

void readAll(std::span<const std::uint8_t> file) {
  const int fd = ::memfd_create("pack", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < file.size();) {
    const ssize_t w = ::write(fd, file.data() + done, file.size() - done);
    if (w <= 0) std::abort();
    done += static_cast<std::size_t>(w);
  }
  auto reader = openFile(fd, "fuzz.pak");
  if (!reader) return;
  for (const Entry& e : reader->Entries()) {
    if (reader->Find(e.Name) != &e) std::abort();
    auto payload = reader->Payload(e.Name);
    if (payload && payload->size() != e.StoredSize) std::abort();
    auto content = reader->Decode(e.Name);
    if (content && content->size() != e.RawSize) std::abort();
  }
  (void)reader->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      readAll(rest);
      break;
    case 1: {
      Bytes file(rest.begin(), rest.end());
      fuzzpack::fixIndexDigest(file);
      readAll(file);
      break;
    }
    default:
      if (auto file = fuzzpack::buildPack(rest)) readAll(*file);
      break;
  }
  return 0;
}

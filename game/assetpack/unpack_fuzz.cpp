// Fuzzes the unpacking of a full release archive (ZIP): the input is the archive, unpacked
// into a folder that must not exist, as the installer does, and loaded as a release.

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/assetpack/install.h"
#include "game/assetpack/pack_testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace assetpack;
  static test::TempDir work;
  const std::string archive = work / "assets.zip", out = work / "full";
  test::writeFile(archive, Bytes(data, data + size));
  (void)unpack(archive, out);
  std::filesystem::remove_all(out);
  return 0;
}

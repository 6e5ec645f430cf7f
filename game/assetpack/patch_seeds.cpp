// Writes the seed corpus of the patch fuzzer into the folder named by the first argument:
// the real patch's manifest (read alone and packed) and the real patch pack.

#include <cstdio>
#include <string>

#include "game/assetpack/patchfuzz.h"
#include "game/assetpack/seed_file.h"

using namespace assetpack;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto& s = fuzzpatch::makeSite();
  const Bytes patch = test::readFile(s.patch);
  bool ok = saveSeed(dir, "manifest", 0, s.manifest);
  ok &= saveSeed(dir, "manifest-packed", 1, s.manifest);
  ok &= saveSeed(dir, "patch", 2, std::string_view(reinterpret_cast<const char*>(patch.data()), patch.size()));
  return ok ? 0 : 1;
}

// Writes the seed corpus of the patch fuzzer into the folder named by the first argument:
// the real patch's manifest (read alone and packed) and the real patch pack.

#include <cstdio>
#include <fstream>
#include <string>

#include "game/assetpack/patchfuzz.h"

using namespace assetpack;

namespace {

bool save(const std::string& dir, const std::string& name, char form, std::string_view body) {
  std::ofstream f(dir + "/" + name, std::ios::binary | std::ios::trunc);
  f.put(form);
  f.write(body.data(), static_cast<std::streamsize>(body.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto& s = fuzzpatch::makeSite();
  const Bytes patch = test::readFile(s.patch);
  bool ok = save(dir, "manifest", 0, s.manifest);
  ok &= save(dir, "manifest-packed", 1, s.manifest);
  ok &= save(dir, "patch", 2, std::string_view(reinterpret_cast<const char*>(patch.data()), patch.size()));
  return ok ? 0 : 1;
}

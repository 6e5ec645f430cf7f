// Writes the seed corpus of the archive fuzzer into the folder named by the first argument:
// the full archive of a small release, stored and deflated.

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/assetpack/patchfuzz.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto& s = assetpack::fuzzpatch::makeSite();
  std::error_code ec;
  std::filesystem::copy_file(s.archive, dir + "/stored.zip", std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return 1;
  const std::string deflated = dir + "/deflated.zip";
  std::filesystem::remove(deflated, ec);
  return releasetool::writeArchive(s.target, deflated, true) ? 0 : 1;
}

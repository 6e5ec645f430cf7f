// Writes the seed corpus of the release fuzzer into the folder named by the first argument:
// the catalogue that matches the fixed content pack, the documents that pass every
// cross-check, and download manifests.

#include <cstdio>
#include <string>

#include "game/assetpack/pack_testing.h"
#include "game/assetpack/releasefuzz.h"
#include "game/assetpack/seed_file.h"

using namespace assetpack;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  test::TempDir scratch;
  fuzzrelease::writeRelease(scratch.path(), fuzzrelease::documents());
  // The catalogue as written, read back from catalog.pak.
  auto reader = Open(scratch / "catalog.pak");
  if (!reader) return 1;
  auto text = reader->Decode("release.json");
  if (!text) return 1;
  const std::string release(text->begin(), text->end());

  const std::string hash(64, 'a'), other(64, 'b');
  const std::string full = R"({"name":"assets.zip","size":1000,"sha256":")" + hash + R"("})";
  bool ok = saveSeed(dir, "catalog", 0, release);
  ok &= saveSeed(dir, "catalog-empty", 0, R"({"release":8,"packs":[],"assets":{}})");
  ok &= saveSeed(dir, "metadata", 1, fuzzrelease::joinDocuments(fuzzrelease::documents()));
  ok &= saveSeed(dir, "manifest", 2, R"({"format":1,"release":8,"catalog_sha256":")" + hash + R"(","full":)" + full + "}");
  ok &= saveSeed(dir, "manifest-patches", 2,
             R"({"format":1,"release":8,"catalog_sha256":")" + hash + R"(","full":)" + full +
                 R"(,"patches":[{"name":"patch-7-8.pak","size":10,"sha256":")" + other +
                 R"(","base":7,"target":8,"base_catalog":")" + hash + R"(","target_catalog":")" + other + R"("}]})");
  return ok ? 0 : 1;
}

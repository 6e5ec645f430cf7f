// Fuzzes the release documents read from outside: the catalogue, the metadata cross-checks
// and the download manifest. The first input byte picks the form:
//   0: the catalogue "release.json" of catalog.pak over a fixed content pack, opened as the
//      client opens an installed release (LoadRelease, then VerifyMetadata);
//   1: documents for the metadata cross-checks (see releasefuzz.h), packed with the fixed
//      pictures into a release with a matching catalogue, then opened the same way;
//   2: a download manifest "manifest.json", read and validated.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "game/assetpack/install.h"
#include "game/assetpack/pack_testing.h"
#include "game/assetpack/releasefuzz.h"

namespace {

using namespace assetpack;

// Opens the folder as the client opens an installed release, then decodes everything.
void open(const std::string& folder) {
  auto rel = OpenInstalled(folder, 8);
  if (rel) (void)rel->Verify();
}

// A release whose content pack stays and whose catalogue each input replaces.
void catalog(std::string_view json) {
  static test::TempDir dir;
  static const bool ready = [] {
    fuzzrelease::writeRelease(dir.path(), fuzzrelease::documents());
    return true;
  }();
  (void)ready;
  test::writeCatalog(dir.path(), 8, json);
  open(dir.path());
}

// A release made afresh around the documents of each input.
void metadata(std::string_view in) {
  static test::TempDir dir;
  std::filesystem::remove_all(dir / "release");
  std::filesystem::create_directory(dir / "release");
  try {
    fuzzrelease::writeRelease(dir / "release", fuzzrelease::splitDocuments(in, 64));
  } catch (const std::exception&) {
    return;  // a name no pack can hold
  }
  open(dir / "release");
}

void manifest(std::string_view json) {
  auto m = readDownloadManifest(json);
  if (m) (void)m->Validate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      catalog(rest);
      break;
    case 1:
      metadata(rest);
      break;
    default:
      manifest(rest);
      break;
  }
  return 0;
}

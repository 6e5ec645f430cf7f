// Fuzzes the patch road: the patch manifest and patch application over a fixed base
// release (patchfuzz.h). The first input byte picks the form:
//   0: a patch manifest, read;
//   1: a patch manifest, packed with the real patch's payloads into a patch pack with
//      matching digests and applied to the base release;
//   2: the bytes of a patch pack, with the header's index digest made to match, applied.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "game/assetpack/packfuzz.h"
#include "game/assetpack/patchfuzz.h"

namespace {

using namespace assetpack;

// Applies the patch file to the base release, then clears the output.
void apply(const Bytes& patch) {
  const auto& s = fuzzpatch::makeSite();
  static test::TempDir work;
  const std::string path = work / "patch.pak", out = work / "out";
  test::writeFile(path, patch);
  if (ApplyPatch(s.base, path, out)) {
    // A patch that applies gives a release that opens.
    if (!LoadRelease(out)) std::abort();
  }
  std::filesystem::remove_all(out);
}

void manifestPack(std::string_view manifest) {
  const auto& s = fuzzpatch::makeSite();
  std::vector<test::Item> items = s.payloads;
  items.push_back(test::jsonItem(std::string(PatchManifestEntry), manifest));
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.entry.Name < b.entry.Name; });
  apply(test::packBytes(8, items));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      (void)readPatchManifest(text);
      break;
    case 1:
      manifestPack(text);
      break;
    default: {
      Bytes file(data + 1, data + size);
      fuzzpack::fixIndexDigest(file);
      apply(file);
      break;
    }
  }
  return 0;
}

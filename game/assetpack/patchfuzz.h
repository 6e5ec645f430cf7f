#pragma once
// Shared by the patch and archive fuzzers and their seed writers: a base release (build 7),
// the release after it (build 8), the real patch pack between them and the full archive of
// the newer one, written by the release tool as an asset server would serve them.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/assetpack/patch.h"
#include "game/assetpack/releasefuzz.h"
#include "tools/release-tool/assetserver.h"

namespace assetpack::fuzzpatch {

struct site {
  test::TempDir dir;
  std::string base = dir / "7";
  std::string target = dir / "8";
  std::string patch = dir / "patch-7-8.pak";
  std::string archive = dir / "assets.zip";
  std::string manifest;               // the patch's manifest text
  std::vector<test::Item> payloads;  // the patch's other entries
};

inline const site& makeSite() {
  static const std::unique_ptr<site> made = [] {
    auto made = std::make_unique<site>();
    site& s = *made;
    auto older = fuzzrelease::documents();
    older.erase("assets/audio/banks.json");
    older["assets/characters/wanderer/mesh.json"] = R"({"bones": [{"name": "root"}]})";
    std::filesystem::create_directories(s.base);
    std::filesystem::create_directories(s.target);
    fuzzrelease::writeRelease(s.base, older, 7);
    fuzzrelease::writeRelease(s.target, fuzzrelease::documents(), 8);
    if (!releasetool::writePatch(s.base, s.target, s.patch)) throw std::runtime_error("writePatch");
    if (!releasetool::writeArchive(s.target, s.archive)) throw std::runtime_error("writeArchive");
    auto reader = Open(s.patch);
    if (!reader) throw std::runtime_error(reader.error().text());
    for (const Entry& e : reader->Entries()) {
      if (e.Name == PatchManifestEntry) {
        auto text = reader->Decode(e.Name);
        if (!text) throw std::runtime_error(text.error().text());
        s.manifest.assign(text->begin(), text->end());
      } else {
        auto payload = reader->Payload(e.Name);
        if (!payload) throw std::runtime_error(payload.error().text());
        s.payloads.push_back({e, *payload});
      }
    }
    return made;
  }();
  return *made;
}

}  // namespace assetpack::fuzzpatch

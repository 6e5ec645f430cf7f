#include "tools/release-tool/sample_install.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "game/areas/areas.h"
#include "game/assets/assets.h"
#include "game/buildinfo/buildinfo.h"
#include "tools/release-tool/sample.h"

namespace releasetool {

const assetpack::Release& installSample() {
  static const assetpack::Release* release = [] {
    const auto build = static_cast<std::uint64_t>(buildinfo::Release());
    std::string dir = (std::filesystem::temp_directory_path() / "brackwold-sample-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    if (auto s = sampleRelease(build).write(dir); !s) throw std::runtime_error(s.error().text());
    auto rel = assetpack::OpenInstalled(dir, build);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);  // the open packs stay readable
    if (!rel) throw std::runtime_error(rel.error().text());
    return new assetpack::Release(std::move(*rel));  // open for the whole run
  }();
  // Installed on every call: a test in between may have installed (and closed) another.
  assets::UsePacks(*release);
  areas::UsePacks(*release);
  return *release;
}

}  // namespace releasetool

#pragma once
// Fixtures for the installer's tests: small releases that differ from one number to the
// next, an asset site (a release folder per number, the files a server offers per build)
// and folder listings.

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "game/assetpack/download.h"
#include "game/assetpack/install.h"
#include "game/assetpack/pack_testing.h"
#include "tools/release-tool/assetserver.h"

namespace assetpack::test {

// Release n: a large pack that every release shares byte for byte (so patches are much
// smaller than the full archive) and a small pack whose documents and image change.
inline std::map<std::string, std::vector<Item>> releasePacks(std::uint64_t n) {
  Bytes wind(48 * 1024);
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  for (auto& b : wind) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    b = static_cast<std::uint8_t>(s);
  }
  Bytes pixels(4 * 8 * 8);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * n);
  return {
      {"base.pak",
       {makeItem("assets/audio/wind.wav", KindSample, CodecStored, wind),
        jsonItem("assets/sprites.json", R"({"version":1,"sprites":{}})")}},
      {"notes.pak",
       {jsonItem("assets/notes.json", "{\"release\":" + std::to_string(n) + "}", CodecZstd),
        makeItem("assets/notes/card.png", KindImage, CodecZstd, pixels, PixelNRGBA, 8, 8)}},
  };
}

// Sorted names in a folder; empty when it does not exist.
inline std::vector<std::string> listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file of a folder with its SHA-256, to tell that a folder was left as it was.
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& name : listing(folder)) {
    auto d = FileHash(folder + "/" + name);
    out[name] = d ? d->hex : "?";
  }
  return out;
}

// A test site: release folders by number, an asset cache, a legacy cache and the folder a
// server serves ("www/BUILD/...").
struct Site {
  TempDir dir;
  std::string cache = dir / "cache";
  std::string legacy = dir / "legacy";
  std::string www = dir / "www";
  std::mutex mu;
  std::vector<std::string> lines;  // status lines received

  Site() {
    std::filesystem::create_directories(www);
    std::filesystem::create_directories(dir / "releases");
  }

  // The folder of release n, written on first use.
  std::string release(std::uint64_t n) {
    const std::string path = dir / ("releases/" + std::to_string(n));
    if (!std::filesystem::exists(path)) {
      std::filesystem::create_directories(path);
      writeRelease(path, n, releasePacks(n));
    }
    return path;
  }

  // A copy of release n in the folder root/n.
  void install(std::uint64_t n, const std::string& root) {
    std::filesystem::create_directories(root);
    std::filesystem::copy(release(n), root + "/" + std::to_string(n));
  }

  // Publishes build n: its full archive and one patch per (base, target) pair, named
  // "patch-BASE-TARGET.pak" unless names gives another; returns the manifest written.
  DownloadManifest publish(std::uint64_t n, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& patches = {},
                           const std::vector<std::string>& names = {}) {
    const std::string out = www + "/" + std::to_string(n);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    DownloadManifest m;
    m.Format = 1;
    m.Release = n;
    m.CatalogSHA256 = FileHash(release(n) + "/catalog.pak")->hex;
    if (auto s = releasetool::writeArchive(release(n), out + "/assets.zip"); !s)
      throw std::runtime_error(s.error().text());
    auto full = FileHash(out + "/assets.zip");
    m.Full = DownloadFile{"assets.zip", static_cast<std::int64_t>(full->size), full->hex};
    for (std::size_t k = 0; k < patches.size(); ++k) {
      const auto [from, to] = patches[k];
      const std::string name =
          k < names.size() ? names[k] : "patch-" + std::to_string(from) + "-" + std::to_string(to) + ".pak";
      auto edge = releasetool::writePatch(release(from), release(to), out + "/" + name);
      if (!edge) throw std::runtime_error(edge.error().text());
      m.Patches.push_back(*edge);
    }
    writeManifest(m);
    return m;
  }

  void writeManifest(const DownloadManifest& m) {
    const std::string text = releasetool::manifestJSON(m);
    writeFile(www + "/" + std::to_string(m.Release) + "/manifest.json", Bytes(text.begin(), text.end()));
  }

  DownloadOptions options(const std::string& baseURL, std::uint64_t build = 8) {
    DownloadOptions o;
    o.Cache = cache;
    o.BaseURL = baseURL;
    o.Release = build;
    o.Progress = [this](const std::string& line) {
      std::lock_guard lock(mu);
      lines.push_back(line);
    };
    return o;
  }

  // The status lines so far without the progress lines of downloads; clears them.
  std::vector<std::string> takeLines() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.find(" MiB") == std::string::npos) out.push_back(l);
    }
    lines.clear();
    return out;
  }

  // The work folders left in the cache.
  std::vector<std::string> workFolders() {
    std::vector<std::string> out;
    for (const std::string& n : listing(cache)) {
      if (n.starts_with(".download-") || n.starts_with(".assetpack-stage-")) out.push_back(n);
    }
    return out;
  }
};

}  // namespace assetpack::test

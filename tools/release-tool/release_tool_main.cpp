// release-tool: writes and checks asset releases.
//
//   release-tool sample OUT   writes the sample release for this build into the folder OUT
//                             (an earlier release there is replaced)
//   release-tool verify DIR   opens DIR as the client does and prints "ok" or the error
//   release-tool server OUT   writes what an asset server serves for the sample release of
//                             this build into OUT/BUILD (manifest.json, assets.zip and the
//                             patch from the older sample release), and that older release
//                             into OUT/older/BUILD-1 to seed a cache with

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "tools/release-tool/assetserver.h"
#include "tools/release-tool/sample.h"

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fprintf(stderr,
               "usage: release-tool sample OUT\n       release-tool verify DIR\n       release-tool server OUT\n");
  return 2;
}

// True when the folder holds nothing but pack files: a release this tool may replace.
bool replaceable(const fs::path& dir) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || entry.path().extension() != ".pak") return false;
  }
  return !ec;
}

int sample(const std::string& out) {
  const fs::path target = fs::path(out).lexically_normal();
  std::error_code ec;
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  if (ec) {
    std::fprintf(stderr, "release-tool: %s: %s\n", parent.c_str(), ec.message().c_str());
    return 1;
  }
  if (fs::exists(fs::symlink_status(target)) &&
      (!fs::is_directory(fs::symlink_status(target)) || !replaceable(target))) {
    std::fprintf(stderr, "release-tool: %s exists and is not a release folder\n", target.c_str());
    return 1;
  }
  std::string work = (parent / (target.filename().string() + ".tmp-XXXXXX")).string();
  if (::mkdtemp(work.data()) == nullptr) {
    std::perror("release-tool: mkdtemp");
    return 1;
  }
  ::chmod(work.c_str(), 0755);
  const auto release = static_cast<std::uint64_t>(buildinfo::Release());
  if (auto s = releasetool::sampleRelease(release).write(work); !s) {
    fs::remove_all(work, ec);
    std::fprintf(stderr, "release-tool: %s\n", s.error().text().c_str());
    return 1;
  }
  if (fs::exists(fs::symlink_status(target))) fs::remove_all(target, ec);
  fs::rename(work, target, ec);
  if (ec) {
    fs::remove_all(work, ec);
    std::fprintf(stderr, "release-tool: %s: %s\n", target.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("wrote release %llu to %s\n", static_cast<unsigned long long>(release), target.c_str());
  return 0;
}

int verify(const std::string& dir) {
  auto rel = assetpack::OpenInstalled(dir, buildinfo::Release());
  if (!rel) {
    std::printf("%s\n", rel.error().text().c_str());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}

int server(const std::string& out) {
  const auto release = static_cast<std::uint64_t>(buildinfo::Release());
  if (release < 2) {
    std::fprintf(stderr, "release-tool: build %llu has no older release\n", static_cast<unsigned long long>(release));
    return 1;
  }
  const fs::path root(out);
  const fs::path served = root / std::to_string(release);
  const fs::path older = root / "older" / std::to_string(release - 1);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(served)) || fs::exists(fs::symlink_status(older))) {
    std::fprintf(stderr, "release-tool: %s or %s exists already\n", served.c_str(), older.c_str());
    return 1;
  }
  fs::create_directories(served, ec);
  if (!ec) fs::create_directories(older, ec);
  if (ec) {
    std::fprintf(stderr, "release-tool: %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  // The current release is built in a scratch folder; only what the server offers stays.
  std::string current = (root / ".release-XXXXXX").string();
  if (::mkdtemp(current.data()) == nullptr) {
    std::perror("release-tool: mkdtemp");
    return 1;
  }
  auto result = [&]() -> base::Result<assetpack::DownloadManifest> {
    if (auto s = releasetool::sampleRelease(release).write(current); !s) return base::fail(s.error());
    if (auto s = releasetool::olderSampleRelease(release - 1).write(older.string()); !s) return base::fail(s.error());
    return releasetool::writeServerFiles(served.string(), current, {older.string()});
  }();
  fs::remove_all(current, ec);
  if (!result) {
    std::fprintf(stderr, "release-tool: %s\n", result.error().text().c_str());
    return 1;
  }
  std::printf("wrote asset server files for release %llu to %s (full archive %lld bytes, patch from %llu %lld bytes)\n",
              static_cast<unsigned long long>(release), served.c_str(), static_cast<long long>(result->Full.Size),
              static_cast<unsigned long long>(release - 1), static_cast<long long>(result->Patches.at(0).Size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string command = argv[1];
  if (command == "sample") return sample(argv[2]);
  if (command == "verify") return verify(argv[2]);
  if (command == "server") return server(argv[2]);
  return usage();
}

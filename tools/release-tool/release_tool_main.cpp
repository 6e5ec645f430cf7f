// release-tool: writes and checks asset releases; see `release-tool help`.

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "internal/base/text.h"
#include "tools/release-tool/assetserver.h"
#include "tools/release-tool/sample.h"

namespace {

namespace fs = std::filesystem;

// The prefix of every message on standard error and of the help hint.
constexpr const char* program = "release-tool";

// The help: what the tool is and what each command does.
std::string help() {
  return fmt::format(R"(usage: release-tool COMMAND PATH

Writes and checks the asset releases of build {0}: the pack files a client reads its
artwork, sounds and areas from.

Commands:
  sample OUT    writes the sample release of this build into the folder OUT: a small,
                complete release drawn by this tool, on which the client runs (an earlier
                release there is replaced; any other folder is left alone)
  verify DIR    opens DIR as the client opens a release folder and checks it; prints "ok"
                (exit status 0), or the error (exit status 1)
  server OUT    writes what an asset server serves for the sample release into OUT/{0}:
                manifest.json, assets.zip and a patch from the older sample release, which
                goes into OUT/older/{1} to seed a client's asset cache with
  help          prints this help
)",
                     buildinfo::Release(), buildinfo::Release() - 1);
}

// A refused command line: the reason, then how to ask for help.
int usageError(const std::string& reason) {
  // Exit status 2 marks a refused command line; a command that ran and failed returns 1 through
  // `failed`, and the test checks both.
  fmt::print(stderr, "{}: {}\nRun '{} help' for the commands.\n", program, reason, program);
  return 2;
}

// One failure of a command, with the program's name.
int failed(const std::string& text) {
  fmt::print(stderr, "{}: {}\n", program, text);
  return 1;
}

// True when the folder holds nothing but pack files: a release this tool may replace.
bool replaceable(const fs::path& dir) {
  // An iteration error stops the loop and makes the result false, so an unreadable folder is never
  // replaced; an empty folder yields true.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // A symlink to a .pak file passes is_regular_file, which follows links, so it is refused
    // separately.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || entry.path().extension() != ".pak") return false;
  }
  return !ec;
}

// Writes the release into a fresh sibling folder and moves it onto the target only once the write
// succeeds, so a failed write leaves an earlier release as it was. A bare name takes "." as its
// parent.
int sample(const std::string& out) {
  const fs::path target = fs::path(out).lexically_normal();
  std::error_code ec;
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(parent, ec);
  if (ec) return failed(fmt::format("{}: {}", parent.string(), ec.message()));
  // symlink_status does not follow links, so a symlink at the target counts as existing and, not
  // being a directory, is refused.
  if (fs::exists(fs::symlink_status(target)) &&
      (!fs::is_directory(fs::symlink_status(target)) || !replaceable(target))) {
    return failed(fmt::format("{} exists and is not a release folder", target.string()));
  }
  std::string work = (parent / (target.filename().string() + ".tmp-XXXXXX")).string();
  if (::mkdtemp(work.data()) == nullptr) return failed(base::systemError("mkdtemp", work, errno).text());
  ::chmod(work.c_str(), 0755);
  const auto release = static_cast<std::uint64_t>(buildinfo::Release());
  if (auto s = releasetool::sampleRelease(release).write(work); !s) {
    fs::remove_all(work, ec);
    return failed(fmt::format("sample {}: {}", target.string(), s.error().text()));
  }
  // The old release is removed only now, after the new one is complete on disk.
  if (fs::exists(fs::symlink_status(target))) fs::remove_all(target, ec);
  fs::rename(work, target, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove_all(work, ec);
    return failed(fmt::format("{}: {}", target.string(), reason));
  }
  std::printf("wrote release %llu to %s\n", static_cast<unsigned long long>(release), target.c_str());
  return 0;
}

// The folder and its catalogue pack are checked with stat before opening, so a missing path, a
// plain file or an empty folder all give the same "not a release folder" message that the test
// expects.
int verify(const std::string& dir) {
  // A release folder holds the catalogue pack; anything else is not one.
  struct stat st {};
  const std::string catalog = (fs::path(dir) / assetpack::CatalogPack).string();
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::stat(catalog.c_str(), &st) != 0) {
    return failed(fmt::format("not a release folder: {}", dir));
  }
  // Opens the folder as the client does for this build's release number; any failure to open is
  // the verification error.
  auto rel = assetpack::OpenInstalled(dir, buildinfo::Release());
  if (!rel) return failed(fmt::format("verify {}: {}", dir, rel.error().text()));
  std::printf("ok\n");
  return 0;
}

// Needs an older release numbered release - 1, so release 0 or 1 is refused. Both output folders
// must be new. The current release is written to a hidden scratch folder under OUT, the older one
// straight into its final folder, and the served files are made from the two.
int server(const std::string& out) {
  const auto release = static_cast<std::uint64_t>(buildinfo::Release());
  if (release < 2) return failed(fmt::format("build {} has no older release", release));
  const fs::path root(out);
  const fs::path served = root / std::to_string(release);
  const fs::path older = root / "older" / std::to_string(release - 1);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(served)) || fs::exists(fs::symlink_status(older))) {
    return failed(fmt::format("{} or {} exists already", served.string(), older.string()));
  }
  fs::create_directories(served, ec);
  if (!ec) fs::create_directories(older, ec);
  if (ec) return failed(fmt::format("{}: {}", out, ec.message()));
  // The current release is built in a scratch folder; only what the server offers stays.
  std::string current = (root / ".release-XXXXXX").string();
  if (::mkdtemp(current.data()) == nullptr) return failed(base::systemError("mkdtemp", current, errno).text());
  // The lambda lets each step return its error early while the scratch folder is still removed
  // once afterwards; on failure the served and older folders stay.
  auto result = [&]() -> base::Result<assetpack::DownloadManifest> {
    if (auto s = releasetool::sampleRelease(release).write(current); !s) return base::fail(s.error());
    if (auto s = releasetool::olderSampleRelease(release - 1).write(older.string()); !s) return base::fail(s.error());
    return releasetool::writeServerFiles(served.string(), current, {older.string()});
  }();
  fs::remove_all(current, ec);
  if (!result) return failed(fmt::format("server {}: {}", out, result.error().text()));
  std::printf("wrote asset server files for release %llu to %s (full archive %lld bytes, patch from %llu %lld bytes)\n",
              static_cast<unsigned long long>(release), served.c_str(), static_cast<long long>(result->Full.Size),
              static_cast<unsigned long long>(release - 1), static_cast<long long>(result->Patches.at(0).Size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  const std::string& command = args[0];
  // "-help" is accepted as well, though the help text does not list it.
  if (command == "help" || command == "-h" || command == "-help" || command == "--help") {
    fmt::print("{}", help());
    return 0;
  }
  struct entry {
    const char* name;
    const char* argument;
    int (*run)(const std::string&);
  };
  // Each command takes exactly one path; a new command needs a row here with its function.
  static constexpr entry commands[] = {{"sample", "OUT", sample}, {"verify", "DIR", verify}, {"server", "OUT", server}};
  for (const entry& c : commands) {
    if (command != c.name) continue;
    // A missing or extra argument is refused with the argument's name, e.g. "verify takes one
    // argument, DIR".
    if (args.size() != 2) return usageError(fmt::format("{} takes one argument, {}", c.name, c.argument));
    return c.run(args[1]);
  }
  return usageError(fmt::format("unknown command {}", base::quote(command)));
}

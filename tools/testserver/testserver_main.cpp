// testserver: the loopback game server; see `testserver -help`.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "internal/base/log.h"
#include "tools/testserver/server.h"

namespace {

// The text as one word of a POSIX shell command line.
std::string shellWord(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./:=@%+,") ==
                        std::string::npos) {
    return s;
  }
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// netprobe beside this program in the build tree, else the bare name.
std::string netprobePath() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto beside = self.parent_path().parent_path() / "netprobe" / "netprobe";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
  return "netprobe";
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool help = false;
  auto options = testserver::ParseOptions(args, help);
  if (!options) {
    fmt::print(stderr, "testserver: {}\n\n{}", options.error().text(), testserver::Usage());
    return 2;
  }
  if (help) {
    fmt::print("{}", testserver::Usage());
    return 0;
  }
  // Runs until interrupted.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  // The release's areas, open until the program ends.
  std::optional<assetpack::Release> release;
  if (!options->assetsDir.empty()) {
    auto opened = assetpack::OpenInstalled(options->assetsDir, buildinfo::Release());
    if (!opened) base::fatal(fmt::format("testserver: -assets-dir: {}", opened.error().text()));
    release = std::move(*opened);
    areas::UsePacks(*release);
  }

  auto server = testserver::Server::Start(*options);
  if (!server) base::fatal(fmt::format("testserver: {}", server.error().text()));
  base::logf("testserver: listening on {} (TCP and UDP){}", (*server)->address(), options->plain ? ", plain TCP" : "");
  if (!options->plain) base::logf("testserver: certificate authority in {}", (*server)->caFile());
  // The command that logs in here: the development login, over TLS trusting this server's
  // own authority (the client's -tls-ca), or over plain TCP.
  std::string probe = fmt::format("{} -server {}", shellWord(netprobePath()), (*server)->address());
  if (!options->plain) probe += " -tls-ca " + shellWord((*server)->caFile());
  fmt::print("try it with: {} -dev -seconds 5\n", probe);
  std::fflush(stdout);

  int sig = 0;
  sigwait(&set, &sig);
  base::logf("testserver: stopping");
  return 0;
}

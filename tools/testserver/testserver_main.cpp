// testserver: the loopback game server; see `testserver -help`.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "internal/base/log.h"
#include "tools/testserver/server.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = testserver::ParseOptions(args);
  if (!options) {
    if (options.error().text().empty()) {
      fmt::print("{}", testserver::Usage());
      return 0;
    }
    fmt::print(stderr, "testserver: {}\n\n{}", options.error().text(), testserver::Usage());
    return 2;
  }
  // Runs until interrupted.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  auto server = testserver::Server::Start(*options);
  if (!server) base::fatal(fmt::format("testserver: {}", server.error().text()));
  base::logf("testserver: listening on {} (TCP and UDP){}", (*server)->address(), options->plain ? ", plain TCP" : "");
  if (!options->plain) base::logf("testserver: certificate authority in {}", (*server)->caFile());

  int sig = 0;
  sigwait(&set, &sig);
  base::logf("testserver: stopping");
  return 0;
}

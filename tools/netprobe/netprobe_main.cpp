// netprobe: tries the session before the window exists. It logs in with the client's own
// session (options written as the client's are), sends empty input batches every 50 ms as
// the client does before prediction starts, and prints every message it receives, the
// welcome first (without its datagram key) and then snapshots and the rest, as one JSON
// line each with the keys in record order. It stops after -seconds and exits 0; a failed
// login or a lost session prints the error and exits 1.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "game/client/net/session.h"
#include "game/protocol/protocol.h"
#include "internal/flags/flags.h"

namespace {

constexpr const char* usage = R"(usage: netprobe [options]

Logs in to a game server with the client's own session and prints every message it
receives, one JSON line each: the welcome (without its datagram key), then snapshots, chat
and the rest. With `testserver` running, the line it prints at start logs in to it.

  -server ADDRESS     game server, host:port (default 127.0.0.1:7777)
  -tls                TLS on the control connection (default true, false with -dev;
                      -tls=false for plain TCP)
  -tls-ca PATH        PEM file of the certificate authorities to trust instead of the
                      system's; giving it switches TLS on, even with -dev or -tls=false
  -dev                the development login (no account; uses -name)
  -name NAME          player name, or the character name with -dev (default Traveler)
  -password TEXT      password of the player
  -area ID            area named in the hello (default lantern-woodlands)
  -asset-version N    area asset version named in the hello (default 1)
  -seconds N          how long to listen (default 10)
)";

struct options {
  std::string server = "127.0.0.1:7777";
  bool tls = true;
  std::string tlsCA;
  bool dev = false;
  std::string name = "Traveler";  // as the client's own default
  std::string password;
  std::string area = "lantern-woodlands";
  std::int64_t assetVersion = 1;
  double seconds = 10;
};

void printLine(const protocol::Message& m) {
  auto json = protocol::encodeMessage(m);
  if (!json) return;
  std::fwrite(json->data(), 1, json->size(), stdout);
  std::fputc('\n', stdout);
}

// The error as the player sees it, with the failure behind it.
void printError(const base::Error& e) {
  if (e.cause() && e.cause()->text() != e.text()) {
    fmt::print(stderr, "netprobe: {} ({})\n", e.text(), e.cause()->text());
  } else {
    fmt::print(stderr, "netprobe: {}\n", e.text());
  }
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  const options defaults;
  // The usage text above documents the options; the flag set only parses them.
  flags::FlagSet f("netprobe");
  f.setOutput(nullptr, nullptr);
  int assetVersion = 0;
  f.String("server", o.server, defaults.server, "");
  f.Bool("tls", o.tls, defaults.tls, "");
  f.String("tls-ca", o.tlsCA, defaults.tlsCA, "");
  f.Bool("dev", o.dev, defaults.dev, "");
  f.String("name", o.name, defaults.name, "");
  f.String("password", o.password, defaults.password, "");
  f.String("area", o.area, defaults.area, "");
  f.Int("asset-version", assetVersion, static_cast<int>(defaults.assetVersion), "");
  f.Double("seconds", o.seconds, defaults.seconds, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string err;
  if (auto s = f.Parse(args); !s) {
    if (flags::isHelpRequest(s.error())) {
      fmt::print("{}", usage);
      return 0;
    }
    err = s.error().text();
  } else if (!f.args().empty()) {
    err = "unexpected argument " + f.args().front();
  } else if (!(o.seconds >= 0)) {
    err = "-seconds must not be negative";
  }
  if (!err.empty()) {
    fmt::print(stderr, "netprobe: {}\n\n{}", err, usage);
    return 2;
  }
  o.assetVersion = assetVersion;
  // As the client's own options: the development login talks plain TCP unless -tls is given.
  if (o.dev && !f.given("tls")) o.tls = false;

  client::credentials creds;
  creds.TLS = o.tls;
  creds.CAFile = o.tlsCA;
  if (o.dev) {
    creds.Action = "dev";
    creds.Name = o.name;
  } else {
    creds.Action = "login";
    creds.Username = o.name;
    creds.Password = o.password;
  }
  auto s = client::connect({}, o.server, client::loginArea{o.area, o.assetVersion}, std::move(creds));
  if (!s) {
    printError(s.error());
    // A server with an authority of its own, as testserver makes one, is trusted only by name.
    if (o.tls && o.tlsCA.empty() && s.error().text().starts_with("tls handshake: certificate verify failed")) {
      fmt::print(stderr,
                 "netprobe: to trust a server's own certificate authority, give its PEM file with -tls-ca "
                 "(testserver prints the whole netprobe command line at start)\n");
    }
    return 1;
  }
  client::session& live = **s;
  printLine(live.welcome);
  std::fflush(stdout);

  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(o.seconds));
  auto nextBatch = clock::now();
  int status = 0;
  while (clock::now() < end) {
    if (clock::now() >= nextBatch) {
      live.sendInputs({});
      nextBatch += std::chrono::milliseconds(50);
    }
    bool any = false;
    while (auto m = live.messages.tryPop()) {
      any = true;
      printLine(*m);
    }
    if (any) std::fflush(stdout);
    if (auto e = live.errors.tryTake()) {
      printError(*e);
      status = 1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  live.close();
  return status;
}

// netprobe: tries the session before the window exists. It logs in with the client's own
// session (options written as the client's are), sends empty input batches every 50 ms as
// the client does before prediction starts, and prints every message it receives,
// snapshots included, as one JSON line with the keys in record order. It stops after
// -seconds and exits 0; a failed login or a lost session prints the error and exits 1.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "game/client/net/session.h"
#include "game/protocol/protocol.h"

namespace {

constexpr const char* usage = R"(usage: netprobe [options]

  -server ADDRESS     game server, host:port (default 127.0.0.1:7777)
  -tls                TLS on the control connection (default true, false with -dev;
                      -tls=false for plain TCP)
  -tls-ca PATH        PEM file of trusted certificate authorities (default: the system's)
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
  bool tlsGiven = false;  // -tls was on the command line
  std::string tlsCA;
  bool dev = false;
  std::string name = "Traveler";  // as the client's own default
  std::string password;
  std::string area = "lantern-woodlands";
  std::int64_t assetVersion = 1;
  double seconds = 10;
};

// Go-style flags: -name value, -name=value, --name; booleans alone or =true/=false.
bool parse(int argc, char** argv, options& o, std::string& err) {
  std::map<std::string, bool*> flags = {{"tls", &o.tls}, {"dev", &o.dev}};
  std::map<std::string, std::string*> texts = {
      {"server", &o.server}, {"tls-ca", &o.tlsCA}, {"name", &o.name}, {"password", &o.password}, {"area", &o.area}};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() < 2 || a[0] != '-') {
      err = "unexpected argument " + a;
      return false;
    }
    a.erase(0, a[1] == '-' ? 2 : 1);
    std::string value;
    bool hasValue = false;
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a.resize(eq);
      hasValue = true;
    }
    if (a == "help" || a == "h") {
      err.clear();
      return false;
    }
    if (auto f = flags.find(a); f != flags.end()) {
      if (a == "tls") o.tlsGiven = true;
      if (!hasValue || value == "true" || value == "1") {
        *f->second = true;
      } else if (value == "false" || value == "0") {
        *f->second = false;
      } else {
        err = fmt::format("invalid boolean value {} for -{}", value, a);
        return false;
      }
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        err = "flag needs an argument: -" + a;
        return false;
      }
      value = argv[++i];
    }
    if (auto t = texts.find(a); t != texts.end()) {
      *t->second = value;
    } else if (a == "asset-version" || a == "seconds") {
      const char* end = value.data() + value.size();
      bool ok = false;
      if (a == "asset-version") {
        auto r = std::from_chars(value.data(), end, o.assetVersion);
        ok = r.ec == std::errc() && r.ptr == end;
      } else {
        auto r = std::from_chars(value.data(), end, o.seconds);
        ok = r.ec == std::errc() && r.ptr == end && o.seconds >= 0;
      }
      if (!ok) {
        err = fmt::format("invalid value {} for -{}", value, a);
        return false;
      }
    } else {
      err = "flag provided but not defined: -" + a;
      return false;
    }
  }
  // As the client's own options: the development login talks plain TCP unless -tls is given.
  if (o.dev && !o.tlsGiven) o.tls = false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  std::string err;
  if (!parse(argc, argv, o, err)) {
    if (err.empty()) {
      fmt::print("{}", usage);
      return 0;
    }
    fmt::print(stderr, "netprobe: {}\n\n{}", err, usage);
    return 2;
  }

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
    fmt::print(stderr, "netprobe: {}\n", s.error().text());
    return 1;
  }
  client::session& live = **s;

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
      auto json = protocol::encodeMessage(*m);
      if (!json) continue;
      std::fwrite(json->data(), 1, json->size(), stdout);
      std::fputc('\n', stdout);
    }
    if (any) std::fflush(stdout);
    if (auto e = live.errors.tryTake()) {
      std::string text = e->text();
      if (e->cause()) text += " (" + e->cause()->text() + ")";
      fmt::print(stderr, "netprobe: {}\n", text);
      status = 1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  live.close();
  return status;
}

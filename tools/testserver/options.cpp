#include <charconv>
#include <cmath>
#include <functional>
#include <map>

#include <fmt/core.h>

#include "tools/testserver/server.h"

namespace testserver {

std::string Usage() {
  return R"(usage: testserver [options]

A loopback game server for tests and for trying the client by hand. It listens on TCP and
UDP on one port of 127.0.0.1, answers the login with a welcome, takes input batches and sends
every player a snapshot every 50 ms.

Connection:
  -port N              TCP and UDP port (default 7777; 0 picks a free one)
  -plain               plain TCP instead of TLS 1.3 (for the development login)
  -ca-out PATH         where to write the certificate authority's PEM, to pass to the client
                       as -tls-ca (default: ca.pem in a new temporary folder, printed at start)

Login reply:
  -mute-login          read the hello but never answer it
  -fec-mode MODE       snapshot recovery mode: off, full or multi-packet (default full)
  -fec-parity N        parity shards (default 2)
  -fec-percent N       parity as a percentage of the data shards (default 0)
  -reply JSON          a JSON object whose members replace those of the login reply, e.g.
                       '{"type":"character_required"}' or '{"udp_key":"00"}'

Snapshots:
  -compress=false      send snapshots uncompressed
  -loss P              drop P percent of datagrams, evenly spread (10 drops one in ten)
  -duplicate P         send P percent of datagrams twice, evenly spread
  -silent              send no snapshots at all

Faults, each S seconds after the welcome:
  -close-after S       close the control connection cleanly, between frames
  -cut-frame-after S   send the first bytes of a frame, then close
  -bad-frame-after S   send a frame header whose length is -bad-frame-length (default 65537)
  -stall-reads         never read the control connection after the login
  -new-generation-after S   the player starts a new life (generation + 1)
  -teleport-after S    the player is moved 600 units east

Accounts (kept in memory until the server stops):
  dev       any non-empty character name is accepted; no account is made
  register  a player name of 3 to 24 letters, digits or "_" (compared in lower case) that
            is not yet taken, and a non-empty password
  login     the first login of a name makes its account with that password; later logins
            must give the same password
Any hello of another protocol version than 41 is refused with "Expected protocol v41
account hello.". Chat lines are echoed back to their sender.
)";
}

namespace {

base::Status parseNumber(std::string_view name, std::string_view text, double& out) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v) || v < 0) {
    return base::failf("invalid value {} for -{}", text, name);
  }
  out = v;
  return {};
}

template <class Int>
base::Status parseInt(std::string_view name, std::string_view text, Int& out) {
  Int v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return base::failf("invalid value {} for -{}", text, name);
  out = v;
  return {};
}

}  // namespace

base::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options o;
  using setter = std::function<base::Status(std::string_view)>;
  auto number = [](double& field) { return [&field](std::string_view v) { return parseNumber("", v, field); }; };
  std::map<std::string, setter, std::less<>> valued = {
      {"port", [&](std::string_view v) { return parseInt("port", v, o.port); }},
      {"ca-out",
       [&](std::string_view v) {
         o.caOut = std::string(v);
         return base::ok();
       }},
      {"fec-mode",
       [&](std::string_view v) {
         o.fecMode = std::string(v);
         return base::ok();
       }},
      {"fec-parity", [&](std::string_view v) { return parseInt("fec-parity", v, o.fecParity); }},
      {"fec-percent", [&](std::string_view v) { return parseInt("fec-percent", v, o.fecPercent); }},
      {"reply",
       [&](std::string_view v) {
         o.reply = std::string(v);
         return base::ok();
       }},
      {"loss", number(o.loss)},
      {"duplicate", number(o.duplicate)},
      {"close-after", number(o.closeAfter)},
      {"cut-frame-after", number(o.cutFrameAfter)},
      {"bad-frame-after", number(o.badFrameAfter)},
      {"bad-frame-length", [&](std::string_view v) { return parseInt("bad-frame-length", v, o.badFrameLength); }},
      {"new-generation-after", number(o.newGenerationAfter)},
      {"teleport-after", number(o.teleportAfter)},
  };
  std::map<std::string, bool*, std::less<>> flags = {{"plain", &o.plain},
                                                     {"compress", &o.compress},
                                                     {"silent", &o.silent},
                                                     {"mute-login", &o.muteLogin},
                                                     {"stall-reads", &o.stallReads}};

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-') return base::failf("unexpected argument {}", a);
    a.remove_prefix(a[1] == '-' ? 2 : 1);
    std::string_view name = a, value;
    bool hasValue = false;
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    if (name == "help" || name == "h") return base::fail(base::Error(""));
    if (auto f = flags.find(name); f != flags.end()) {
      if (!hasValue || value == "true" || value == "1") {
        *f->second = true;
      } else if (value == "false" || value == "0") {
        *f->second = false;
      } else {
        return base::failf("invalid boolean value {} for -{}", value, name);
      }
      continue;
    }
    auto s = valued.find(name);
    if (s == valued.end()) return base::failf("flag provided but not defined: -{}", name);
    if (!hasValue) {
      if (i + 1 >= args.size()) return base::failf("flag needs an argument: -{}", name);
      value = args[++i];
    }
    if (auto r = s->second(value); !r) {
      return base::failf("invalid value {} for -{}", value, name);
    }
  }
  return o;
}

}  // namespace testserver

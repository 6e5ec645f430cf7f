/*
 * Parses and checks the test server's command line into Options, and holds the usage text that is
 * the only documentation of its flags. ParseOptions registers every flag with the value of a
 * default-built Options, and reads integer flags into int locals so out-of-range values are
 * refused before narrowing. It then fills in the unnamed parts of the recovery policy and ends
 * with Options::check, which Server::Start also runs by itself. check refuses an invalid recovery
 * policy, percentages outside 0 to 100, negative or NaN delays and a -reply that is not a JSON
 * object.
 */
#include <utility>

#include "game/protocol/udp.h"
#include "internal/flags/flags.h"
#include "internal/base/json.h"
#include "tools/testserver/server.h"

namespace testserver {

// The text is returned as written, so its defaults and ranges must be kept in step by hand with
// Options and with the checks below; nothing here derives one from the other.
std::string Usage() {
  return R"(usage: testserver [options]

A loopback game server for tests and for trying the client by hand. It listens on TCP and
UDP on one port of 127.0.0.1, answers the login with a welcome, takes input batches and
sends every player a snapshot every 50 ms. At start it prints a netprobe command line that
logs in to it.

Connection:
  -port N              TCP and UDP port (default 7777; 0 picks a free one)
  -plain               plain TCP instead of TLS 1.3 (the client's development login
                       talks plain TCP unless told -tls)
  -ca-out PATH         where to write the certificate authority's PEM, which the client
                       takes as -tls-ca (default: ca.pem in a new temporary folder)

Login reply:
  -mute-login          read the hello but never answer it
  -fec-mode MODE       snapshot recovery: off, full or multi-packet (default full)
  -fec-parity N        parity shards, 1 to 8 (default 2; 0 with off or -fec-percent)
  -fec-percent N       parity as 1 to 100 percent of the data shards instead
  -reply JSON          a JSON object whose members replace those of the login reply, e.g.
                       '{"type":"character_required"}', '{"udp_key":"00"}' or an invalid
                       recovery policy '{"fec_mode":"off","fec_parity":1}'

Snapshots:
  -compress=false      send snapshots uncompressed
  -loss P              drop P percent of datagrams (0 to 100), evenly spread: 10 drops
                       one in ten
  -duplicate P         send P percent of datagrams twice (0 to 100), evenly spread
  -silent              send no snapshots at all

Faults, each S seconds after the welcome:
  -close-after S       close the control connection cleanly, between frames
  -cut-frame-after S   send the first bytes of a frame, then close
  -bad-frame-after S   send a frame header whose length is -bad-frame-length (default 65537)
  -stall-reads         never read the control connection after the login
  -new-generation-after S   the player starts a new life (generation + 1)
  -teleport-after S    the player is moved 600 units east
  -defeat-after S      the player is defeated (health 0) and may return

The world: each player stands in the area its login names, as the area files installed in
the process hold it (tests install the sample release; the program those of -assets-dir,
else none, and then serves an open meadow without vendors, animals or portals):
  -assets-dir DIR      a verified asset release folder of this build, e.g. the client's
                       (build/sample-release)
Players walk on an open meadow of the same coordinates, walking only or disarmed where the
area says so, or on the area itself:
  -area-ground         start players at their area's spawn point and walk them on its
                       scenery, water and edges
The area's rabbits and boars appear in snapshots; the spear's thrusts and the bow's arrows
strike them by the game's rules, with experience, loot and spear practice; boars' blows
hurt. A portal in reach moves the player to its area; a defeated player may return,
leaving the carried items on a body, and recover the body.

Players:
  -copper N            the copper every player starts with beside the starter spear
                       (default 0)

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

// Seconds after the welcome: finite and not negative.
base::Status checkSeconds(std::string_view flag, double seconds) {
  // Written as !(seconds >= 0) so that NaN fails too: every comparison with NaN is false, so the
  // negation refuses it. Zero passes and turns the fault off, since Server's `after` skips delays
  // of zero or less.
  if (!(seconds >= 0)) return base::failf("-{} must not be negative (got {})", flag, seconds);
  return {};
}

base::Status checkPercent(std::string_view flag, double percent) {
  // The negated range refuses NaN as well. Both ends are allowed; 100 makes the server's spread
  // counter fire on every datagram, and 0 never.
  if (!(percent >= 0 && percent <= 100)) return base::failf("-{} must be 0 to 100 (got {})", flag, percent);
  return {};
}

}  // namespace

base::Status Options::check() const {
  // Mode, parity and percent are judged together, so values that are each valid can still fail in
  // combination, e.g. mode off with parity 1.
  if (!protocol::ValidFECPolicy(fecMode, fecParity, fecPercent)) {
    return base::failf(
        "invalid recovery policy -fec-mode {} -fec-parity {} -fec-percent {}: the mode is off, full or "
        "multi-packet; off takes parity 0 and percent 0, the others parity 1 to {} or percent 1 to 100 (the other "
        "one 0)",
        fecMode, fecParity, fecPercent, protocol::maxParityShards);
  }
  // Each value is paired with its flag's name so the error names what the user typed. The first
  // failure is returned and the remaining values are not checked.
  for (auto [flag, percent] : {std::pair{"loss", loss}, std::pair{"duplicate", duplicate}}) {
    if (auto s = checkPercent(flag, percent); !s) return s;
  }
  for (auto [flag, seconds] : {std::pair{"close-after", closeAfter}, std::pair{"cut-frame-after", cutFrameAfter},
                               std::pair{"bad-frame-after", badFrameAfter},
                               std::pair{"new-generation-after", newGenerationAfter},
                               std::pair{"teleport-after", teleportAfter},
                               std::pair{"defeat-after", defeatAfter}}) {
    if (auto s = checkSeconds(flag, seconds); !s) return s;
  }
  // -reply is only parsed here, to refuse bad JSON before the server starts. serve parses it again
  // and merges its members into each login reply.
  if (!reply.empty()) {
    auto v = base::json::parse(reply);
    if (!v) return base::fail(base::Error::wrap("-reply", v.error()));
    if (!v->isObject()) return base::failf("-reply: not a JSON object");
  }
  return {};
}

base::Result<Options> ParseOptions(const std::vector<std::string>& args, bool& help) {
  Options o;
  const Options defaults;
  // The usage text above documents the options; the flag set only parses them.
  flags::FlagSet f("testserver");
  // Null outputs keep the flag set from printing anything itself. Help and errors reach the caller
  // only through `help` and the returned error.
  f.setOutput(nullptr, nullptr);
  // Integer flags land in int locals first so that negative and too-large values can be refused
  // before the narrowing casts below.
  int port = 0, fecParity = 0, fecPercent = 0, badFrameLength = 0;
  // Each default comes from a default-built Options, so the parser and Options agree on defaults
  // without repeating them here.
  f.Int("port", port, defaults.port, "");
  f.Bool("plain", o.plain, defaults.plain, "");
  f.String("ca-out", o.caOut, defaults.caOut, "");
  f.Bool("mute-login", o.muteLogin, defaults.muteLogin, "");
  f.String("fec-mode", o.fecMode, defaults.fecMode, "");
  f.Int("fec-parity", fecParity, static_cast<int>(defaults.fecParity), "");
  f.Int("fec-percent", fecPercent, static_cast<int>(defaults.fecPercent), "");
  f.String("reply", o.reply, defaults.reply, "");
  f.Bool("compress", o.compress, defaults.compress, "");
  f.Double("loss", o.loss, defaults.loss, "");
  f.Double("duplicate", o.duplicate, defaults.duplicate, "");
  f.Bool("silent", o.silent, defaults.silent, "");
  f.Double("close-after", o.closeAfter, defaults.closeAfter, "");
  f.Double("cut-frame-after", o.cutFrameAfter, defaults.cutFrameAfter, "");
  f.Double("bad-frame-after", o.badFrameAfter, defaults.badFrameAfter, "");
  f.Int("bad-frame-length", badFrameLength, static_cast<int>(defaults.badFrameLength), "");
  f.Bool("stall-reads", o.stallReads, defaults.stallReads, "");
  f.Double("new-generation-after", o.newGenerationAfter, defaults.newGenerationAfter, "");
  f.Double("teleport-after", o.teleportAfter, defaults.teleportAfter, "");
  int copper = 0;
  f.Int("copper", copper, 0, "");
  f.Double("defeat-after", o.defeatAfter, defaults.defeatAfter, "");
  f.Bool("area-ground", o.areaGround, defaults.areaGround, "");
  f.String("assets-dir", o.assetsDir, defaults.assetsDir, "");
  if (auto s = f.Parse(args); !s) {
    // A help request is not an error. `help` is set and the Options parsed so far is returned, so
    // the caller can print Usage and stop.
    help = flags::isHelpRequest(s.error());
    if (help) return o;
    return base::fail(s.error());
  }
  // Positional arguments are refused; the error names only the first.
  if (!f.args().empty()) return base::failf("unexpected argument {}", f.args().front());
  // The range is checked before the cast: 70000, for example, would otherwise wrap to 4464 as a
  // uint16_t. Port 0 passes, and Start then picks a free TCP and UDP pair.
  if (port < 0 || port > 65535) return base::failf("-port must be 0 to 65535 (got {})", port);
  if (badFrameLength < 0) return base::failf("-bad-frame-length must not be negative (got {})", badFrameLength);
  if (copper < 0) return base::failf("-copper must not be negative (got {})", copper);
  o.copper = static_cast<std::uint64_t>(copper);
  o.port = static_cast<std::uint16_t>(port);
  // Parity and percent are copied without a range check here; check judges them through
  // ValidFECPolicy.
  o.fecParity = fecParity;
  o.fecPercent = fecPercent;
  o.badFrameLength = static_cast<std::uint32_t>(badFrameLength);
  // A policy given in part takes the other parts from it: "off" has no parity, and a
  // percentage replaces the parity count.
  if (!f.given("fec-parity") && (o.fecMode == "off" || f.given("fec-percent"))) o.fecParity = 0;
  // check runs last, on the filled-in values. Start runs it again so that Options built in code
  // without parsing are checked too.
  if (auto s = o.check(); !s) return base::fail(s.error());
  return o;
}

}  // namespace testserver

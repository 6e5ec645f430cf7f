#pragma once
// A loopback game server for tests and for trying the client by hand. Test support, not a
// second product: it speaks the client's protocol with the client's own encoders and keeps
// its rules as simple as possible.
//
// It listens on TCP and UDP on one port of 127.0.0.1. The control connection is TLS 1.3
// with a certificate authority and a leaf certificate made at start (the authority's PEM
// is written where a client can pass it as `tls-ca`), or plain TCP. It answers the hello
// with a welcome (or the reply a test asks for), learns the client's UDP address from its
// first authentic datagram, applies the inputs of the player's current generation in
// (epoch, sequence) order (a snapshot's `Ack` is the last one applied; inputs of an old life
// are skipped and never acknowledged) and sends every connected player a snapshot every
// 50 ms (the tick rising by 1 each time), encoded, compressed, cut into shards with parity
// under the welcome's recovery policy and sealed. The player's entity carries the figure of
// its appearance, its weapon, outfit, line, health, level and the activity of its thrust,
// bow or fall; the snapshot lists the picked berry plants, the area's animals and the
// player's bodies around it.
//
// Each player stands in an area as the release in this process holds it (fights.h: the
// wildlife lives there, blows and arrows strike it, boars hurt, a defeated player returns
// and recovers the body; a portal in reach moves the player to its area with a new area
// epoch), while movement runs over the open meadow in the same coordinates (walking only or
// disarmed where the area says so), or over the area itself with `areaGround`.
// Start options inject faults: datagram loss and duplication, silence, closing the control
// connection between frames or inside one, a bad frame length, a stalled reader, a new
// generation, a teleport and a defeat of the player.
//
// Lifecycle: `Server::Start` binds, makes the certificates and runs the server on its own
// thread; the destructor stops it. Everything but the recorded messages and batches stays on
// the server's thread; the views of players and wildlife are taken there and waited for.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/appearance/appearance.h"
#include "game/fishing/view.h"
#include "game/items/inventory.h"
#include "game/netcode/input.h"
#include "game/protocol/protocol.h"
#include "game/remains/remains.h"
#include "internal/base/error.h"

namespace world {
class Map;
}

namespace testserver {

// How the server behaves. Times are seconds after the welcome; 0 means never.
struct Options {
  std::uint16_t port = 7777;  // 0 picks a free port
  bool plain = false;         // plain TCP instead of TLS
  std::string caOut;          // where the CA's PEM goes; empty: a new temporary folder

  std::string fecMode = "full";  // the welcome's recovery policy
  std::int64_t fecParity = 2;
  std::int64_t fecPercent = 0;
  bool compress = true;  // send snapshots compressed

  std::string reply;  // a JSON object whose members replace those of the login reply

  double loss = 0;          // percent of datagrams dropped, evenly spread
  double duplicate = 0;     // percent of datagrams sent twice, evenly spread
  bool silent = false;      // send no snapshots at all
  bool muteLogin = false;   // read the hello but never answer it
  bool stallReads = false;  // stop reading the control connection after the hello

  double closeAfter = 0;      // close the control connection cleanly, between frames
  double cutFrameAfter = 0;   // send part of a frame, then close
  double cutRecordAfter = 0;  // under TLS: send part of a TLS record, then close (tests only)
  double badFrameAfter = 0;   // send a frame header with `badFrameLength`
  std::uint32_t badFrameLength = 65537;
  double newGenerationAfter = 0;  // the player starts a new life
  double teleportAfter = 0;       // the player is moved 600 units east
  double defeatAfter = 0;         // the player is defeated (health 0)

  // The program only: a verified release folder whose area files it installs at start, so
  // that players stand in its areas (in-process callers install their own release).
  std::string assetsDir;

  // Players start at their area's spawn point and walk on the area as the release holds it
  // (its scenery, water and edges), as the client predicts them, instead of the open meadow
  // of the same coordinates.
  bool areaGround = false;

  std::uint64_t copper = 0;  // the purse every player starts with, beside the starter pack

  // Refuses what the server could not run as asked: a recovery policy the client would
  // refuse (invalid ones are sent with `reply`), percentages outside 0..100, negative
  // times, a `reply` that is not a JSON object.
  base::Status check() const;
};

// The text of `--help`: every option and the account rules.
std::string Usage();

// Parses and checks the command-line options (see flags::FlagSet); `help` tells whether
// -h or -help was asked for.
base::Result<Options> ParseOptions(const std::vector<std::string>& args, bool& help);

// One input batch as the server received it.
struct ReceivedBatch {
  std::uint64_t player = 0;    // entity identity
  std::uint64_t sequence = 0;  // datagram sequence
  std::vector<netcode::Input> inputs;
};

// What the server knows of one logged-in player, copied at one moment, for tests to compare
// with what a client shows.
struct PlayerView {
  std::uint64_t id = 0;
  std::string name;             // normalised player name, or the development name
  std::string world;            // the area the player is in
  std::uint64_t areaEpoch = 0;  // 0 at login, one more after every portal
  appearance::State appearance;
  double x = 0, y = 0;
  int facing = 0;
  std::uint64_t generation = 0;  // the life counter: one more after a return or a portal
  std::uint64_t lastSeq = 0;     // the last input applied (a snapshot's Ack)
  items::Inventory inventory;
  std::optional<fishing::View> line;  // the line in the water, if any
  health::State health;
  bool defeated = false;
  progression::State progression;
  skills::State skills;
  std::vector<remains::Body> bodies;  // the bodies the player left, in every area
};

// The open meadow every player walks on: 8192 units square, no water, no scenery.
const world::Map& MovementArea();

// Moves the player for one 1/60-second input with the client's shared movement step
// (netcode::StepThrust) over MovementArea, and turns it toward its movement.
void applyInput(double& x, double& y, int& facing, const netcode::Input& in);

class Server {
 public:
  static base::Result<std::unique_ptr<Server>> Start(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // "127.0.0.1:port".
  std::string address() const;
  // The PEM file of the certificate authority (empty with plain TCP).
  std::string caFile() const;

  // Every hello received and every input batch received, in arrival order.
  std::vector<protocol::Message> hellos() const;
  std::vector<ReceivedBatch> batches() const;
  // Every control message received from a logged-in player after the welcome, in arrival
  // order.
  std::vector<protocol::Message> requests() const;
  // The players logged in whose control connection is open.
  int connected() const;
  // The server's tick: one more every 50 ms, each sending every player a snapshot.
  std::uint64_t tick() const;
  // What the server knows of a logged-in player; none for an identity it does not know.
  std::optional<PlayerView> playerView(std::uint64_t id) const;
  // Carries a logged-in player to a point, as a teleport (test support: the places of an
  // area lie far apart over the server's open meadow).
  void place(std::uint64_t id, double x, double y);
  // What the timed options newGenerationAfter and teleportAfter do, at once, so that a test
  // can time them by what it has seen: a new life for a logged-in player (its acknowledged
  // input kept), and a move of the player by (dx, dy) from wherever the server has it.
  void newGeneration(std::uint64_t id);
  void move(std::uint64_t id, double dx, double dy);

  // What the server knows of every logged-in player, by identity, and of every animal of an
  // area the players have entered (empty for another area).
  std::vector<PlayerView> players() const;
  std::vector<protocol::Entity> wildlife(std::string_view area) const;
  // Defeats a logged-in player (health 0), who may then return.
  void defeat(std::uint64_t id);
  // Replaces a logged-in player's pack and sends it to the player as an "inventory" message
  // (test support: a pack or a purse with no room left).
  void setInventory(std::uint64_t id, const items::Inventory& inventory);
  // Sends a logged-in player a control message as it is, whatever its type (test support).
  void sendControl(std::uint64_t id, const protocol::Message& m);

  struct impl;

 private:
  explicit Server(std::unique_ptr<impl> p);
  std::unique_ptr<impl> p_;
};

}  // namespace testserver

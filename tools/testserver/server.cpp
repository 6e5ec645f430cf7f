/*
 * Runs a loopback game server on one asio io_context, driven by a single background thread. A TCP
 * acceptor spawns one coroutine per control connection, a UDP coroutine applies input batches, and
 * a 50 ms ticker advances the world and sends snapshots. Each connection goes through the optional
 * TLS handshake and one hello, answered with a welcome or an error; framed requests are then
 * answered through the fight rules and the player rules, and replies leave through a per-player
 * queue drained by one writer coroutine at a time. Player, area and account state is used only on
 * the server thread, so the public accessors either copy recorded messages under recordMu or post
 * their work to that thread and wait. Fault options start per-player timers after the welcome that
 * cut, corrupt or end the control stream, or change the player's state.
 */
#include "tools/testserver/server.h"

#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ssl.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <fmt/core.h>

#include "game/accounts/store.h"
#include "game/buildinfo/buildinfo.h"
#include "game/protocol/testing/protocol_testing.h"
#include "game/protocol/udp.h"
#include "game/world/map.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "tools/testserver/answers.h"
#include "tools/testserver/certs.h"
#include "tools/testserver/fights.h"

namespace testserver {

using asio::awaitable;
using asio::use_awaitable;
using asio::ip::tcp;
using asio::ip::udp;
using namespace std::chrono_literals;

// ---- Movement --------------------------------------------------------------------------

const world::Map& MovementArea() {
  // Built once on first use and shared: an 8192 by 8192 map with nothing on it. It is the ground
  // for applyInput and the template worldOf copies for areas without files, or when -area-ground
  // is off.
  static const world::Map area = [] {
    world::Map m;
    m.ID = "meadow";
    m.Name = "Meadow";
    m.Width = 8192;
    m.Height = 8192;
    return m;
  }();
  return area;
}

void applyInput(double& x, double& y, int& facing, const netcode::Input& in) {
  // Only the position comes from the shared step over the open meadow. Facing is set from the
  // input below, and stays as it was when the input does not move.
  const netcode::Moved moved = netcode::StepThrust(MovementArea(), in, x, y, {}, nullptr, "");
  x = moved.X;
  y = moved.Y;
  if (in.DX == 0 && in.DY == 0) return;
  // Facing 0..7 from south, turning toward east: (sin(f*45deg), cos(f*45deg)).
  static constexpr int facings[3][3] = {{5, 6, 7}, {4, 0, 0}, {3, 2, 1}};  // [dx+1][dy+1]
  // The table is indexed [dx+1][dy+1] with DX and DY in -1..1. DX 1, DY 0 gives facings[2][1] = 2
  // (east); DX 0, DY 1 gives facings[1][2] = 0 (south). The centre entry is never read, because a
  // still input returned above.
  facing = facings[in.DX + 1][in.DY + 1];
}

// ---- Server state ----------------------------------------------------------------------

namespace {

// One outgoing item of a control connection, written in order.
struct outgoing {
  // bytes go through TLS when it is on; raw bytes straight onto the TCP connection.
  enum class kind { bytes, raw, closeClean } what = kind::bytes;
  // The bytes to write; empty for closeClean.
  std::string data;
};

// One logged-in player and its control connection.
struct player : std::enable_shared_from_this<player> {
  // The read coroutine, the drain coroutine and the fault timers each hold a shared_ptr, so the
  // player lives until the last of them ends.
  explicit player(tcp::socket s) : socket(std::move(s)) {}

  tcp::socket socket;
  // The TLS stream wraps the socket by reference. It is declared after socket, so it is destroyed
  // first.
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
  // Once set, the socket is closed and the player is out of `players`. Every later queue call and
  // timer callback sees this and does nothing.
  bool closed = false;
  bool stopped = false;  // nothing more is written after a clean close
  // Items wait here until drain writes them. `writing` marks that a drain is running, so a second
  // one is never spawned.
  std::deque<outgoing> queue;
  bool writing = false;

  // id is 0 until the welcome. The key is the welcome's UDP key, used to open this player's
  // datagrams and seal its snapshots.
  std::uint64_t id = 0;
  protocol::Key key{};
  std::string name;
  std::string world;
  appearance::State appearance;
  // Unset until the first datagram that opens with the key; snapshots go only to players that have
  // one.
  std::optional<udp::endpoint> endpoint;
  // The start position on the open meadow; with -area-ground, serve replaces it with the area's
  // spawn.
  double x = 1200, y = 1200;
  int facing = 0;
  // Inputs are applied only when their epoch equals this value. Raising it (by a portal, the fault
  // timer or newGeneration) makes the client's earlier inputs stale.
  std::uint64_t generation = 1;
  std::uint64_t lastEpoch = 0, lastSeq = 0;  // the last input applied, acknowledged in snapshots
  playerRules rules;                          // the pack, the line and the plants of the rules
  fighter fight;                              // health, experience, attacks and bodies left
  std::uint64_t areaEpoch = 0;                // one more after every portal
  bool walk = false, crouch = false;          // the gait of the last input applied

  // Both helpers pick the TLS stream when there is one, so the rest of the code reads and writes
  // frames the same way with or without -plain.
  template <class Buffers>
  awaitable<void> readExactly(const Buffers& b) {
    if (tls) {
      co_await asio::async_read(*tls, b, use_awaitable);
    } else {
      co_await asio::async_read(socket, b, use_awaitable);
    }
  }
  template <class Buffers>
  awaitable<void> writeAll(const Buffers& b) {
    if (tls) {
      co_await asio::async_write(*tls, b, use_awaitable);
    } else {
      co_await asio::async_write(socket, b, use_awaitable);
    }
  }
};

// A control frame is a 4-byte big-endian length followed by the JSON. For example, 300 bytes of
// JSON give the prefix bytes 00 00 01 2C.
std::string frameOf(std::string_view json) {
  std::string out(4, '\0');
  const auto n = static_cast<std::uint32_t>(json.size());
  out[0] = static_cast<char>(n >> 24);
  out[1] = static_cast<char>(n >> 16);
  out[2] = static_cast<char>(n >> 8);
  out[3] = static_cast<char>(n);
  out.append(json);
  return out;
}

// Writes a parsed JSON value back out.
void writeJSON(base::json::Writer& w, const base::json::Value& v) {
  using T = base::json::Value::Type;
  // Recurses into arrays and objects. Members are written in their stored order, so overrideReply
  // keeps the reply's own member order.
  switch (v.type) {
    case T::Null:
      w.null();
      break;
    case T::Bool:
      w.value(v.boolean);
      break;
    case T::Unsigned:
      w.value(v.u);
      break;
    case T::Signed:
      w.value(v.i);
      break;
    case T::Float:
      w.value(v.f);
      break;
    case T::String:
      w.value(v.str);
      break;
    case T::Array:
      w.beginArray();
      for (const auto& item : v.items) writeJSON(w, item);
      w.endArray();
      break;
    case T::Object:
      w.beginObject();
      for (const auto& m : v.members) {
        w.key(m.first);
        writeJSON(w, m.second);
      }
      w.endObject();
      break;
  }
}

// The reply's JSON with the members of the override object put in place of its own (or
// added at the end).
base::Result<std::string> overrideReply(const std::string& json, const std::string& override) {
  // The encoded reply is parsed back so that members can be replaced by name. A parse failure of
  // the reply is reported as is, while the override's is wrapped with "reply".
  auto base = base::json::parse(json);
  auto over = base::json::parse(override);
  if (!base) return base::fail(base.error());
  if (!over) return base::fail(base::Error::wrap("reply", over.error()));
  if (!over->isObject()) return base::failf("reply: not a JSON object");
  // For each override member, the first base member with the same key takes its value, and keys
  // the reply lacks are appended. For example, {"type":"character_required"} on a welcome changes
  // only the type and keeps every other member.
  for (const auto& m : over->members) {
    auto it =
        std::find_if(base->members.begin(), base->members.end(), [&](const auto& b) { return b.first == m.first; });
    if (it != base->members.end()) {
      it->second = m.second;
    } else {
      base->members.push_back(m);
    }
  }
  base::json::Writer w;
  writeJSON(w, *base);
  if (w.error()) return base::fail(*w.error());
  return w.take();
}

// An evenly spread share of events: `next` is true for `percent` of calls.
struct spread {
  double percent = 0;
  double acc = 0;
  bool next() {
    if (percent <= 0) return false;
    acc += percent;
    if (acc >= 100.0) {
      acc -= 100.0;
      return true;
    }
    return false;
  }
};

}  // namespace

// Everything except the recorded messages and connectedCount is used only on the io thread; the
// public methods reach it through onServerThread.
struct Server::impl {
  asio::io_context io;
  Options opts;
  std::unique_ptr<asio::ssl::context> tlsContext;
  tcp::acceptor acceptor{io};
  udp::socket udpSocket{io};
  asio::steady_timer ticker{io};
  std::string caPath;
  std::uint16_t port = 0;
  std::thread thread;

  // Holds only welcomed players, keyed by ID; the UDP receiver and the ticker iterate it.
  std::map<std::uint64_t, std::shared_ptr<player>> players;
  std::map<std::string, std::string> accounts;  // normalised name -> password
  // IDs are handed out from 1001 upward in welcome order and never reused.
  std::uint64_t nextID = 1001;
  // Counts 50 ms ticks since start. It is stamped on snapshots and on return and recovery replies.
  std::uint64_t tick = 0;
  spread loss, duplicate;

  // Atomic so that connected() can read it from another thread without posting. It changes only
  // together with `players`, in serve and closePlayer.
  std::atomic<int> connectedCount{0};
  // Guards hellos, requests and batches, which the io thread appends to and the public accessors
  // copy from other threads.
  mutable std::mutex recordMu;
  std::vector<protocol::Message> hellos;
  std::vector<protocol::Message> requests;
  std::vector<ReceivedBatch> batches;

  std::filesystem::path ownedFolder;  // the temporary folder of the CA file, removed at the end

  // The areas players stand in: the map as the release in this process holds it (an open
  // meadow of that name when it does not) and its wildlife.
  struct areaWorld {
    std::shared_ptr<const world::Map> map;
    std::shared_ptr<const world::Map> ground;  // what players walk on
    std::unique_ptr<npc::Population> wildlife;
  };
  // Entries are made on first use by worldOf and never removed, so an area's wildlife keeps its
  // state after every player leaves.
  std::map<std::string, areaWorld> areas;

  // The io thread is stopped and joined before any member it uses is destroyed. The temporary CA
  // folder is removed last, with errors ignored.
  ~impl() {
    io.stop();
    if (thread.joinable()) thread.join();
    std::error_code ignored;
    if (!ownedFolder.empty()) std::filesystem::remove_all(ownedFolder, ignored);
  }

  // ---- Control connections ----

  void queue(const std::shared_ptr<player>& p, outgoing item) {
    // Items for a closed or cleanly ended connection are dropped, so timers and replies need not
    // check first.
    if (p->closed || p->stopped) return;
    p->queue.push_back(std::move(item));
    // At most one drain runs per player. It takes every item queued in the meantime, so items
    // leave in queue order.
    if (!p->writing) {
      p->writing = true;
      asio::co_spawn(io, drain(p), asio::detached);
    }
  }

  void queueMessage(const std::shared_ptr<player>& p, const protocol::Message& m) {
    auto json = protocol::encodeMessage(m);
    // A message that fails to encode is dropped without notice.
    if (json) queue(p, {outgoing::kind::bytes, frameOf(*json)});
  }

  void closePlayer(const std::shared_ptr<player>& p) {
    // Calling this again does nothing. The map entry is erased only while it still points to this
    // player, so a connection refused before the welcome (ID 0, never inserted) leaves the count
    // untouched.
    if (p->closed) return;
    p->closed = true;
    asio::error_code ignored;
    p->socket.close(ignored);
    auto it = players.find(p->id);
    if (it != players.end() && it->second == p) {
      players.erase(it);
      --connectedCount;
    }
  }

  // ---- The players' world ----

  areaWorld& worldOf(const std::string& id) {
    // Loads an area on its first request and caches it. Without an area file, an open meadow with
    // that ID and spawn (1200, 1200) is used instead, which matches a player's default start.
    auto it = areas.find(id);
    if (it != areas.end()) return it->second;
    areaWorld w;
    if (auto loaded = world::LoadArea(id)) {
      w.map = std::make_shared<world::Map>(std::move(*loaded));
    } else {
      auto open = std::make_shared<world::Map>(MovementArea());
      open->ID = id;
      open->Spawn = {1200, 1200};
      w.map = std::move(open);
    }
    // With -area-ground players walk the area's own map. Otherwise they walk the open meadow,
    // which keeps only ForceWalk and ForceDisarmed from the area.
    if (opts.areaGround) {
      w.ground = w.map;
    } else {
      // The open meadow, walked as the area asks: walking only, or without weapons.
      auto open = std::make_shared<world::Map>(MovementArea());
      open->ID = id;
      open->ForceWalk = w.map->ForceWalk;
      open->ForceDisarmed = w.map->ForceDisarmed;
      w.ground = std::move(open);
    }
    // The wildlife always lives on the area's own map, so animals keep to its scenery even while
    // players walk the open meadow.
    w.wildlife = std::make_unique<npc::Population>(npc::New(w.map));
    return areas.emplace(id, std::move(w)).first->second;
  }

  // The weapon the player holds where it stands (an area may disarm).
  std::string weaponOf(player& p) { return worldOf(p.world).map->EffectiveWeapon(p.rules.inventory.Weapon()); }

  // The fight rules work on a standing copy, and place writes the moved position and facing back.
  // Each call of step or returnToSafety must be followed by place, or the move is lost.
  standing standingOf(const player& p) const { return {p.id, p.x, p.y, p.facing}; }
  void place(player& p, const standing& at) {
    p.x = at.x;
    p.y = at.y;
    p.facing = at.facing;
  }

  // Everything is copied into the view, so the caller can read it after the call has left the io
  // thread.
  PlayerView viewOf(const player& p) const {
    PlayerView v;
    v.id = p.id;
    v.name = p.name;
    v.world = p.world;
    v.areaEpoch = p.areaEpoch;
    v.x = p.x;
    v.y = p.y;
    v.facing = p.facing;
    v.generation = p.generation;
    v.lastSeq = p.lastSeq;
    v.health = p.fight.health;
    v.defeated = p.fight.down();
    v.inventory = p.rules.inventory;
    v.progression = p.fight.progression;
    v.skills = p.fight.skills;
    v.bodies = p.fight.remains.Bodies;
    v.appearance = p.appearance;
    v.line = p.rules.line.Snapshot();
    return v;
  }

  // The player goes down: no attack, no line.
  void knockDown(player& p) {
    // A player already down is left as is, so a second defeat does not run fall again.
    if (p.fight.down()) return;
    fall(p.fight, worldOf(p.world).wildlife.get(), p.id);
    p.rules.line.Cancel();
  }

  // Copies the standing, runs the shared step and writes the result back, records the gait for
  // snapshots, and queues any combat and skills replies. Crouch is cleared while the player is
  // down.
  void applyStep(const std::shared_ptr<player>& p, const netcode::Input& in) {
    areaWorld& w = worldOf(p->world);
    standing at = standingOf(*p);
    const std::string weapon = weaponOf(*p);
    auto replies = step(p->fight, at, in, *w.ground, w.wildlife.get(), weapon, p->rules.inventory);
    place(*p, at);
    p->walk = in.Walk || w.ground->ForceWalk;
    p->crouch = in.Crouch && !p->fight.down();
    if (replies.empty()) return;
    for (const auto& r : replies) queueMessage(p, r);
  }

  // The reply to a portal request: the area change, or a "portal" reply with the reason.
  protocol::Message travel(player& p, const protocol::Message& m) {
    protocol::Message refused;
    refused.Type = "portal";
    // Refusals carry type "portal" and a text, with no state.
    if (p.fight.down()) {
      refused.Text = "You cannot travel while defeated.";
      return refused;
    }
    areaWorld& here = worldOf(p.world);
    std::optional<world::Portal> portal;
    // The portal is looked up only when the request names the player's current area and epoch. A
    // request sent before an earlier area change finds nothing and is refused.
    if (m.World == p.world && m.AreaEpoch == p.areaEpoch) portal = here.map->PortalInReach(m.PortalID, p.x, p.y);
    if (!portal || portal->ID != m.PortalID) {
      refused.Text = "There is no such portal within reach.";
      return refused;
    }
    // A portal without a target area leads to lantern-woodlands.
    const std::string target = portal->Area.empty() ? "lantern-woodlands" : portal->Area;
    auto next = world::LoadArea(target);
    if (!next) {
      refused.Text = next.error().text();
      return refused;
    }
    // The arrival point must leave room for a player's radius on the target map; otherwise nothing
    // changes.
    if (!next->WalkableRadius(portal->Arrival.X, portal->Arrival.Y, world::PlayerRadius)) {
      refused.Text = "Entrance is blocked";
      return refused;
    }

    // A new area and a new epoch; the client starts its inputs afresh there, so a new life
    // with nothing acknowledged yet.
    here.wildlife->ForgetTarget(p.id);
    p.world = target;
    ++p.areaEpoch;
    p.x = portal->Arrival.X;
    p.y = portal->Arrival.Y;
    ++p.generation;
    // lastEpoch takes the new generation and lastSeq becomes 0. The client's first input of the
    // new life, sequence 1, therefore compares greater and is applied.
    p.lastEpoch = p.generation;
    p.lastSeq = 0;
    // Attacks in progress and the fishing line do not carry over to the new area.
    p.fight.thrust = {};
    p.fight.bow = {};
    p.fight.shot.reset();
    p.rules.line.Cancel();
    // Only the area and garden rules come from the new area; the inventory and the rest of p.rules
    // are kept.
    playerRules arrived = rulesFor(target);
    p.rules.area = std::move(arrived.area);
    p.rules.garden = std::move(arrived.garden);

    protocol::Message change;
    change.Type = "area";
    change.AreaEpoch = p.areaEpoch;
    change.World = target;
    change.AssetVersion = next->AssetVersion;
    change.Entities = {entityOf(p)};
    // The body map is drawn on the target's map. Going through worldOf also makes the target's
    // wildlife exist before the first snapshot there.
    change.BodyMap = p.fight.remains.Map(*worldOf(target).map);
    return change;
  }

  // describe gives the fight's part, and the rest comes from the connection's own state. Crouch is
  // cleared again while down, because a defeat between inputs leaves p.crouch as it was.
  protocol::Entity entityOf(player& p) {
    protocol::Entity e = describe(p.fight, standingOf(p), weaponOf(p));
    e.Name = p.name;
    e.Asset = std::string(p.appearance.Asset());
    e.Generation = p.generation;
    e.Appearance = p.appearance;
    e.Outfit = p.rules.inventory.Outfit();
    e.Fishing = p.rules.line.Snapshot();
    e.Walk = p.walk;
    e.Crouch = p.crouch && !p.fight.down();
    return e;
  }

  // The answer to a request about the player's own body: a portal, a return or a recovery.
  std::optional<protocol::Message> answerBody(player& p, const protocol::Message& m) {
    // Only portal, return and recover are answered here. nullopt hands every other type on to the
    // player rules in serve.
    if (m.Type == "portal") return travel(p, m);
    if (m.Type == "return") {
      areaWorld& w = worldOf(p.world);
      // The body left behind looks like the player at this moment: position, facing, appearance
      // and outfit.
      remains::View look;
      look.X = p.x;
      look.Y = p.y;
      look.Facing = p.facing;
      look.Appearance = p.appearance;
      look.Outfit = p.rules.inventory.Outfit();
      standing at = standingOf(p);
      // returnToSafety may move the standing and raise generation; place copies the move back to
      // the player.
      protocol::Message r = returnToSafety(p.fight, at, p.generation, *w.map, look, p.rules.inventory, tick);
      place(p, at);
      return r;
    }
    if (m.Type == "recover") return recover(p.fight, standingOf(p), m.BodyID, *worldOf(p.world).map, p.rules.inventory, tick);
    return std::nullopt;
  }

  awaitable<void> drain(std::shared_ptr<player> p) {
    try {
      // Loops while items remain, so items queued while a write is suspended are sent by this same
      // run.
      while (!p->queue.empty() && !p->closed && !p->stopped) {
        outgoing item = std::move(p->queue.front());
        p->queue.pop_front();
        if (item.what == outgoing::kind::bytes) {
          co_await p->writeAll(asio::buffer(item.data));
          continue;
        }
        if (item.what == outgoing::kind::raw) {
          co_await asio::async_write(p->socket, asio::buffer(item.data), use_awaitable);
          continue;
        }
        if (item.what == outgoing::kind::closeClean) {
          // The end of the stream between frames (under TLS too, at a record boundary);
          // the socket stays open until the client closes it, so nothing it still sends
          // turns the end into a reset.
          asio::error_code ignored;
          p->socket.shutdown(tcp::socket::shutdown_send, ignored);
          // Clearing the queue and setting stopped turn every later queue call into a no-op.
          p->queue.clear();
          p->stopped = true;
          break;
        }
        // Any other kind closes the connection.
        closePlayer(p);
      }
    } catch (const std::exception&) {
      // A failed write closes the connection; the read pending in serve then fails too and ends
      // that coroutine.
      closePlayer(p);
    }
    // Cleared last, so the next queue call spawns a fresh drain.
    p->writing = false;
  }

  awaitable<protocol::Message> readFrame(std::shared_ptr<player> p) {
    std::array<std::uint8_t, 4> prefix{};
    co_await p->readExactly(asio::buffer(prefix));
    const std::uint32_t n =
        std::uint32_t{prefix[0]} << 24 | std::uint32_t{prefix[1]} << 16 | std::uint32_t{prefix[2]} << 8 | prefix[3];
    // A zero length, or one above MaxFrameSize, throws before any body is read. The throw ends
    // serve, which closes the connection.
    if (n == 0 || n > protocol::MaxFrameSize) throw std::runtime_error("invalid frame length");
    std::string body(n, '\0');
    co_await p->readExactly(asio::buffer(body));
    auto m = protocol::decodeMessage(body);
    if (!m) throw std::runtime_error(m.error().text());
    co_return std::move(*m);
  }

  // The account rules of this server; the error text for the player, or none.
  std::optional<std::string> admit(const protocol::Message& hello, std::string& name) {
    // The development login takes any trimmed, non-empty name and makes no account.
    if (hello.Action == "dev") {
      name = std::string(base::trimSpace(hello.Name));
      if (name.empty()) return "Enter a character name for the development login.";
      return std::nullopt;
    }
    if (hello.Action != "login" && hello.Action != "register") return "Unknown login action.";
    // Names are normalized before both the validity check and the lookup, so logins that differ
    // only in case meet the same account.
    name = accounts::Normalize(hello.Username);
    if (!accounts::ValidUsername(name)) return "Player names are 3 to 24 letters, digits or underscores.";
    if (hello.Password.empty()) return "Enter a password.";
    auto it = accounts.find(name);
    // register refuses a name that is taken. login makes the account on a name's first use and
    // checks the password on every later use.
    if (hello.Action == "register") {
      if (it != accounts.end()) return "That player name is taken.";
      accounts.emplace(name, hello.Password);
      return std::nullopt;
    }
    if (it == accounts.end()) {
      accounts.emplace(name, hello.Password);  // the first login makes the account
      return std::nullopt;
    }
    if (it->second != hello.Password) return "Wrong player name or password.";
    return std::nullopt;
  }

  awaitable<void> serve(std::shared_ptr<player> p) {
    try {
      // The handshake, the hello and everything after run in this one coroutine. Any exception,
      // including the client closing, lands in the catch below and closes the player.
      if (p->tls) co_await p->tls->async_handshake(asio::ssl::stream_base::server, use_awaitable);
      protocol::Message hello = co_await readFrame(p);
      {
        std::lock_guard lock(recordMu);
        // Every hello is recorded, including those then refused.
        hellos.push_back(hello);
      }
      if (opts.muteLogin) {
        std::array<std::uint8_t, 1> sink{};
        // The loop ends only when a read throws, that is, when the client closes; no reply is ever
        // queued.
        for (;;) co_await p->readExactly(asio::buffer(sink));
      }
      protocol::Message reply;
      std::string name;
      // A wrong message type or protocol version is refused before the account rules run.
      if (hello.Type != "hello" || hello.Version != protocol::ProtocolVersion) {
        reply.Type = "error";
        reply.Text = fmt::format("Expected protocol v{} account hello.", protocol::ProtocolVersion);
      } else if (auto refused = admit(hello, name)) {
        reply.Type = "error";
        reply.Text = *refused;
      } else {
        std::array<std::uint8_t, 32> key{};
        // A fresh 32-byte random key for each welcome, sent as lowercase hex and kept as the
        // player's UDP key.
        RAND_bytes(key.data(), static_cast<int>(key.size()));
        reply.Type = "welcome";
        reply.ID = nextID++;
        reply.UDPKey = base::hexLower(key);
        reply.FECMode = opts.fecMode;
        reply.FECParity = opts.fecParity;
        reply.FECPercent = opts.fecPercent;
        reply.Version = protocol::ProtocolVersion;
        reply.Release = buildinfo::Release();
        reply.World = hello.World;
        reply.AssetVersion = hello.AssetVersion;
        reply.Health = {100, 100};
        reply.Skills = skills::State{};
        reply.Progression = progression::State{};
        // rulesFor builds the area's starting rules and pack, and copper is set after it. The
        // spawn is used only with -area-ground; otherwise the default (1200, 1200) stays.
        p->rules = rulesFor(hello.World);
        if (opts.areaGround) {
          const world::Point spawn = worldOf(hello.World).map->Spawn;
          p->x = spawn.X;
          p->y = spawn.Y;
        }
        p->rules.inventory.Copper = opts.copper;
        // Makes sure the area and its wildlife exist before the first tick or datagram.
        worldOf(hello.World);
        reply.Inventory = p->rules.inventory;
        p->id = reply.ID;
        std::copy(key.begin(), key.end(), p->key.begin());
        p->name = name;
        p->world = hello.World;
        p->appearance = hello.Appearance;
      }
      auto json = protocol::encodeMessage(reply);
      if (!json) throw std::runtime_error(json.error().text());
      std::string text = *json;
      // The override applies to error replies too. A failing merge ends the connection without
      // sending any reply.
      if (!opts.reply.empty()) {
        auto merged = overrideReply(text, opts.reply);
        if (!merged) throw std::runtime_error(merged.error().text());
        text = *merged;
      }
      queue(p, {outgoing::kind::bytes, frameOf(text)});
      // Refused connections never enter `players`, so they get no snapshots and no faults.
      if (reply.Type != "welcome") {
        // The client ends the connection after a refusal; this side only waits for it.
        std::array<std::uint8_t, 1> sink{};
        for (;;) co_await p->readExactly(asio::buffer(sink));
      }
      // From here on the UDP receiver accepts this player's datagrams.
      players[p->id] = p;
      ++connectedCount;
      startFaults(p);
      // With -stall-reads the coroutine ends without reaching closePlayer. The player stays
      // connected and keeps getting ticks and snapshots, but nothing it sends on the control
      // connection is read.
      if (opts.stallReads) co_return;
      for (;;) {
        protocol::Message m = co_await readFrame(p);
        {
          std::lock_guard lock(recordMu);
          // Each request is recorded before it is answered.
          requests.push_back(m);
        }
        if (m.Type == "chat") {
          protocol::Message echo;
          echo.Type = "chat";
          echo.Name = p->name;
          echo.Text = m.Text;
          echo.ID = p->id;
          queueMessage(p, echo);
        } else if (m.Type == "area_ready") {
          // The client has loaded the area it was moved to; nothing waits for it here.
        } else if (auto body = answerBody(*p, m)) {
          queueMessage(p, *body);
        } else if (auto answered = answer(p->rules, m, p->x, p->y, tick)) {
          queueMessage(p, *answered);
        }
      }
    } catch (const std::exception&) {
    }
    closePlayer(p);
  }

  // Zero or negative seconds turn the fault off. The callback keeps the timer and player alive
  // through its capture, and skips fn on a timer error or once the player has closed.
  void after(const std::shared_ptr<player>& p, double seconds, std::function<void()> fn) {
    if (seconds <= 0) return;
    auto timer = std::make_shared<asio::steady_timer>(io);
    timer->expires_after(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    timer->async_wait([timer, p, fn = std::move(fn)](const asio::error_code& ec) {
      if (!ec && !p->closed) fn();
    });
  }

  void startFaults(const std::shared_ptr<player>& p) {
    // The clean close goes through the queue, so the stream ends between frames, after everything
    // already queued.
    after(p, opts.closeAfter, [this, p] { queue(p, {outgoing::kind::closeClean, {}}); });
    after(p, opts.cutFrameAfter, [this, p] {
      // A 104-byte frame (the 4-byte prefix plus 100 spaces), of which only the first 20 bytes are
      // sent before the clean close.
      std::string frame = frameOf(std::string(100, ' '));
      queue(p, {outgoing::kind::bytes, frame.substr(0, 20)});
      queue(p, {outgoing::kind::closeClean, {}});
    });
    after(p, opts.cutRecordAfter, [this, p] {
      // The header of a 256-byte application-data record and its first 10 bytes.
      std::string record = {0x17, 0x03, 0x03, 0x01, 0x00};
      record.append(10, '\x5a');
      queue(p, {outgoing::kind::raw, record});
      queue(p, {outgoing::kind::closeClean, {}});
    });
    after(p, opts.badFrameAfter, [this, p] {
      // frameOf("") gives just the 4-byte prefix, which is then overwritten with -bad-frame-length
      // in big-endian order. The short chat body that follows does not match that length.
      std::string header = frameOf("");
      const std::uint32_t n = opts.badFrameLength;
      header[0] = static_cast<char>(n >> 24);
      header[1] = static_cast<char>(n >> 16);
      header[2] = static_cast<char>(n >> 8);
      header[3] = static_cast<char>(n);
      queue(p, {outgoing::kind::bytes, header + "{\"type\":\"chat\"}"});
    });
    // Only the generation changes; inputs the client still numbers under the old life stop being
    // applied.
    after(p, opts.newGenerationAfter, [p] { ++p->generation; });
    // Moves the player 600 units east without consulting the ground.
    after(p, opts.teleportAfter, [p] { p->x += 600; });
    after(p, opts.defeatAfter, [this, p] {
      knockDown(*p);
    });
  }

  awaitable<void> accept() {
    for (;;) {
      // Accept errors are retried; the loop ends once the acceptor has been closed.
      auto [ec, socket] = co_await acceptor.async_accept(asio::experimental::as_tuple(use_awaitable));
      if (ec) {
        if (!acceptor.is_open()) co_return;
        continue;
      }
      asio::error_code ignored;
      // Disables the Nagle delay so that small frames go out at once.
      socket.set_option(tcp::no_delay(true), ignored);
      auto p = std::make_shared<player>(std::move(socket));
      // The TLS stream is created here, but its handshake runs in serve.
      if (tlsContext) p->tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(p->socket, *tlsContext);
      asio::co_spawn(io, serve(p), asio::detached);
    }
  }

  // ---- Datagrams ----

  void sendDatagram(const udp::endpoint& to, const std::vector<std::uint8_t>& d) {
    // Loss is decided first, so a dropped datagram is never duplicated, and the duplicate counter
    // advances only for datagrams actually sent.
    if (loss.next()) return;
    asio::error_code ignored;
    udpSocket.send_to(asio::buffer(d), to, 0, ignored);
    if (duplicate.next()) udpSocket.send_to(asio::buffer(d), to, 0, ignored);
  }

  awaitable<void> receive() {
    std::vector<std::uint8_t> buffer(2048);
    for (;;) {
      udp::endpoint from;
      auto [ec, n] = co_await udpSocket.async_receive_from(asio::buffer(buffer), from,
                                                           asio::experimental::as_tuple(use_awaitable));
      if (ec) {
        if (!udpSocket.is_open()) co_return;
        continue;
      }
      std::span<const std::uint8_t> datagram(buffer.data(), n);
      // The player is found by the ID the datagram states, and Open then checks the datagram with
      // that player's key. Unknown IDs, failed opens and other kinds are dropped without a reply.
      auto it = players.find(protocol::DatagramID(datagram));
      if (it == players.end()) continue;
      auto& p = it->second;
      auto opened = protocol::Open(datagram, p->id, p->key);
      if (!opened || opened->kind != protocol::InputBatchKind) continue;
      if (!p->endpoint) p->endpoint = from;  // learned from the first authentic datagram
      auto inputs = protocol::testsupport::DecodeInputs(opened->payload);
      if (!inputs) continue;
      {
        std::lock_guard lock(recordMu);
        // Batches are recorded whole, before the filtering below.
        batches.push_back({p->id, opened->sequence, *inputs});
      }
      // Only inputs of the current life are applied, and only those are acknowledged: the
      // client numbers a new life's inputs on from the acknowledged one.
      for (const auto& in : *inputs) {
        if (in.Epoch != p->generation) continue;
        // Pairs compare epoch first, then sequence. With lastEpoch 1 and lastSeq 40 and a new
        // generation 2, input (2, 1) is applied, while the same (2, 1) resent in a later batch is
        // skipped, so each input is applied once.
        if (std::pair(in.Epoch, in.Seq) <= std::pair(p->lastEpoch, p->lastSeq)) continue;
        p->lastEpoch = in.Epoch;
        p->lastSeq = in.Seq;
        applyStep(p, in);
      }
    }
  }

  void sendSnapshot(player& p) {
    protocol::Message m;
    m.Type = "snapshot";
    m.Tick = tick;
    m.Ack = p.lastSeq;
    m.World = p.world;
    m.AreaEpoch = p.areaEpoch;
    // The player's own entity comes first, then the wildlife inside the map's interest rectangle
    // around it.
    m.Entities.push_back(entityOf(p));
    const areaWorld& w = worldOf(p.world);
    w.wildlife->AppendNearby(m.Entities, w.map->InterestRect(p.x, p.y));
    m.Bodies = p.fight.remains.Nearby(*w.map, p.x, p.y);
    // Picked plants are reported only when the rules have both an area and a garden.
    if (p.rules.garden && p.rules.area) m.PickedPlants = p.rules.garden->Nearby(p.rules.area->InterestRect(p.x, p.y));
    std::vector<std::uint8_t> object = protocol::testsupport::MarshalSnapshot(m);
    if (opts.compress) {
      auto compressed = protocol::testsupport::CompressSnapshot(object);
      // A failed compression or sharding skips this tick's snapshot for the player; the next tick
      // tries again.
      if (!compressed) return;
      object = std::move(*compressed);
    }
    auto shards = protocol::testsupport::ShardSnapshot(object, opts.fecMode, opts.fecParity, opts.fecPercent);
    if (!shards) return;
    // endpoint is set here, because tickLoop calls this only for players that have one. Each shard
    // goes through sendDatagram, so loss and duplication apply per shard.
    for (const auto& d : protocol::testsupport::SealShards(p.id, tick, *shards, p.key)) sendDatagram(*p.endpoint, d);
  }

  // Advances the wildlife of every area around the players standing in it, lands the
  // boars' blows and advances the players' health.
  void advanceWorld(double dt) {
    // Only players who are up are bodies the wildlife sees. up[id] below makes an empty list for
    // areas with nobody up, so their animals still update.
    std::map<std::string, std::vector<world::Body>> up;
    for (const auto& [id, p] : players) {
      if (!p->fight.down()) up[p->world].push_back({.ID = p->id, .X = p->x, .Y = p->y, .Radius = world::PlayerRadius});
    }
    for (auto& [id, w] : areas) w.wildlife->Update(dt, up[id]);
    for (auto& [id, p] : players) {
      areaWorld& w = worldOf(p->world);
      // Each player takes only the blows aimed at its ID in its own area. A blow that downs the
      // player also cancels its line.
      for (const npc::Hit& hit : w.wildlife->Hits()) {
        if (hit.Target != p->id) continue;
        hurt(p->fight, hit.Damage, p->rules.inventory, w.wildlife.get(), p->id);
        if (p->fight.down()) p->rules.line.Cancel();
      }
      // Health advances every tick, with whether the area's wildlife threatens the player passed
      // as `threatened`.
      advance(p->fight, dt, w.wildlife->Threatens(p->id));
    }
  }

  awaitable<void> tickLoop() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      // Deadlines are absolute, 50 ms apart from the start, so a late wake-up does not push later
      // ticks back.
      next += 50ms;
      ticker.expires_at(next);
      auto [ec] = co_await ticker.async_wait(asio::experimental::as_tuple(use_awaitable));
      // Cancellation, as io.stop in ~impl causes, ends the loop.
      if (ec) co_return;
      ++tick;
      // The world advances before the rules and the snapshots, so each snapshot shows the state
      // after its tick's step.
      advanceWorld(0.05);
      for (auto& [id, p] : players) {
        if (auto changed = advance(p->rules, 0.05, p->x, p->y, tick)) queueMessage(p, *changed);
      }
      // -silent stops only the sending; the world still advances.
      if (opts.silent) continue;
      for (auto& [id, p] : players) {
        if (p->endpoint && !p->closed) sendSnapshot(*p);
      }
    }
  }
};

// ---- Lifecycle -------------------------------------------------------------------------

Server::Server(std::unique_ptr<impl> p) : p_(std::move(p)) {}
Server::~Server() = default;

base::Result<std::unique_ptr<Server>> Server::Start(Options options) {
  // Options built in code are checked here even when ParseOptions has already checked them.
  if (auto s = options.check(); !s) return base::fail(s.error());
  auto p = std::make_unique<impl>();
  p->opts = std::move(options);
  p->loss.percent = p->opts.loss;
  p->duplicate.percent = p->opts.duplicate;

  // TCP and UDP on one port of the loopback address; with port 0, a free pair is found.
  const auto loopback = asio::ip::make_address_v4("127.0.0.1");
  asio::error_code ec;
  // With port 0 the system chooses the TCP port, and that port may be taken for UDP; the pair is
  // then retried, up to 20 times. A fixed port gets one try. Closing both sockets first makes each
  // attempt start clean.
  for (int attempt = 0; attempt < 20; ++attempt) {
    p->acceptor.close(ec);
    p->udpSocket.close(ec);
    p->acceptor.open(tcp::v4(), ec);
    if (!ec) p->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) p->acceptor.bind(tcp::endpoint(loopback, p->opts.port), ec);
    if (!ec) p->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // A TCP failure ends Start at once, on any attempt.
    if (ec) return base::failf("listen on 127.0.0.1:{}: {}", p->opts.port, ec.message());
    p->port = p->acceptor.local_endpoint().port();
    p->udpSocket.open(udp::v4(), ec);
    if (!ec) p->udpSocket.bind(udp::endpoint(loopback, p->port), ec);
    if (!ec) break;
    if (p->opts.port != 0) return base::failf("listen on udp 127.0.0.1:{}: {}", p->port, ec.message());
  }
  // After 20 failed UDP binds, the last error is reported.
  if (ec) return base::failf("no free port for TCP and UDP: {}", ec.message());

  if (!p->opts.plain) {
    auto certs = makeCertificates();
    if (!certs) return base::fail(certs.error());
    std::filesystem::path ca = p->opts.caOut;
    // Without -ca-out the CA file goes into a fresh folder made by mkdtemp, which ~impl removes.
    if (ca.empty()) {
      std::string dir = (std::filesystem::temp_directory_path() / "testserver-XXXXXX").string();
      if (mkdtemp(dir.data()) == nullptr) return base::fail(base::systemError("mkdtemp", dir, errno));
      p->ownedFolder = dir;
      ca = std::filesystem::path(dir) / "ca.pem";
    }
    {
      std::ofstream out(ca, std::ios::binary | std::ios::trunc);
      out << certs->caPEM;
      // A failed flush is reported before any client is told the CA path.
      if (!out.flush()) return base::fail(base::systemError("write", ca.string(), errno));
    }
    p->caPath = ca.string();
    p->tlsContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    // Clients that cannot speak TLS 1.3 are refused at the handshake.
    SSL_CTX_set_min_proto_version(p->tlsContext->native_handle(), TLS1_3_VERSION);
    p->tlsContext->use_certificate_chain(asio::buffer(certs->leafPEM), ec);
    if (!ec) p->tlsContext->use_private_key(asio::buffer(certs->keyPEM), asio::ssl::context::pem, ec);
    if (ec) return base::failf("TLS certificate: {}", ec.message());
  }

  impl* s = p.get();
  // The three coroutines are spawned before the thread starts. From then on only the io thread
  // touches impl's state, apart from the recorded messages and the counter.
  asio::co_spawn(p->io, s->accept(), asio::detached);
  asio::co_spawn(p->io, s->receive(), asio::detached);
  asio::co_spawn(p->io, s->tickLoop(), asio::detached);
  p->thread = std::thread([s] { s->io.run(); });
  return std::unique_ptr<Server>(new Server(std::move(p)));
}

std::uint16_t Server::port() const { return p_->port; }
std::string Server::address() const { return fmt::format("127.0.0.1:{}", p_->port); }
std::string Server::caFile() const { return p_->caPath; }

std::vector<protocol::Message> Server::hellos() const {
  std::lock_guard lock(p_->recordMu);
  return p_->hellos;
}

std::vector<protocol::Message> Server::requests() const {
  std::lock_guard lock(p_->recordMu);
  return p_->requests;
}

int Server::connected() const { return p_->connectedCount.load(); }

std::vector<ReceivedBatch> Server::batches() const {
  std::lock_guard lock(p_->recordMu);
  return p_->batches;
}

namespace {

// Runs fn on the server's thread and returns what it returns.
template <class Fn>
auto onServerThread(asio::io_context& io, Fn fn) {
  // Must not be called from the io thread: get() would wait for a task that thread could then
  // never run. The task is captured by reference and lives until get() returns, after it has run.
  std::packaged_task<decltype(fn())()> task(std::move(fn));
  auto result = task.get_future();
  asio::post(io, [&task] { task(); });
  return result.get();
}

}  // namespace

std::uint64_t Server::tick() const {
  // tick is a plain field, so it is read on the io thread rather than here.
  return onServerThread(p_->io, [this] { return p_->tick; });
}

std::optional<PlayerView> Server::playerView(std::uint64_t id) const {
  return onServerThread(p_->io, [this, id]() -> std::optional<PlayerView> {
    auto it = p_->players.find(id);
    if (it == p_->players.end()) return std::nullopt;
    // viewOf copies the state, so the view stays valid after the lambda returns.
    return p_->viewOf(*it->second);
  });
}

std::vector<PlayerView> Server::players() const {
  return onServerThread(p_->io, [this] {
    std::vector<PlayerView> out;
    for (const auto& [id, p] : p_->players) out.push_back(p_->viewOf(*p));
    return out;
  });
}

std::vector<protocol::Entity> Server::wildlife(std::string_view area) const {
  return onServerThread(p_->io, [this, area] {
    auto it = p_->areas.find(std::string(area));
    if (it == p_->areas.end()) return std::vector<protocol::Entity>{};
    const auto& w = it->second;
    // Reports every animal of an area that is already loaded. An area no player has entered yet
    // gives an empty list rather than being loaded.
    return w.wildlife->Nearby({0, 0, w.map->Width, w.map->Height});
  });
}

// Only the position changes; facing, generation and acknowledgements stay as they were, and an
// unknown ID is ignored.
void Server::place(std::uint64_t id, double x, double y) {
  onServerThread(p_->io, [this, id, x, y] {
    auto it = p_->players.find(id);
    if (it == p_->players.end()) return;
    it->second->x = x;
    it->second->y = y;
  });
}

void Server::newGeneration(std::uint64_t id) {
  onServerThread(p_->io, [this, id] {
    auto it = p_->players.find(id);
    if (it != p_->players.end()) ++it->second->generation;
  });
}

void Server::move(std::uint64_t id, double dx, double dy) {
  onServerThread(p_->io, [this, id, dx, dy] {
    auto it = p_->players.find(id);
    if (it == p_->players.end()) return;
    it->second->x += dx;
    it->second->y += dy;
  });
}

void Server::defeat(std::uint64_t id) {
  onServerThread(p_->io, [this, id] {
    auto it = p_->players.find(id);
    // knockDown also cancels the fishing line, which fall alone does not.
    if (it != p_->players.end()) p_->knockDown(*it->second);
  });
}

void Server::setInventory(std::uint64_t id, const items::Inventory& inventory) {
  // inventory is captured by reference, which holds because the call waits. The player also gets
  // an "inventory" message so the client sees the new pack.
  onServerThread(p_->io, [this, id, &inventory] {
    auto it = p_->players.find(id);
    if (it == p_->players.end()) return;
    it->second->rules.inventory = inventory;
    protocol::Message m;
    m.Type = "inventory";
    m.Inventory = inventory;
    p_->queueMessage(it->second, m);
  });
}

void Server::sendControl(std::uint64_t id, const protocol::Message& m) {
  // The message is sent on the control connection as given, with no check of its type.
  onServerThread(p_->io, [this, id, &m] {
    auto it = p_->players.find(id);
    if (it != p_->players.end()) p_->queueMessage(it->second, m);
  });
}

}  // namespace testserver

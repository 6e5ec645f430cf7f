// The server's world against the client's own session over loopback, in the sample
// release's areas: a rabbit hunted with the spear, a portal to another area, and a player
// defeated who returns and recovers the body.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include <filesystem>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "game/client/net/session.h"
#include "game/npc/population.h"
#include "game/world/map.h"
#include "internal/subprocess/subprocess.h"
#include "tools/release-tool/sample.h"
#include "tools/testserver/server.h"

namespace testserver {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// The sample release of this build, written once for this test program (for the
// program's -assets-dir too) and removed at its end.
struct sampleOnDisk {
  sampleOnDisk() {
    folder = (std::filesystem::temp_directory_path() / "testserver-sample-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp " + folder);
    const auto build = buildinfo::Release();
    if (auto s = releasetool::sampleRelease(static_cast<std::uint64_t>(build)).write(folder); !s) {
      throw std::runtime_error(s.error().text());
    }
    auto opened = assetpack::OpenInstalled(folder, build);
    if (!opened) throw std::runtime_error(opened.error().text());
    release.emplace(std::move(*opened));
  }
  ~sampleOnDisk() {
    release->Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::optional<assetpack::Release> release;
};

// The sample release, installed as the area files of this process.
const sampleOnDisk& sample() {
  static sampleOnDisk s;
  areas::UsePacks(*s.release);
  return s;
}

// A client session that plays by hand: inputs made here, messages kept in arrival order.
class player {
 public:
  explicit player(Options o = {}) {
    sample();
    o.port = 0;
    o.plain = true;
    auto s = Server::Start(std::move(o));
    if (!s) {
      ADD_FAILURE() << s.error().text();
      return;
    }
    server = std::move(*s);
    login(server->address());
    EXPECT_TRUE(until([&] { return server->playerView(id()).has_value(); }));
  }
  // A session with a server elsewhere (no view of it).
  explicit player(const std::string& address) { login(address); }

  void login(const std::string& address) {
    auto woods = world::LoadArea("lantern-woodlands");
    if (!woods) {
      ADD_FAILURE() << woods.error().text();
      return;
    }
    client::credentials dev;
    dev.Action = "dev";
    dev.Name = "Hunter";
    auto live = client::connect({}, address, {"lantern-woodlands", woods->AssetVersion}, dev);
    if (!live) {
      ADD_FAILURE() << live.error().text();
      return;
    }
    session = *live;
  }
  ~player() {
    if (session) session->close();
  }

  std::uint64_t id() const { return session ? session->id : 0; }
  PlayerView view() const { return server->playerView(id()).value_or(PlayerView{}); }

  // Waits for a condition, taking messages meanwhile; false after the deadline.
  bool until(const std::function<bool()>& cond, clock::duration limit = 10s) {
    const auto end = clock::now() + limit;
    while (!cond()) {
      if (clock::now() > end) return false;
      drain();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // The first message of a type not yet taken, waiting for it.
  std::optional<protocol::Message> take(std::string_view type, clock::duration limit = 10s) {
    std::optional<protocol::Message> found;
    until(
        [&] {
          for (auto it = inbox.begin(); it != inbox.end(); ++it) {
            if (it->Type == type) {
              found = std::move(*it);
              inbox.erase(it);
              return true;
            }
          }
          return false;
        },
        limit);
    return found;
  }

  // The next snapshot that satisfies a condition.
  std::optional<protocol::Message> snapshot(const std::function<bool(const protocol::Message&)>& cond) {
    std::optional<protocol::Message> found;
    until([&] {
      if (last && cond(*last)) found = last;
      return found.has_value();
    });
    return found;
  }

  // Sends n inputs like `in` for the player's current life, 12 at a time, each batch until
  // the server has applied it.
  void inputs(int n, netcode::Input in) {
    while (n > 0) {
      const PlayerView v = view();
      std::vector<netcode::Input> batch;
      for (int i = 0; i < std::min(n, 12); ++i) {
        netcode::Input next = in;
        next.Epoch = v.generation;
        next.Seq = v.lastSeq + 1 + static_cast<std::uint64_t>(i);
        next.Attack = in.Attack && (held || i == 0);
        batch.push_back(next);
      }
      const std::uint64_t lastSeq = batch.back().Seq;
      session->sendInputs(batch);
      if (!until([&] { return view().lastSeq >= lastSeq; }, 200ms)) continue;  // sent again
      n -= static_cast<int>(batch.size());
      in.Attack = in.Attack && held;
    }
  }

  // Walks in steps of one axis at a time until within `near` units of (x, y).
  void walkTo(double x, double y, double near = 3) {
    for (int i = 0; i < 2000; ++i) {
      const PlayerView v = view();
      const double dx = x - v.x, dy = y - v.y;
      if (std::abs(dx) <= near && std::abs(dy) <= near) return;
      netcode::Input in;
      if (std::abs(dx) > near) in.DX = dx > 0 ? 1 : -1;
      if (std::abs(dy) > near) in.DY = dy > 0 ? 1 : -1;
      const double far = std::max(std::abs(dx), std::abs(dy));
      inputs(far > 48 ? 12 : 1, in);
    }
    ADD_FAILURE() << "never reached " << x << ", " << y;
  }

  void send(protocol::Message m) { ASSERT_TRUE(session->send(std::move(m))); }

  std::unique_ptr<Server> server;
  std::shared_ptr<client::session> session;
  std::vector<protocol::Message> inbox;  // control messages not yet taken
  std::optional<protocol::Message> last;  // the latest snapshot
  bool held = false;                      // the attack is held through a batch (the bow)

 private:
  void drain() {
    if (!session) return;
    while (auto m = session->messages.tryPop()) {
      if (m->Type == "snapshot") {
        last = std::move(*m);
      } else {
        inbox.push_back(std::move(*m));
      }
    }
  }
};

const protocol::Entity* entity(const protocol::Message& m, std::uint64_t id) {
  for (const auto& e : m.Entities) {
    if (e.ID == id) return &e;
  }
  return nullptr;
}

TEST(World, RabbitInTheSnapshotsIsHuntedWithTheSpear) {
  player p;
  ASSERT_TRUE(p.session);
  // The level-0 rabbit north-east of the green; standing still, a thrust always lands.
  constexpr std::uint64_t rabbit = npc::WildlifeBit;
  const auto where = [&] {
    for (const auto& e : p.server->wildlife("lantern-woodlands")) {
      if (e.ID == rabbit) return e;
    }
    return protocol::Entity{};
  };
  ASSERT_EQ(where().Asset, "rabbit");

  std::optional<protocol::Message> hit;
  for (int round = 0; round < 200 && !hit; ++round) {
    const protocol::Entity r = where();
    const PlayerView v = p.view();
    const double dx = r.X - v.x, dy = r.Y - v.y;
    if (std::hypot(dx, dy) > 40) {
      p.walkTo(r.X - 30, r.Y, 8);
      continue;
    }
    const double k = std::round(std::atan2(dx, dy) / (std::numbers::pi / 4));
    p.inputs(15, {.Attack = true, .Facing = static_cast<std::uint8_t>((static_cast<int>(k) + 8) % 8)});
    if (auto m = p.take("combat", 100ms); m && m->Text.starts_with("Rabbit hit.")) hit = m;
  }
  ASSERT_TRUE(hit) << "the rabbit was never hit";
  EXPECT_TRUE(hit->Text.starts_with("Rabbit hit. +100 XP. ")) << hit->Text;
  ASSERT_TRUE(hit->Progression && hit->Inventory);
  EXPECT_TRUE(p.until([&] { return p.view().progression.TotalXP == hit->Progression->TotalXP; }));
  EXPECT_EQ(p.view().inventory, *hit->Inventory);
  auto practice = p.take("skills");
  ASSERT_TRUE(practice && practice->Skills);
  EXPECT_GE(practice->Skills->SpearPractice, 1u);

  // The snapshots show the thrust and the injured rabbit beside the player.
  auto seen = p.snapshot([&](const protocol::Message& m) {
    const protocol::Entity* r = entity(m, rabbit);
    return r != nullptr && r->Activity == "injured";
  });
  ASSERT_TRUE(seen);
  const protocol::Entity* self = entity(*seen, p.id());
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->Weapon, "woodland-spear");
  EXPECT_EQ(self->Level, 1u);
  EXPECT_NE(self->AttackSequence, 0u);
}

// A bow bought at the outfitter looses arrows at the rabbit: each costs an arrow, and the
// snapshots carry the shot in a form the client's decoder takes.
TEST(World, ArrowsBoughtAndLoosedAtARabbit) {
  player p(Options{.copper = 200});
  ASSERT_TRUE(p.session);
  for (auto [kind, count] : {std::pair{"woodland-bow", 1}, std::pair{"arrow", 20}}) {
    protocol::Message buy;
    buy.Type = "buy";
    buy.VendorID = "outfitter-stand";
    buy.ItemKind = kind;
    buy.Count = static_cast<std::uint64_t>(count);
    p.send(buy);
    auto bought = p.take("purchase");
    ASSERT_TRUE(bought && bought->Inventory) << kind;
    ASSERT_EQ(bought->Inventory->Count(kind), static_cast<std::uint64_t>(count)) << bought->Text;
  }
  protocol::Message equip;
  equip.Type = "equip";
  for (const auto& item : p.view().inventory.Items) {
    if (item.Kind == "woodland-bow") equip.ItemID = item.ID;
  }
  equip.Slot = "held";
  p.send(equip);
  auto equipped = p.take("inventory");
  ASSERT_TRUE(equipped && equipped->Inventory);
  ASSERT_EQ(equipped->Inventory->Weapon(), "woodland-bow");

  constexpr std::uint64_t rabbit = npc::WildlifeBit;
  std::optional<protocol::Message> hit;
  std::optional<protocol::Message> shown;
  p.held = true;
  for (int round = 0; round < 20 && !hit; ++round) {
    protocol::Entity r;
    for (const auto& e : p.server->wildlife("lantern-woodlands")) {
      if (e.ID == rabbit) r = e;
    }
    p.walkTo(r.X - 100, r.Y, 4);
    const std::uint64_t arrows = p.view().inventory.Count("arrow");
    p.inputs(45, {.Attack = true, .Facing = 2});  // drawn for three quarters of a second
    p.inputs(1, {.Facing = 2});                    // and loosed east
    auto outcome = p.take("combat");
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->Inventory);
    EXPECT_EQ(outcome->Inventory->Count("arrow"), arrows - 1) << outcome->Text;
    if (outcome->Text.starts_with("Rabbit hit.")) hit = outcome;
    if (!shown) {
      shown = p.snapshot([&](const protocol::Message& m) {
        const protocol::Entity* self = entity(m, p.id());
        return self != nullptr && self->BowShot.has_value();
      });
    }
  }
  ASSERT_TRUE(hit) << "no arrow ever hit";
  ASSERT_TRUE(shown);
  const protocol::Entity* self = entity(*shown, p.id());
  EXPECT_EQ(self->Activity, "bow_shoot");
  EXPECT_EQ(self->BowShot->Facing, 2);
  EXPECT_NEAR(self->BowShot->DrawSeconds, 0.75, 1e-9);
  EXPECT_GT(self->BowShot->EndX, self->BowShot->X);
}

// A boar struck with the spear turns on the player, and its shove costs health that the
// snapshots report.
TEST(World, ProvokedBoarShovesThePlayer) {
  player p;
  ASSERT_TRUE(p.session);
  constexpr std::uint64_t boar = npc::WildlifeBit + 3;
  const auto where = [&] {
    for (const auto& e : p.server->wildlife("lantern-woodlands")) {
      if (e.ID == boar) return e;
    }
    return protocol::Entity{};
  };
  ASSERT_EQ(where().Asset, "boar");
  // Walking at it with the spear thrusts by itself; one blow that lands is enough.
  p.walkTo(where().X - 150, where().Y, 3);
  const auto struck = [&] { return where().Health.Current < where().Health.Maximum; };
  for (int i = 0; i < 200 && !struck(); ++i) p.inputs(3, {.DX = 1});
  ASSERT_TRUE(struck()) << "the boar was never struck";
  EXPECT_EQ(where().Health.Current, where().Health.Maximum - 10);
  ASSERT_TRUE(p.until([&] { return p.view().health.Current < 100; }, 15s)) << "the boar never shoved";
  const health::State hurt = p.view().health;
  EXPECT_EQ(hurt, (health::State{100 - health::BoarDamageForLevel(2), 100})) << "one shove of a level-2 boar";
  EXPECT_FALSE(p.view().defeated);
  auto seen = p.snapshot([&](const protocol::Message& m) {
    const protocol::Entity* self = entity(m, p.id());
    return self != nullptr && self->Health.Current < 100;
  });
  ASSERT_TRUE(seen);
  ASSERT_NE(entity(*seen, boar), nullptr);
  EXPECT_EQ(entity(*seen, boar)->Asset, "boar");
}

TEST(World, PortalMovesThePlayerToItsAreaWithANewEpoch) {
  player p;
  ASSERT_TRUE(p.session);
  protocol::Message use;
  use.Type = "portal";
  use.PortalID = "meadow-trail";
  use.World = "lantern-woodlands";

  // Out of reach: refused with a reason, nothing moves.
  p.send(use);
  auto refused = p.take("portal");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Text, "There is no such portal within reach.");
  EXPECT_EQ(p.view().world, "lantern-woodlands");

  p.walkTo(3990, 1200);
  p.send(use);
  auto change = p.take("area");
  ASSERT_TRUE(change);
  auto meadow = world::LoadArea("hollow-meadow");
  ASSERT_TRUE(meadow);
  EXPECT_EQ(change->World, "hollow-meadow");
  EXPECT_EQ(change->AreaEpoch, 1u);
  EXPECT_EQ(change->AssetVersion, meadow->AssetVersion);
  EXPECT_EQ(change->BodyMap.size(), 2400u);
  ASSERT_EQ(change->Entities.size(), 1u);
  EXPECT_EQ(change->Entities[0].ID, p.id());
  EXPECT_EQ(change->Entities[0].X, 220);
  EXPECT_EQ(change->Entities[0].Y, 1024);
  EXPECT_EQ(change->Entities[0].Generation, 2u);

  // Snapshots follow into the new area; inputs of the new life start afresh there.
  auto first = p.snapshot([](const protocol::Message& m) { return m.World == "hollow-meadow"; });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->AreaEpoch, 1u);
  EXPECT_EQ(first->Ack, 0u);
  const PlayerView arrived = p.view();
  EXPECT_EQ(arrived.world, "hollow-meadow");
  EXPECT_EQ(arrived.areaEpoch, 1u);
  protocol::Message ready;
  ready.Type = "area_ready";
  ready.World = "hollow-meadow";
  ready.AreaEpoch = 1;
  p.send(ready);
  p.inputs(12, {.DX = 1});
  EXPECT_EQ(p.view().lastSeq, 12u);
  EXPECT_DOUBLE_EQ(p.view().x, 220 + 12 * 4.0);

  // A request of the old area's epoch is refused.
  p.send(use);
  refused = p.take("portal");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->Text.empty());
  EXPECT_EQ(p.view().areaEpoch, 1u);
}

TEST(World, DefeatedPlayerReturnsAndRecoversTheBody) {
  player p;
  ASSERT_TRUE(p.session);
  const PlayerView start = p.view();
  p.server->defeat(p.id());
  auto down = p.snapshot([&](const protocol::Message& m) {
    const protocol::Entity* e = entity(m, p.id());
    return e != nullptr && e->Activity == "death";
  });
  ASSERT_TRUE(down);
  EXPECT_EQ(entity(*down, p.id())->Health, (health::State{0, 100}));
  EXPECT_TRUE(p.view().defeated);
  p.inputs(12, {.DX = 1});
  EXPECT_EQ(p.view().x, start.x) << "a defeated player does not move";

  protocol::Message back;
  back.Type = "return";
  p.send(back);
  auto returned = p.take("return");
  ASSERT_TRUE(returned);
  EXPECT_EQ(returned->Text, "Returned to Lantern Green. Lost 0 XP. Your items remain on your body.");
  ASSERT_TRUE(returned->Inventory);
  EXPECT_TRUE(returned->Inventory->Items.empty());
  EXPECT_EQ(returned->Health, (health::State{100, 100}));
  EXPECT_EQ(returned->BodyMap.size(), 2400u);
  EXPECT_GT(returned->Tick, 0u);
  const PlayerView after = p.view();
  EXPECT_FALSE(after.defeated);
  EXPECT_EQ(after.generation, start.generation + 1);
  ASSERT_EQ(after.bodies.size(), 1u);
  EXPECT_EQ(after.bodies[0].X, start.x);

  // The body is in the snapshots; walking back to it and recovering it gives the items back.
  auto seen = p.snapshot([&](const protocol::Message& m) { return m.Tick > returned->Tick && !m.Bodies.empty(); });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Bodies[0].ID, after.bodies[0].ID);
  EXPECT_EQ(entity(*seen, p.id())->Generation, after.generation);
  p.walkTo(start.x + 30, start.y);
  protocol::Message recover;
  recover.Type = "recover";
  recover.BodyID = after.bodies[0].ID;
  p.send(recover);
  auto recovered = p.take("recover");
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->Text, "Recovered your items.");
  ASSERT_TRUE(recovered->Inventory);
  EXPECT_EQ(recovered->Inventory->Count("woodland-spear"), 1u);
  EXPECT_TRUE(p.view().bodies.empty());
}

// On the area's own ground the server walks the player as the client predicts it: the pond
// east of the green stops the player where the shared movement step stops it.
TEST(World, AreaGroundWalksThePlayerOverTheAreaItself) {
  player p(Options{.areaGround = true});
  ASSERT_TRUE(p.session);
  auto woods = world::LoadArea("lantern-woodlands");
  ASSERT_TRUE(woods);
  const PlayerView start = p.view();
  EXPECT_EQ(start.x, woods->Spawn.X);
  EXPECT_EQ(start.y, woods->Spawn.Y);

  p.inputs(300, {.DX = 1});
  double x = start.x, y = start.y;
  for (int i = 0; i < 300; ++i) {
    const netcode::Moved m = netcode::StepThrust(*woods, {.DX = 1}, x, y, {}, nullptr, "woodland-spear");
    x = m.X;
    y = m.Y;
  }
  const PlayerView walked = p.view();
  EXPECT_LT(walked.x, 2600) << "walked into the pond";
  EXPECT_DOUBLE_EQ(walked.x, x);
  EXPECT_DOUBLE_EQ(walked.y, y);
}

// The program serves the areas of the release it is given: the outfitter's stand is there to
// buy from. A folder that is no release of this build ends it with the reason.
TEST(World, ProgramServesTheAreasOfItsAssetsDir) {
  const std::string& folder = sample().folder;
  auto refused = subprocess::run({TESTSERVER_PROGRAM, "-port", "0", "-plain", "-assets-dir", folder + "/nowhere"}, 20s);
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_EQ(refused->status, 1);
  EXPECT_NE(refused->err.find("testserver: -assets-dir: "), std::string::npos) << refused->err;

  auto program = subprocess::Child::start(
      {TESTSERVER_PROGRAM, "-port", "0", "-plain", "-copper", "50", "-assets-dir", folder});
  ASSERT_TRUE(program) << program.error().text();
  std::string address;
  while (auto line = program->readLine(20s)) {
    const auto at = line->find(" -server ");
    if (line->starts_with("try it with: ") && at != std::string::npos) {
      address = line->substr(at + 9, line->find(' ', at + 9) - (at + 9));
      break;
    }
  }
  ASSERT_FALSE(address.empty()) << "no address printed";
  {
    player p(address);
    ASSERT_TRUE(p.session);
    protocol::Message buy;
    buy.Type = "buy";
    buy.VendorID = "outfitter-stand";
    buy.ItemKind = "woodland-bow";
    buy.Count = 1;
    p.send(buy);
    auto bought = p.take("purchase");
    ASSERT_TRUE(bought && bought->Inventory) << "the stand is not there";
    EXPECT_EQ(bought->Inventory->Count("woodland-bow"), 1u) << bought->Text;
  }
  EXPECT_EQ(program->stop(), 0);
}

}  // namespace
}  // namespace testserver

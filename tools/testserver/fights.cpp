/*
 * Runs one player's combat on the test server. It covers each fixed step of movement, spear
 * thrusts and bow shots, rewards for wildlife struck, damage and regeneration, falling, the return
 * to the spawn point and the recovery of items from remains. A fighter holds health, progression,
 * skills, thrust and bow state, the last shot, remains and time spent down; a standing holds the
 * ID, position and facing. step runs once per input, advance once per frame and hurt on each blow.
 * returnToSafety and recover answer requests, and describe builds the entity others see. Except
 * describe, they change these in place and return the messages to send.
 */
#include "tools/testserver/fights.h"

#include <fmt/format.h>

#include <algorithm>

#include "game/items/items.h"
#include "internal/base/distance.h"

namespace testserver {

namespace {

// Activity names that describe sends for a thrust and for a defeated player.
constexpr std::string_view thrustActivity = "thrust";
constexpr std::string_view deathActivity = "death";
// The world's safe place, as the return's text names it.
constexpr std::string_view returnText = "Returned to Lantern Green. Lost {} XP. Your items remain on your body.";

// The base of each reply; outcome and withBodies fill in the rest.
protocol::Message reply(std::string_view type, std::string text) {
  protocol::Message m;
  m.Type = std::string(type);
  m.Text = std::move(text);
  return m;
}

// A "combat" reply with the pack and the experience as they now stand.
protocol::Message outcome(const fighter& f, const items::Inventory& pack, std::string text) {
  protocol::Message m = reply("combat", std::move(text));
  m.Inventory = pack;
  m.Progression = f.progression;
  return m;
}

// The experience and the loot are both applied before the reply is built, so it carries the new
// values.
protocol::Message rabbitReward(fighter& f, items::Inventory& pack, std::uint32_t level) {
  const std::uint64_t gain = f.progression.Award(level);
  const items::RabbitLoot loot = pack.CollectRabbit(level);
  return outcome(f, pack, fmt::format("Rabbit hit. +{} XP. {}", gain, loot.Summary()));
}

protocol::Message boarReward(fighter& f, items::Inventory& pack, std::uint32_t level) {
  const std::uint64_t gain = f.progression.AwardBoar(level);
  const items::BoarLoot loot = pack.CollectBoar(level);
  return outcome(f, pack, fmt::format("Boar defeated. +{} XP. {}", gain, loot.Summary()));
}

// Facing 0..7 from south, turning toward east: (sin(f*45deg), cos(f*45deg)).
int movementFacing(int dx, int dy, int facing) {
  // With no input the player keeps the previous facing.
  if (dx == 0 && dy == 0) return facing;
  // Deltas are clamped to −1..1 so any length gives the same direction: (1, 1) reads [2][2] = 1,
  // (0, 1) reads [1][2] = 0, and (0, −1) reads [1][0] = 4. The centre entry is never reached.
  static constexpr int facings[3][3] = {{5, 6, 7}, {4, 0, 0}, {3, 2, 1}};  // [dx+1][dy+1]
  return facings[std::clamp(dx, -1, 1) + 1][std::clamp(dy, -1, 1) + 1];
}

void spearStrike(fighter& f, const standing& at, npc::Population& wildlife, items::Inventory& pack,
                 std::vector<protocol::Message>& out) {
  const world::Body attacker{.ID = at.id, .X = at.x, .Y = at.y, .Radius = world::PlayerRadius};
  bool rolled = false;
  // The callback rolls a hit for a target of the given level. Its chance depends on the windup
  // speed, the player's level and the target's level, and each roll also practises the spear
  // skill.
  const npc::SpearHit hit = wildlife.TryStrikeSpearAt(
      attacker, f.thrust.Facing,
      [&](std::uint32_t level) {
        rolled = true;
        const double chance = f.skills.SpearHitChance(f.thrust.WindupSpeed(), f.progression.Level(), level);
        f.skills.PracticeSpear();
        return std::uniform_real_distribution<double>(0, 1)(f.rolls) < chance;
      },
      0);
  // Missed is set whenever nothing was hit, even when no strike was attempted.
  f.thrust.Missed = hit.ID == 0;
  // "Spear missed." is sent only when a strike was attempted, and a boar reward is sent before a
  // rabbit reward.
  if (hit.Attempted && hit.ID == 0) out.push_back(reply("combat", "Spear missed."));
  if (hit.BoarLevel != 0) out.push_back(boarReward(f, pack, hit.BoarLevel));
  if (hit.RabbitLevel != 0) out.push_back(rabbitReward(f, pack, hit.RabbitLevel));
  // The skills are sent only after at least one roll, since only a roll changes them.
  if (rolled) {
    protocol::Message m = reply("skills", "");
    m.Skills = f.skills;
    out.push_back(std::move(m));
  }
}

void bowShot(fighter& f, const standing& at, npc::Population* wildlife, items::Inventory& pack,
             std::vector<protocol::Message>& out) {
  // The arrow is spent before the shot is resolved, even with no wildlife to strike.
  pack.Consume(items::ArrowKind, 1);
  const world::Body attacker{.ID = at.id, .X = at.x, .Y = at.y, .Radius = world::PlayerRadius};
  npc::BowHit hit;
  // With no wildlife the shot ends where it began; StrikeBow replaces this default end point.
  hit.Point = {at.x, at.y};
  if (wildlife != nullptr) hit = wildlife->StrikeBow(attacker, f.bow.Facing, f.bow.DrawSeconds);
  // The shot is kept for describe with an age of zero; describe gives it its age.
  f.shot = protocol::BowShot{.Sequence = f.bow.Sequence,
                             .Facing = f.bow.Facing,
                             .X = at.x,
                             .Y = at.y,
                             .EndX = hit.Point.X,
                             .EndY = hit.Point.Y,
                             .Seconds = 0,
                             .DrawSeconds = f.bow.DrawSeconds};
  // A rabbit kill comes first, then a boar kill, then a hit that killed nothing, reported as 10
  // damage to a boar, and otherwise a miss.
  if (hit.RabbitLevel != 0) {
    out.push_back(rabbitReward(f, pack, hit.RabbitLevel));
  } else if (hit.BoarLevel != 0) {
    out.push_back(boarReward(f, pack, hit.BoarLevel));
  } else if (hit.ID != 0) {
    out.push_back(outcome(f, pack, "Arrow hit the boar for 10 damage."));
  } else {
    out.push_back(outcome(f, pack, "Arrow missed."));
  }
}

// A return or recovery reply: the bodies left in the area, the pack, progression and health
// as they now are.
protocol::Message withBodies(protocol::Message m, const fighter& f, const world::Map& area,
                             const items::Inventory& pack, std::uint64_t tick) {
  // The reply lists the remains left in the area, so the client can draw and recover them.
  m.BodyMap = f.remains.Map(area);
  m.Inventory = pack;
  m.Tick = tick;
  m.Progression = f.progression;
  m.Health = f.health;
  return m;
}

}  // namespace

std::vector<protocol::Message> step(fighter& f, standing& at, const netcode::Input& in, const world::Map& ground,
                                    npc::Population* wildlife, std::string_view weapon, items::Inventory& pack) {
  std::vector<protocol::Message> out;
  // A defeated fighter ignores input, and the attack state is cleared at every step so nothing
  // resumes after the return.
  if (f.down()) {
    f.thrust = {};
    f.bow = {};
    f.shot.reset();
    return out;
  }
  const bool moving = in.DX != 0 || in.DY != 0;
  std::vector<world::Body> bodies;
  // Only wildlife inside the interest rectangle around the player can block the move.
  if (wildlife != nullptr) wildlife->AppendColliders(bodies, ground.InterestRect(at.x, at.y));

  // Movement that cancels the thrust stops it before the step is taken.
  if (f.thrust.MovementCancels(in.DX, in.DY, 0)) f.thrust.Active = false;
  // The position before the step is kept so that the distance moved can be tracked against the
  // thrust.
  const double fromX = at.x, fromY = at.y;
  const netcode::Moved moved = netcode::StepThrust(ground, in, at.x, at.y, bodies, &f.thrust, weapon);
  at.x = moved.X;
  at.y = moved.Y;
  at.facing = movementFacing(in.DX, in.DY, at.facing);
  f.thrust.TrackMovement(base::distance(fromX, fromY, at.x, at.y), netcode::StepSeconds);
  // An automatic thrust can start only while moving, aimed at moved.Body by its offset from the
  // new position.
  if (moving) f.thrust.StartAutomatic(weapon, moved.Body.ID, moved.Body.X - at.x, moved.Body.Y - at.y, in.Seq);
  // Update reports a strike this step, and it lands only when there is wildlife to strike.
  if (f.thrust.Update(netcode::StepSeconds, false, weapon) && wildlife != nullptr) {
    spearStrike(f, at, *wildlife, pack, out);
  }

  const bool hasArrow = pack.Count(items::ArrowKind) > 0;
  // Attack only draws the bow while an arrow is left.
  if (f.bow.Step(netcode::StepSeconds, in.Attack && hasArrow, moving, hasArrow, weapon, in.Facing, in.Seq)) {
    bowShot(f, at, wildlife, pack, out);
  }
  // Once the bow leaves its shooting phase, the shot is dropped so describe stops sending it.
  if (f.bow.Phase != items::PhaseBowShoot) f.shot.reset();
  return out;
}

void fall(fighter& f, npc::Population* wildlife, std::uint64_t id) {
  // The fighter falls with zero health out of the player maximum, loses any attack in progress and
  // restarts the time spent down. Wildlife hunting this player forgets it.
  f.health = health::NewPlayer({0, health::PlayerMaximum});
  f.thrust = {};
  f.bow = {};
  f.shot.reset();
  f.downSeconds = 0;
  if (wildlife != nullptr) wildlife->ForgetTarget(id);
}

std::int64_t hurt(fighter& f, std::int64_t damage, const items::Inventory& pack, npc::Population* wildlife,
                   std::uint64_t id) {
  // A defeated fighter takes no more damage and 0 is returned.
  if (f.down()) return 0;
  const std::int64_t taken = f.health.Hit(damage, pack.Armor());
  // The blow that ends the health also makes the fighter fall.
  if (f.down()) fall(f, wildlife, id);
  return taken;
}

void advance(fighter& f, double dt, bool threatened) {
  if (f.down()) {
    // While down only the time spent down grows, and a zero or negative dt leaves it unchanged.
    if (dt > 0) f.downSeconds += dt;
    return;
  }
  // Regeneration is told the player is threatened during a thrust as well.
  f.health.Update(dt, threatened || f.thrust.Active);
}

protocol::Message returnToSafety(fighter& f, standing& at, std::uint64_t& generation, const world::Map& area,
                                 const remains::View& look, items::Inventory& pack, std::uint64_t tick) {
  if (!f.down()) return reply("return", "Only a defeated player can return.");
  items::Inventory next = pack;
  // The items go into the remains on a copy of the pack, so a refusal leaves the pack unchanged.
  if (auto left = f.remains.Leave(area.ID, look, next); !left) return reply("return", left.error().text());
  pack = next;
  // The return's experience cost is paid here and named in the reply.
  const std::uint64_t cost = f.progression.PayReturnCost();
  f.health = health::NewPlayer({health::PlayerMaximum, health::PlayerMaximum});
  f.downSeconds = 0;
  f.thrust = {};
  f.bow = {};
  f.shot.reset();
  at.x = area.Spawn.X;
  at.y = area.Spawn.Y;
  // generation grows by one at each return.
  ++generation;
  // returnText is not a literal, so it needs fmt::runtime to be used as a format string.
  return withBodies(reply("return", fmt::format(fmt::runtime(returnText), cost)), f, area, pack, tick);
}

protocol::Message recover(fighter& f, const standing& at, std::uint64_t bodyID, const world::Map& area,
                          items::Inventory& pack, std::uint64_t tick) {
  if (f.down()) return reply("recover", "You cannot do that while defeated.");
  items::Inventory next = pack;
  // Recovery checks the player's position against the body and moves its items into the pack copy,
  // committed only on success.
  if (auto got = f.remains.Recover(area, at.x, at.y, bodyID, next); !got) return reply("recover", got.error().text());
  pack = next;
  return withBodies(reply("recover", "Recovered your items."), f, area, pack, tick);
}

protocol::Entity describe(const fighter& f, const standing& at, std::string_view weapon) {
  protocol::Entity e;
  e.ID = at.id;
  e.X = at.x;
  e.Y = at.y;
  e.Facing = at.facing;
  e.Level = f.progression.Level();
  e.Health = f.health;
  e.Weapon = std::string(weapon);
  e.AttackSequence = f.thrust.Sequence;
  e.AttackMiss = f.thrust.Missed;
  // A defeated player shows the death activity, then an active thrust shows its own, then a drawn
  // bow shows its phase, and otherwise the player is idle.
  e.Activity = "idle";
  if (f.down()) {
    e.Activity = std::string(deathActivity);
    e.AnimationTime = f.downSeconds;
    // A defeated player shows no attack.
    e.AttackSequence = 0;
    e.AttackMiss = false;
  } else if (f.thrust.Active) {
    e.Activity = std::string(thrustActivity);
    e.Facing = f.thrust.Facing;
    e.AnimationTime = f.thrust.Seconds;
    e.Automatic = f.thrust.Automatic;
  } else if (f.bow.Active()) {
    e.Activity = f.bow.Phase;
    e.Facing = f.bow.Facing;
    e.AnimationTime = f.bow.Seconds;
    e.AttackSequence = f.bow.Sequence;
    e.AttackMiss = false;
    // The shot is sent only while it is recorded, that is during the bow's shooting phase.
    if (f.shot) {
      e.BowShot = f.shot;
      e.BowShot->Seconds = std::min(f.bow.Seconds, 1.0);  // the arrow's age, as the client counts it
    }
  }
  return e;
}

}  // namespace testserver

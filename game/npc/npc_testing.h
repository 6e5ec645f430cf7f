#pragma once
// Probes into the package's records for its tests.

#include <span>
#include <string_view>

#include "game/npc/boar.h"
#include "game/npc/population.h"

namespace npc {

// Reaches into a boar's state for the tests.
struct BoarProbe {
  Boar& b;
  std::string_view state() const { return b.state; }
  std::int64_t age() const { return b.age; }
  std::int64_t duration() const { return b.duration; }
  std::uint64_t target() const { return b.target; }
  std::uint64_t random() const { return b.random; }
  std::uint64_t hitTarget() const { return b.hitTarget; }
  std::uint64_t contacts() const { return b.contacts; }
  world::Point goal() const { return b.goal; }
  world::Point previous() const { return b.previous; }
  void enter(std::string_view s, std::int64_t d) { b.enter(s, d); }
  void setTarget(std::uint64_t id) { b.target = id; }
  void setPosition(double x, double y) { b.position = {x, y}; }
  void setDirection(double x, double y) { b.direction = {x, y}; }
  void setHealth(std::int64_t current) { b.health.Current = current; }
  bool move(std::span<const world::Body> bodies, double d) { return b.move(bodies, d).moved; }
  void tick(std::span<const world::Body> bodies = {}) { b.step(bodies); }
  void setRespawnTicks(std::int64_t t) { b.respawnTicks = t; }
};

// Reaches into a population for the tests.
struct PopulationProbe {
  Population& p;
  Boar& boar(std::size_t k) { return p.boars[k].behavior; }
  std::uint64_t boarID(std::size_t k) const { return p.boars[k].id; }
  auto& rabbit(std::size_t k) { return p.rabbits[k]; }
  std::size_t rabbits() const { return p.rabbits.size(); }
  std::size_t boars() const { return p.boars.size(); }
  double motionDuration() const { return p.motionDuration; }
  // Starts a hop of rabbit k from its position to (x, y), age ticks into it.
  void hop(std::size_t k, double x, double y, std::int64_t age) {
    auto& r = p.rabbits[k];
    r.entity.Activity = "hop";
    r.start = {r.entity.X, r.entity.Y};
    r.target = {x, y};
    r.age = age;
    r.duration = 60;
    r.hops = 1;
  }
};

}  // namespace npc

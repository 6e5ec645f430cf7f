/*
 * Tests the players list in two ways: table cases check row order and texts, and a single entity
 * list, changed step by step, checks that only the identity, name and level of non-wildlife
 * entities count as a change.
 */
#include "game/client/screens/players.h"

#include <gtest/gtest.h>

namespace client {
namespace {

protocol::Entity ent(std::uint64_t id, std::string name, std::uint64_t level = 0, std::string asset = "wanderer") {
  protocol::Entity e;
  e.ID = id;
  e.Name = std::move(name);
  e.Level = level;
  e.Asset = std::move(asset);
  return e;
}

TEST(PlayersList, RowsOrderAndTexts) {
  struct tc {
    const char* name;
    std::vector<protocol::Entity> entities;
    std::uint64_t self;
    std::vector<std::string> rows;
  };
  // In the case-only case all three keys are "mira", so IDs 4, 7 and 9 decide the order: Mira,
  // MIRA, mira.
  const tc cases[] = {
      {"nobody", {}, 1, {"No travelers nearby."}},
      {"only wildlife", {ent(5, "Rabbit", 0, "rabbit"), ent(6, "Boar", 3, "boar")}, 1, {"No travelers nearby."}},
      {"own first whatever its name",
       {ent(3, "ada", 2), ent(1, "zed", 4), ent(2, "Bram")},
       1,
       {"4 zed (you)", "2 ada", "Bram"}},
      {"names differing in case by identity",
       {ent(9, "mira"), ent(4, "Mira"), ent(7, "MIRA")},
       0,
       {"Mira", "MIRA", "mira"}},
      {"lower case, byte by byte",
       {ent(2, "b_c"), ent(3, "B1"), ent(4, "ab")},
       0,
       {"ab", "B1", "b_c"}},
      {"wildlife left out", {ent(1, "me", 1), ent(8, "Rabbit", 0, "rabbit")}, 1, {"1 me (you)"}},
  };
  for (const tc& c : cases) {
    EXPECT_EQ(playerListRows(c.entities, c.self), c.rows) << c.name;
  }
}

TEST(PlayersList, ChangeDetectionIgnoresPositionsAndWildlife) {
  // The rabbit sits between the two players, so the check must skip it for the two inputs to line
  // up one for one.
  std::vector<protocol::Entity> list = {ent(1, "me", 1), ent(8, "Rabbit", 0, "rabbit"), ent(2, "you", 2)};
  const std::vector<playerListInput> inputs = {{1, "me", 1}, {2, "you", 2}};
  EXPECT_TRUE(samePlayerListInputs(list, inputs));
  list[0].X = 500;
  list[1].Name = "Hare";
  // Renaming the rabbit changes nothing, because wildlife is skipped before any comparison.
  EXPECT_TRUE(samePlayerListInputs(list, inputs)) << "positions and wildlife change nothing";
  list[2].Level = 3;
  EXPECT_FALSE(samePlayerListInputs(list, inputs)) << "a level";
  list[2].Level = 2;
  list[2].Name = "You";
  EXPECT_FALSE(samePlayerListInputs(list, inputs)) << "a name";
  list[2].Name = "you";
  // Popping removes "you", which leaves one player against two inputs and fails the final count.
  list.pop_back();
  EXPECT_FALSE(samePlayerListInputs(list, inputs)) << "one fewer";
  // Two empty sides match, since the count is zero on both.
  EXPECT_TRUE(samePlayerListInputs({}, {}));
}

}  // namespace
}  // namespace client

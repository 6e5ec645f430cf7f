/*
 * Checks the exact JSON text of a body view, that parsing it back gives an equal view, and that a
 * bad id fails to read.
 */
#include "game/remains/body_view.h"

#include <gtest/gtest.h>

#include "internal/base/json.h"

namespace remains {
namespace {

TEST(View, JSONForm) {
  View v;
  v.ID = 3;
  v.X = 10.5;
  v.Y = 20;
  v.Facing = 6;
  v.Appearance = {1, 2, 3};
  v.Outfit[1] = "eee5cf";
  base::json::Writer w;
  writeValue(w, v);
  EXPECT_EQ(w.str(), R"({"id":3,"x":10.5,"y":20,"facing":6,"appearance":{"model":1,"skin":2,"hair":3},)"
                     R"("outfit":["","eee5cf","","","",""]})");
  auto tree = base::json::parse(w.str());
  ASSERT_TRUE(tree);
  View back;
  ASSERT_TRUE(readValue(*tree, back, "body"));
  EXPECT_EQ(back, v);
  // A negative id cannot fit the unsigned ID, so the read fails.
  tree = base::json::parse(R"({"id":-1})");
  EXPECT_FALSE(readValue(*tree, back, "body"));
}

}  // namespace
}  // namespace remains

/*
 * Checks the exact JSON text `writeValue` produces, a round trip through `readValue`, and how
 * tolerant the lenient reader is.
 */
#include "game/fishing/view.h"

#include <gtest/gtest.h>

#include "internal/base/json.h"

namespace fishing {
namespace {

std::string write(const View& v) {
  base::json::Writer w;
  writeValue(w, v);
  return w.take();
}

TEST(View, JSONForm) {
  View idle;
  idle.Facing = 3;
  idle.X = 1.5;
  idle.BiteAt = 4.25;
  // All flags are false here, so none of them appear in the output.
  EXPECT_EQ(write(idle), R"({"facing":3,"x":1.5,"y":0,"seconds":0,"bite_at":4.25})");

  View reel{.Missed = true, .Facing = 7, .Reeling = true, .Caught = true, .X = -2, .Y = 8, .Seconds = 0.5, .BiteAt = 6};
  EXPECT_EQ(write(reel),
            R"({"missed":true,"facing":7,"reeling":true,"caught":true,"x":-2,"y":8,"seconds":0.5,"bite_at":6})");
  auto tree = base::json::parse(write(reel));
  ASSERT_TRUE(tree);
  View back;
  ASSERT_TRUE(readValue(*tree, back, "fishing"));
  EXPECT_EQ(back, reel);

  // The lenient reader accepts keys in another case, ignores unknown keys, and skips a null value
  // for a number.
  tree = base::json::parse(R"({"Caught":true,"BITE_AT":5,"extra":[1],"x":null})");
  ASSERT_TRUE(tree);
  back = View{};
  ASSERT_TRUE(readValue(*tree, back, "fishing"));
  EXPECT_TRUE(back.Caught);
  EXPECT_EQ(back.BiteAt, 5);
  // A string where an integer is expected makes the read fail.
  tree = base::json::parse(R"({"facing":"north"})");
  EXPECT_FALSE(readValue(*tree, back, "fishing"));
}

}  // namespace
}  // namespace fishing

/*
 * Tests the colour JSON reader and writers, their error texts, the HSV conversion, and the
 * contrast and text-colour helpers, each on a Fixture that provides ctx(). The reader cases start
 * from a non-zero colour so that untouched channels would show. The error cases check that a
 * failed read leaves the colour unchanged. One case parses a deeply nested array on a pthread with
 * a 256 KiB stack and checks that the whole value comes back in the error text.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

using test::Fixture;

class ColorTest : public Fixture {};

TEST_F(ColorTest, JSONForms) {
  // There is one palette entry, so " Accent " tests trimming and case folding.
  ctx().paletteColors = {{"accent", Color{1, 2, 3, 4}}};
  struct Case {
    const char* json;
    Color want;
  };
  const Case cases[] = {
      {R"("#FF8000")", {255, 128, 0, 255}},
      {R"("#ff800080")", {255, 128, 0, 128}},
      {R"(" Accent ")", {1, 2, 3, 4}},
      {R"("120, 1, 1")", {0, 255, 0, 255}},
      {R"("0,0,1,0.5")", {255, 255, 255, 127}},   // 127.5 truncated
      {R"("0,x,1")", {255, 255, 255, 255}},       // an unreadable field counts as 0
      {R"("nan,1,1")", {255, 0, 0, 255}},         // a non-finite number counts as 0
      {R"("inf,1,1,1e999")", {255, 0, 0, 0}},
      {R"({"HSV": [0, 1, 1, 1]})", {255, 0, 0, 255}},
      {R"({"hsv": [360, 1, 1, 1]})", {255, 0, 0, 255}},
      {R"({"HSV": [-60, 1, 1, 1]})", {255, 0, 255, 255}},
      {R"({"HSV": [0, 0, 0, 0]})", {}},
      {R"({"HSV": [0, 1, 1, 1, 9]})", {255, 0, 0, 255}},   // extra elements are not read
      {R"({"HSV": "red", "R": 7})", {7, 0, 0, 0}},         // not HSV: the channel form
      {R"({"r": 10, "g": 20, "b": 30, "a": 40})", {10, 20, 30, 40}},
      {R"({"R": 10})", {10, 0, 0, 0}},
      {"{}", {}},
      {"null", {}},
  };
  for (const auto& c : cases) {
    Color got{9, 9, 9, 9};
    auto s = got.UnmarshalJSON(c.json);
    ASSERT_TRUE(s) << c.json << ": " << s.error().text();
    EXPECT_EQ(got, c.want) << c.json;
  }
}

TEST_F(ColorTest, JSONErrors) {
  // "#fff" and "#1234567" have the wrong digit count and "1,2" has too few fields. The channel
  // reader rejects {"R": 256} and {"R": 1.5}, and arrays, numbers, booleans and unparsable text
  // match no form.
  const char* cases[] = {R"("#fff")", R"("#1234567")", R"("1,2")", R"("nosuchname")", R"({"R": 256})",
                         R"({"R": 1.5})",  R"([1, 2, 3])", "12",          "true",          "not json"};
  for (const char* json : cases) {
    Color got{9, 9, 9, 9};
    auto s = got.UnmarshalJSON(json);
    ASSERT_FALSE(s) << json;
    // The error quotes the input text exactly.
    EXPECT_EQ(s.error().text(), std::string("invalid color format: ") + json);
    EXPECT_EQ(got, (Color{9, 9, 9, 9})) << "a failed read leaves the colour as it was";
  }
  // From a parsed document the value is written back as JSON.
  auto v = base::json::parse(R"([1, "a<b", {"k": null}])");
  ASSERT_TRUE(v);
  auto c = colorFromJSON(*v, {});
  ASSERT_FALSE(c);
  // Spaces are dropped and '<' is not escaped in the written-back value.
  EXPECT_EQ(c.error().text(), R"(invalid color format: [1,"a<b",{"k":null}])");

  // A value nested 9,999 deep is written back on the 256 KiB stack of a secondary thread.
  struct deep {
    std::string text;
    std::string error;
  } d{std::string(9998, '[') + "{\"k\":[]}" + std::string(9998, ']'), ""};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // The stack size is set on the attributes before the thread is created, so the walk runs with
  // only 256 KiB.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  auto* d = static_cast<deep*>(p);
                  auto v = base::json::parse(d->text);
                  if (!v) return nullptr;
                  auto c = colorFromJSON(*v, {});
                  if (!c) d->error = c.error().text();
                  return nullptr;
                },
                &d),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(d.error, "invalid color format: " + d.text);
}

TEST_F(ColorTest, MarshalAndHSV) {
  EXPECT_EQ((Color{255, 0, 0, 255}).MarshalJSON(), R"({"HSV":[0,1,1,1]})");
  EXPECT_EQ((Color{0, 0, 0, 0}).MarshalJSON(), R"({"HSV":[0,0,0,0]})");
  // Reading truncates, so a written colour may read back a unit lower per channel.
  Color back;
  ASSERT_TRUE(back.UnmarshalJSON((Color{18, 200, 77, 255}).MarshalJSON()));
  // 18 and 77 each read back one lower after the HSV round trip.
  EXPECT_EQ(back, (Color{17, 200, 76, 255}));
  EXPECT_EQ(hsvaToRGBA(360, 1, 1, 1), hsvaToRGBA(0, 1, 1, 1));
  EXPECT_EQ(hsvaToRGBA(-60, 1, 1, 1), hsvaToRGBA(300, 1, 1, 1));
  EXPECT_EQ(hsvaToRGBA(0, 5, 5, 5), (Color{255, 0, 0, 255})) << "clamped";
  // RGBA widens each channel by 257, so 255 gives 0xffff and 1 gives 257.
  EXPECT_EQ((Color{255, 1, 0, 255}).RGBA(), (std::array<std::uint32_t, 4>{0xffff, 257, 0, 0xffff}));
  EXPECT_EQ((SyntaxColors{{1, 2, 3, 4}, {}, {}, {}, {}, {0xab, 0xcd, 0xef, 0xff}}).MarshalJSON(),
            R"({"Comments":"#01020304","Strings":"#00000000","Keywords":"#00000000","Numbers":"#00000000",)"
            R"("Variables":"#00000000","Bindings":"#abcdefff"})");
}

TEST_F(ColorTest, Contrast) {
  const Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(readableTextColor(white, Color{32, 32, 32, 255}), white);
  EXPECT_EQ(readableTextColor(Color{48, 48, 48, 255}, Color{32, 32, 32, 255}), white);
  // Grey on a close grey falls short of 4.5, and black contrasts more than white with #888888.
  EXPECT_EQ(readableTextColor(Color{119, 119, 119, 255}, Color{136, 136, 136, 255}), black);
  EXPECT_NEAR(textContrast(black, white), 21.0, 1e-9);
  // Here keep = 127, so red is 100 + (200 * 127 + 127) / 255 = 200 and green is 0 + 100 = 100.
  EXPECT_EQ(colorOver(Color{100, 0, 0, 128}, Color{200, 200, 200, 255}), (Color{200, 100, 100, 255}));
  // Here keep = 254, so red is 250 + 199 = 449, capped to 255, and green is (9 * 254 + 127) / 255
  // = 9. The result is opaque.
  EXPECT_EQ(colorOver(Color{250, 0, 0, 1}, Color{200, 9, 9, 0}), (Color{255, 9, 9, 255})) << "capped, bg alpha ignored";
  EXPECT_EQ(colorOver(Color{}, Color{1, 2, 3, 4}), (Color{1, 2, 3, 4}));

  // Grey 127 gives luma 127000, under 128000, so it gets the dark-background palette. Grey 128
  // gives exactly 128000 and gets the light one.
  EXPECT_EQ(DefaultSyntaxColors(Color{127, 127, 127, 255}).Comments, colorHex(0x91c891ff));
  EXPECT_EQ(DefaultSyntaxColors(Color{128, 128, 128, 255}).Comments, colorHex(0x2d692dff));
}

TEST_F(ColorTest, SurfaceTextColor) {
  auto window = NewWindow();
  auto button = NewButton();
  window->AddItem(button);
  const Color grey{110, 110, 110, 255};
  // The background is the window template's (AccentDark's #202020), unless the window has
  // its own; a drawn surface lies over it.
  EXPECT_EQ(surfaceTextColor(button.get(), grey, {}, false), (Color{255, 255, 255, 255}));
  window->BGColor = Color{240, 240, 240, 255};
  // The window's own light colour replaces the template's dark one, so black is picked.
  EXPECT_EQ(surfaceTextColor(button.get(), grey, {}, false), (Color{0, 0, 0, 255}));
  // An opaque drawn surface replaces the background under the text.
  EXPECT_EQ(surfaceTextColor(button.get(), grey, Color{10, 10, 10, 255}, true), (Color{255, 255, 255, 255}));
  button->Disabled = true;
  EXPECT_EQ(surfaceTextColor(button.get(), grey, {}, false), grey) << "a disabled item keeps its colour";
}

}  // namespace
}  // namespace vorn

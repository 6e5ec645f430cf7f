// Floor reflections: the documents' checks, the blur weights and who is reflected.

#include "game/client/render/reflections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

namespace client {
namespace {

// A document that passes every check: 48 by 80 cells, 8 to a row, 304 of them from cell 0.
reflectionMetadata validDocument() {
  reflectionMetadata m;
  m.Version = 2;
  m.Actor = "ranger";
  m.Body = {96, {24, 8, 72, 88}, 8, {384, 3040}};
  m.Mask = {48, {12, 4, 36, 44}, 8, {192, 1520}};
  m.PixelsPerFoot = 12;
  m.BodyScale = 1;
  m.Anchor = {48, 10};
  m.Clips = {{"idle", {8, 0}}, {"walk", {30, 64}}, {"run", {99, -5}}};
  return m;
}

TEST(ReflectionDocuments, EachRuleHasItsText) {
  const struct {
    const char* name;
    std::function<void(reflectionMetadata&)> change;
    std::string want;  // empty: accepted
  } rows[] = {
      {"as made", [](reflectionMetadata&) {}, ""},
      {"version 1", [](reflectionMetadata& m) { m.Version = 1; }, "invalid reflection metadata: ranger"},
      {"actor in another case", [](reflectionMetadata& m) { m.Actor = "Ranger"; }, "invalid reflection metadata: ranger"},
      {"frame of 64", [](reflectionMetadata& m) { m.Body.FrameSize = 64; }, "invalid reflection metadata: ranger"},
      {"mask frame of 96", [](reflectionMetadata& m) { m.Mask.FrameSize = 96; }, "invalid reflection metadata: ranger"},
      {"no pixels per foot", [](reflectionMetadata& m) { m.PixelsPerFoot = 0; }, "invalid reflection metadata: ranger"},
      {"body scale NaN", [](reflectionMetadata& m) { m.BodyScale = NAN; }, "invalid reflection metadata: ranger"},
      {"no columns", [](reflectionMetadata& m) { m.Body.Columns = 0; }, "invalid reflection layout: ranger"},
      {"65 columns", [](reflectionMetadata& m) { m.Mask.Columns = 65; }, "invalid reflection layout: ranger"},
      {"crop past the frame", [](reflectionMetadata& m) { m.Body.Crop[2] = 97; }, "invalid reflection layout: ranger"},
      {"empty crop", [](reflectionMetadata& m) { m.Mask.Crop[3] = m.Mask.Crop[1]; }, "invalid reflection layout: ranger"},
      {"mask crop past its frame", [](reflectionMetadata& m) { m.Mask.Crop = {0, 0, 49, 40}; },
       "invalid reflection layout: ranger"},
      {"atlas of 4097", [](reflectionMetadata& m) { m.Body.AtlasSize[1] = 4097; }, "invalid reflection layout: ranger"},
      {"no walk", [](reflectionMetadata& m) { m.Clips.erase("walk"); }, "invalid reflection clip: ranger/walk"},
      {"idle of 7", [](reflectionMetadata& m) { m.Clips["idle"].Frames = 7; }, "invalid reflection clip: ranger/idle"},
      {"negative first frame", [](reflectionMetadata& m) { m.Clips["walk"].FirstFrame = -1; },
       "invalid reflection clip: ranger/walk"},
      {"walk past the body atlas", [](reflectionMetadata& m) { m.Clips["walk"].FirstFrame = 65; },
       "reflection frame outside atlas: ranger"},
      {"mask atlas a row short", [](reflectionMetadata& m) { m.Mask.AtlasSize[1] = 1480; },
       "reflection frame outside atlas: ranger"},
      {"body atlas a column short", [](reflectionMetadata& m) { m.Body.AtlasSize[0] = 383; },
       "reflection frame outside atlas: ranger"},
      {"first frame beyond reason", [](reflectionMetadata& m) { m.Clips["walk"].FirstFrame = INT64_MAX - 10; },
       "reflection frame outside atlas: ranger"},
  };
  for (const auto& r : rows) {
    reflectionMetadata m = validDocument();
    r.change(m);
    base::Status s = checkReflectionMetadata(m, "ranger");
    if (s) s = checkReflectionClips(m, "ranger");
    if (r.want.empty()) {
      EXPECT_TRUE(s) << r.name << ": " << s.error().text();
    } else {
      ASSERT_FALSE(s) << r.name;
      EXPECT_EQ(s.error().text(), r.want) << r.name;
    }
  }
}

TEST(ReflectionDocuments, ParsesTheDocument) {
  auto m = parseReflectionMetadata(R"({"version":2,"actor":"wizard","frame_size":96,"crop":[1,2,90,95],"columns":8,
    "atlas_size":[712,3420],"mask_layout":{"frame_size":48,"crop":[0,1,45,47],"columns":8,"atlas_size":[360,1729]},
    "pixels_per_foot":12.5,"body_scale":1.1,"anchor":[48,9.5],"clips":{"idle":{"frames":8,"first_frame":0},
    "walk":{"frames":30,"first_frame":64}},"unused":true})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->Body.Crop, (std::array<std::int64_t, 4>{1, 2, 90, 95}));
  EXPECT_EQ(m->Mask.AtlasSize, (std::array<std::int64_t, 2>{360, 1729}));
  EXPECT_EQ(m->Clips.at("walk").FirstFrame, 64);
  EXPECT_DOUBLE_EQ(m->Anchor[1], 9.5);
  EXPECT_FALSE(parseReflectionMetadata(R"({"version":"2"})"));
}

TEST(ReflectionBlur, WeightsSumToOneAndFall) {
  for (double sigma : {0.3, 0.8, 1.0, 1.7, 4.0, 1e6}) {
    const std::array<float, 4> w = reflectionBlurWeights(sigma);
    EXPECT_NEAR(w[0] + 2 * (w[1] + w[2] + w[3]), 1.0, 1e-6) << sigma;
    EXPECT_GE(w[0], w[1]) << sigma;
    EXPECT_GE(w[1], w[2]) << sigma;
    EXPECT_GE(w[2], w[3]) << sigma;
  }
  // sigma 1: exp(0), exp(-1/2), exp(-2), exp(-9/2) over their seven-tap total.
  const double total = 1 + 2 * (std::exp(-0.5) + std::exp(-2.0) + std::exp(-4.5));
  EXPECT_NEAR(reflectionBlurWeights(1)[1], std::exp(-0.5) / total, 1e-7);
  // 12 pixels a foot at body scale 1: sigma = 2 / (16 / 12 x 2.4128...).
  EXPECT_NEAR(reflectionBlurSigma(validDocument()), 2 / (16.0 / 12 * 2.4128491224382533), 1e-12);
}

TEST(ReflectionPass, WhoIsReflectedAsWhom) {
  const struct {
    const char* asset;
    int model;
    std::string_view actor;
  } rows[] = {{"vendor-rogue", 0, "rogue"}, {"vendor-ranger", 2, "ranger"}, {"vendor-wizard", 0, "wizard"},
              {"wanderer", 0, "ranger"},    {"wanderer", 1, "wizard"},      {"rogue", 2, "rogue"},
              {"wizard", 7, "ranger"},      {"rabbit", 0, ""},              {"ranger", 0, ""},
              {"boar", 1, ""}};
  for (const auto& r : rows) EXPECT_EQ(reflectionActorFor(r.asset, r.model), r.actor) << r.asset << r.model;
}

}  // namespace
}  // namespace client

/*
 * Tests the animation document rules and the gait and pose logic built on them, each against
 * hand-built documents instead of asset files. A table of mutations of one valid document pins
 * each validation message and its boundary values. Lenient parsing and the derived scale values
 * come next. Then come the gait rules: advance's direction and cycle arithmetic, the boar's choice
 * between walking and running, and bow recovery. The pose tests trace clock-to-frame choice,
 * including clocks that overflow a double and clips too long for an int. The last test covers the
 * shadow document checks against a body document.
 */
#include "game/client/characters/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/client/render/shadow_animation.h"

namespace client {
namespace {

// A valid document with eight-frame idle, walk and run clips and their hand anchors.
animationMetadata document() {
  // Clips are idle, walk and run, each with 8 frames, 8 columns, 10 fps and a 3.125-foot stride.
  // Every clip has 64 hand anchors, one per frame in each of the 8 directions, all within the
  // ±8-foot limit.
  animationMetadata m;
  m.Version = 2;
  m.FrameSize = 256;
  m.PixelsPerFoot = 32;
  m.HeightFeet = 6;
  m.Anchor = {128, 230};
  m.CameraPitch = 45;
  m.Directions = {"s", "se", "e", "ne", "n", "nw", "w", "sw"};
  for (const char* name : {"idle", "walk", "run"}) {
    // animationClip's fields, in order: File, Frames, Columns, FPS, StrideFeet.
    m.Clips[name] = animationClip{std::string(name) + ".png", 8, 8, 10, 3.125};
    m.RightHand[name].assign(64, {0.5, 0.2, 3});
  }
  return m;
}

TEST(AnimationDocuments, ValidationTable) {
  // Every table case is checked against these three clips, so any clip outside them is never
  // validated.
  const std::array<std::string_view, 3> clips = {"idle", "walk", "run"};
  const struct {
    const char* name;
    std::string asset;
    std::function<void(animationMetadata&)> change;
    // An empty want means the document must pass; otherwise the first failure must carry exactly
    // this text.
    std::string want;
  } cases[] = {
      {"valid", "ranger", [](animationMetadata&) {}, ""},
      {"body scale -0.5", "ranger", [](animationMetadata& m) { m.BodyScale = -0.5; }, "invalid character body scale"},
      {"frame 31", "ranger", [](animationMetadata& m) { m.FrameSize = 31; }, "invalid character animation scale or camera"},
      {"frame 32", "ranger", [](animationMetadata& m) { m.FrameSize = 32, m.Anchor = {16, 30}; }, ""},
      {"frame 512", "ranger", [](animationMetadata& m) { m.FrameSize = 512; }, ""},
      {"frame 513", "ranger", [](animationMetadata& m) { m.FrameSize = 513; }, "invalid character animation scale or camera"},
      {"pitch 44.9", "ranger", [](animationMetadata& m) { m.CameraPitch = 44.9; }, "invalid character animation scale or camera"},
      {"no version", "ranger", [](animationMetadata& m) { m.Version = 0; }, "invalid character animation scale or camera"},
      {"no pitch", "ranger", [](animationMetadata& m) { m.CameraPitch = 0; }, "invalid character animation scale or camera"},
      {"no pixels per foot", "boar", [](animationMetadata& m) { m.PixelsPerFoot = 0; }, "invalid character animation scale or camera"},
      {"no height", "boar", [](animationMetadata& m) { m.HeightFeet = 0; }, "invalid character animation scale or camera"},
      {"seven directions", "ranger", [](animationMetadata& m) { m.Directions.pop_back(); }, "animation requires eight directions"},
      {"directions reordered", "ranger", [](animationMetadata& m) { std::swap(m.Directions[1], m.Directions[2]); },
       "unexpected animation direction order"},
      {"no anchor", "ranger", [](animationMetadata& m) { m.Anchor = {0, 0}; }, ""},
      {"anchor at the frame's edge", "ranger", [](animationMetadata& m) { m.Anchor = {256, 0}; }, ""},
      {"anchor past the frame", "ranger", [](animationMetadata& m) { m.Anchor = {256.5, 0}; }, "invalid animation ground anchor"},
      {"anchor negative", "ranger", [](animationMetadata& m) { m.Anchor = {-1, 0}; }, "invalid animation ground anchor"},
      {"63 hand anchors", "ranger", [](animationMetadata& m) { m.RightHand["walk"].pop_back(); }, "missing walk hand anchors"},
      {"hand anchor 8.5", "wizard", [](animationMetadata& m) { m.RightHand["walk"][5][1] = 8.5; }, "invalid walk hand anchor"},
      {"no hands for a boar", "boar", [](animationMetadata& m) { m.RightHand.clear(); }, ""},
      {"no hands for a variant", "wizard-spear", [](animationMetadata& m) { m.RightHand.clear(); }, ""},
      {"missing clip, hands needed", "rogue", [](animationMetadata& m) { m.Clips.erase("run"); }, "missing run hand anchors"},
      {"missing clip", "boar", [](animationMetadata& m) { m.Clips.erase("run"); }, "invalid run clip"},
      {"1 frame", "boar", [](animationMetadata& m) { m.Clips["idle"].Frames = 1; }, "invalid idle clip"},
      {"33 frames", "boar", [](animationMetadata& m) { m.Clips["idle"].Frames = 33; }, "invalid idle clip"},
      {"fps 0", "boar", [](animationMetadata& m) { m.Clips["walk"].FPS = 0; }, "invalid walk clip"},
      {"run without stride", "boar", [](animationMetadata& m) { m.Clips["run"].StrideFeet = 0; }, "invalid run clip"},
      {"idle without stride", "boar", [](animationMetadata& m) { m.Clips["idle"].StrideFeet = 0; }, ""},
      {"17 columns", "boar", [](animationMetadata& m) { m.Clips["walk"].Columns = 17; }, "invalid walk atlas columns"},
      {"negative columns", "boar", [](animationMetadata& m) { m.Clips["walk"].Columns = -4; }, "invalid walk atlas columns"},
      {"no columns, version 2", "boar", [](animationMetadata& m) { m.Clips["idle"].Columns = 0; }, "invalid idle atlas columns"},
      {"no columns, version 1", "boar", [](animationMetadata& m) { m.Version = 1, m.Clips["idle"].Columns = 0; }, ""},
      {"unrequested clip unchecked", "boar", [](animationMetadata& m) { m.Clips["swim"] = animationClip{}; }, ""},
  };
  // Each case mutates a fresh copy, so no change leaks into the next case.
  for (const auto& c : cases) {
    animationMetadata m = document();
    c.change(m);
    auto s = validateAnimationMetadata(m, c.asset, clips);
    if (c.want.empty()) {
      EXPECT_TRUE(s.has_value()) << c.name << ": " << s.error().text();
    } else {
      ASSERT_FALSE(s.has_value()) << c.name;
      EXPECT_EQ(s.error().text(), c.want) << c.name;
    }
  }
  // A rabbit needs no hand track, so its hop clip reaches the stride check, which hop shares with
  // walk and run; a zero stride fails it.
  const std::array<std::string_view, 1> hop = {"hop"};
  animationMetadata rabbit = document();
  rabbit.Clips["hop"] = animationClip{"hop.png", 6, 8, 12, 0};
  EXPECT_EQ(validateAnimationMetadata(rabbit, "rabbit", hop).error().text(), "invalid hop clip");
}

TEST(AnimationDocuments, ReadingAndDerivedValues) {
  // Lenient reading accepts the unknown keys, the one-entry anchor, the single direction and hand
  // entries of two and four values; none of this is checked until validation.
  auto m = parseAnimationMetadata(R"({"version": 2, "frame_size": 192, "pixels_per_foot": 24, "height_feet": 5,
    "camera_pitch_degrees": 45, "anchor": [96], "unknown": 1, "directions": ["s"],
    "clips": {"idle": {"file": "idle.png", "frames": 4, "fps": 2, "extra": true}},
    "right_hand": {"idle": [[1, 2], [1, 2, 3, 4]]}})");
  ASSERT_TRUE(m.has_value()) << m.error().text();
  // A missing array entry stays at zero.
  EXPECT_EQ(m->Anchor, (std::array<double, 2>{96, 0}));
  EXPECT_EQ(m->Clips.at("idle").Frames, 4);
  EXPECT_EQ(m->RightHand.at("idle")[0], (std::array<double, 3>{1, 2, 0}));
  EXPECT_EQ(m->bodyScale(), 1) << "absent body scale";
  // 16 × 192 / 24 = 128 world units at the default body scale of 1.
  EXPECT_DOUBLE_EQ(m->worldFrameHeight(), 16 * 192 / 24.0);
  m->BodyScale = 1.5;
  EXPECT_DOUBLE_EQ(m->worldFrameHeight(), 16 * 192 / 24.0 * 1.5);
  // A frame size given as an array does not fit the single integer field, and the whole parse
  // fails.
  EXPECT_FALSE(parseAnimationMetadata(R"({"frame_size": [32, 48]})").has_value()) << "the frame is square";
}

TEST(Gait, AdvanceTable) {
  const struct {
    const char* name;
    characterMotion before;
    bool running;
    double dx, dy, stride;
    int direction;
    bool moving;
    double phase;
  } cases[] = {
      {"0.02 is not moving", {}, false, 0.02, 0, 50, 0, false, 0},
      {"0.021 is moving", {}, false, 0.021, 0, 50, 2, true, 0.021 / 50},
      {"south", {}, false, 0, 10, 50, 0, true, 0.2},
      {"north-east", {}, false, 1, -1, 50, 3, true, std::sqrt(2.0) / 50},
      {"north", {}, false, 0, -10, 50, 4, true, 0.2},
      {"west", {}, false, -10, 0, 50, 6, true, 0.2},
      {"south-west", {}, false, -7, 7, 50, 7, true, std::sqrt(98.0) / 50},
      {"starting resets the cycle", {.movePhase = 0.5}, false, 0, 10, 50, 0, true, 0.2},
      {"walk to run resets it", {.moving = true, .movePhase = 0.5}, true, 0, 10, 50, 0, true, 0.2},
      {"walking on", {.moving = true, .movePhase = 0.5}, false, 0, 60, 50, 0, true, 0.7},
      // Steps between huge positions: the cycle starts again, a step without a direction
      // keeps the facing.
      {"an infinite step east", {.moving = true, .movePhase = 0.5}, false, INFINITY, 0, 50, 2, true, 0},
      {"a step without direction", {.moving = true, .movePhase = 0.5}, false, INFINITY, NAN, 50, 5, true, 0},
  };
  // Every case starts facing 5, with an activity and crouching set. advance must keep the facing
  // when it does not move or has no direction, and it must leave the other two fields alone.
  for (const auto& c : cases) {
    characterMotion m = c.before;
    m.direction = m.moveDirection = 5;
    m.activity = "thrust";
    m.crouching = true;
    m.advance(c.running, c.dx, c.dy, 1.0 / 60, c.stride);
    EXPECT_EQ(m.moving, c.moving) << c.name;
    // Direction numbers follow directionOrder: a step of (−7, 7) gives atan2 = −π/4, so −1 octant,
    // which wraps to 7 ("sw").
    EXPECT_EQ(m.direction, c.moving ? c.direction : 5) << c.name;
    EXPECT_EQ(m.moveDirection, m.direction) << c.name;
    // A still tick keeps the phase it had. A moving one adds step/stride to it, e.g. 0.5 + 60/50 =
    // 1.7, which wraps to 0.7.
    EXPECT_NEAR(m.movePhase, c.moving ? c.phase : c.before.movePhase, 1e-12) << c.name;
    EXPECT_EQ(m.running, c.running) << c.name;
    EXPECT_EQ(m.activity, "thrust") << c.name << ": the activity is the caller's";
    EXPECT_TRUE(m.crouching) << c.name;
    // Idle time restarts at 0 on any move and grows by dt (1/60 s) on a still tick.
    EXPECT_NEAR(m.idleSeconds, c.moving ? 0 : 1.0 / 60, 1e-15) << c.name;
  }
}

TEST(Gait, Boars) {
  animationMetadata boar = document();
  boar.Clips["walk"].StrideFeet = 4;
  boar.Clips["run"].StrideFeet = 10;
  protocol::Entity warn;
  warn.Activity = "warn";
  warn.Facing = 6;
  warn.Level = 1;
  const double tick = 1.0 / 60;
  // 10 units in 1/60 s is 600 units per second, above 80, so a boar with no walk or run activity
  // and no previous gait runs. Its stride is 16 × 10 feet = 160, giving phase 10/160.
  const characterMotion fast = boarMotion({}, 10, 0, tick, 0.5, warn, boar);
  EXPECT_TRUE(fast.running) << "600 units per second is over 80";
  EXPECT_TRUE(fast.moving);
  EXPECT_DOUBLE_EQ(fast.movePhase, 10 / 160.0);
  EXPECT_EQ(fast.activity, "");
  // 1 unit in a tick is 60 units per second, so it walks with a stride of 16 × 4 = 64.
  const characterMotion slow = boarMotion({}, 1, 0, tick, 0.5, warn, boar);
  EXPECT_FALSE(slow.running);
  EXPECT_DOUBLE_EQ(slow.movePhase, 1 / 64.0);
  protocol::Entity big = warn;
  big.Level = 7;
  // Level 7 is clamped to 3, which lengthens the stride by 1 + 0.15 × 2 = 1.3.
  EXPECT_DOUBLE_EQ(boarMotion({}, 1, 0, tick, 0.5, big, boar).movePhase, 1 / (64 * 1.3)) << "level clamped to 3";

  // Walking by activity: running follows the activity, and a still tick keeps the cycle.
  protocol::Entity walking = warn;
  walking.Activity = "run";
  // The "run" activity chooses running whatever the speed, here 60 units per second.
  const characterMotion ran = boarMotion({}, 1, 0, tick, 0, walking, boar);
  EXPECT_TRUE(ran.running);
  // With a walk or run activity, a tick without movement returns the previous gait unchanged,
  // cycle included.
  EXPECT_EQ(boarMotion(ran, 0, 0, tick, 0.1, walking, boar), ran);
  // Otherwise a still boar shows its activity.
  const characterMotion still = boarMotion(ran, 0, 0, tick, 0.25, warn, boar);
  EXPECT_FALSE(still.moving);
  EXPECT_EQ(still.direction, 6);
  EXPECT_EQ(still.activity, "warn");
  EXPECT_EQ(still.activityTime, 0.25);
  EXPECT_EQ(still.movePhase, ran.movePhase);
  boar.Clips.erase("walk");
  // Without a walk clip the stride is 0, so the moving step falls through to the still-boar
  // branch.
  EXPECT_FALSE(boarMotion({}, 1, 0, tick, 0.5, warn, boar).moving) << "no stride: no cycle";
}

TEST(Gait, BowRecovery) {
  characterMotion m;
  m.activity = "bow_shoot";
  m.bowDrawSeconds = 0.5;
  // The draw time falls linearly over 0.625 s: at 0.3125 s the fraction is 0.5, so 0.5 × 0.5 =
  // 0.25. A NaN time counts as 0 and shows the full draw reached.
  for (auto [t, want] : {std::pair{0.0, 0.5}, {0.3125, 0.25}, {0.625, 0.0}, {2.0, 0.0}, {NAN, 0.5}}) {
    m.activityTime = t;
    auto [seconds, recovering] = bowRecoveryDrawTime(m);
    EXPECT_TRUE(recovering) << t;
    EXPECT_DOUBLE_EQ(seconds, want) << t;
  }
  // A draw of 1.25 s is not below the limit, so the shot itself is shown.
  m.bowDrawSeconds = 1.25;
  EXPECT_FALSE(bowRecoveryDrawTime(m).second) << "a full draw shows the shot";
  m.bowDrawSeconds = 0;
  EXPECT_FALSE(bowRecoveryDrawTime(m).second);
  m.bowDrawSeconds = 0.5;
  // Recovery applies only to the "bow_shoot" activity.
  m.activity = "bow_draw";
  EXPECT_FALSE(bowRecoveryDrawTime(m).second);
}

TEST(Poses, TimedPoseAndGait) {
  characterAnimation a;
  a.metadata = document();
  a.metadata.Clips["thrust"] = animationClip{"thrust.png", 6, 8, 12, 0};
  a.metadata.Clips["idle"] = animationClip{"idle.png", 4, 4, 2, 0};
  a.metadata.Clips["bow_draw"] = animationClip{"bow_draw.png", 10, 8, 8, 0};
  // Thrust ignores the clip's 12 fps: 0.1 s × 24 = 2.4 gives frame 2. At 1 s, 24 is held at the
  // last frame, 5.
  EXPECT_EQ(a.timedPose("thrust", 0.1), (posedFrame{"thrust", 2})) << "thrusts play at 24 frames a second";
  EXPECT_EQ(a.timedPose("thrust", 1), (posedFrame{"thrust", 5})) << "and hold";
  // 2.5 s × 2 fps = 5, and 5 mod 4 frames = 1.
  EXPECT_EQ(a.timedPose("idle", 2.5), (posedFrame{"idle", 1})) << "idle loops";
  EXPECT_EQ(a.timedPose("swim", 2.5), (posedFrame{"idle", 1})) << "a missing clip is idle";
  EXPECT_EQ(a.timedPose("idle", -3), (posedFrame{"idle", 0}));
  // Negative and non-finite times both count as 0.
  EXPECT_EQ(a.timedPose("idle", INFINITY), (posedFrame{"idle", 0}));

  characterMotion m;
  m.idleSeconds = 2.5;
  // Standing uses idleSeconds on the same looping idle clip as timedPose.
  EXPECT_EQ(a.pose(m), (posedFrame{"idle", 1}));
  m.moving = true;
  m.movePhase = 0.99;
  // The walk frame is frames × phase, floored: 8 × 0.99 = 7.92 gives 7.
  EXPECT_EQ(a.pose(m), (posedFrame{"walk", 7}));
  m.running = true;
  m.movePhase = 0.5;
  EXPECT_EQ(a.pose(m), (posedFrame{"run", 4}));
  m.crouching = true;
  EXPECT_EQ(a.pose(m), (posedFrame{"run", 4})) << "crouching does not enter";
  m.activity = "thrust";
  m.activityTime = 0.1;
  EXPECT_EQ(a.pose(m), (posedFrame{"thrust", 2}));
  m.activity = "bow_shoot";
  m.bowDrawSeconds = 0.5;
  m.activityTime = 0;
  // Bow recovery overrides the activity. A draw of 0.5 s at time 0 shows bow_draw at 0.5 s × 8 fps
  // = frame 4, within its 10 frames.
  EXPECT_EQ(a.pose(m), (posedFrame{"bow_draw", 4})) << "a partial draw relaxes: bow_draw at 0.5 s";
}

TEST(Poses, FramesStayInsideTheirClipAtAnyTime) {
  // A document's rate and frame count are only checked for the clips its loader asks for,
  // and a server names any activity at any time: whatever the product of time and rate,
  // the frame lies inside the clip.
  characterAnimation a;
  a.metadata = document();
  // 1e300 × 1e10 and 1e299 × 1e10 both exceed the largest double. Their clocks are infinite and
  // show frame 0.
  a.metadata.Clips["idle"].FPS = 1e10;                                         // checked: any finite rate
  // Death plays once: 1e12 s × 8 = 8e12 is held at the capped count's last frame, 2147483646,
  // below 2^40.
  a.metadata.Clips["death"] = animationClip{"death.png", std::int64_t{1} << 40, 0, 8, 0};  // never checked
  // Dance loops: 3e9 × 8 = 2.4e10 taken modulo 2147483647 stays inside the clip.
  a.metadata.Clips["dance"] = animationClip{"dance.png", std::int64_t{1} << 40, 0, 8, 0};
  const struct {
    const char* clip;
    double seconds;
  } rows[] = {{"idle", 1e300}, {"idle", 1e299}, {"death", 1e12}, {"death", 1e300}, {"dance", 1e12}, {"dance", 3e9}};
  for (const auto& r : rows) {
    const posedFrame p = a.timedPose(r.clip, r.seconds);
    EXPECT_EQ(p.clip, r.clip);
    EXPECT_GE(p.frame, 0) << r.clip << " at " << r.seconds;
    EXPECT_LT(p.frame, a.metadata.Clips.at(r.clip).Frames) << r.clip << " at " << r.seconds;
  }
  characterMotion standing;
  standing.idleSeconds = 1e299;
  // 1e299 s at the idle clip's 1e10 fps is infinite as well, so the standing pose still gets a
  // valid frame.
  EXPECT_GE(a.pose(standing).frame, 0);
}

TEST(Poses, ClocksBeyondTheNumbersShowTheFirstFrame) {
  characterAnimation a;
  a.metadata = document();
  a.metadata.Clips["thrust"] = animationClip{"thrust.png", 6, 8, 12, 0};
  // A clip that no caller asked to be checked, counted beyond the int range.
  a.metadata.Clips["emote"] = animationClip{"emote.png", std::int64_t{1} << 40, 8, 1, 0};
  // 1e308 times the rates used here (10 for walk and idle, 24 for thrust) overflows to infinity,
  // and such clocks show frame 0.
  const double huge = 1e308;  // times any rate above 1: infinite
  const struct {
    const char* name;
    characterMotion motion;
    posedFrame want;
  } rows[] = {
      {"idle for ever", {.idleSeconds = INFINITY}, {"idle", 0}},
      {"idle beyond the numbers", {.idleSeconds = huge}, {"idle", 0}},
      {"walk at no phase", {.moving = true, .movePhase = NAN}, {"walk", 0}},
      {"run at an infinite phase", {.moving = true, .running = true, .movePhase = INFINITY}, {"run", 0}},
      {"a looping activity beyond the numbers", {.activity = "walk", .activityTime = huge}, {"walk", 0}},
      {"a thrust beyond the numbers", {.activity = "thrust", .activityTime = huge}, {"thrust", 0}},
      {"a frame beyond the int range", {.activity = "emote", .activityTime = 3e9}, {"emote", 852516353}},
  };
  // The emote row loops at 1 fps over a count capped to 2147483647: 3e9 − 2147483647 = 852516353.
  for (const auto& r : rows) EXPECT_EQ(a.pose(r.motion), r.want) << r.name;
}

TEST(ShadowDocuments, ChecksAgainstTheBody) {
  animationMetadata body = document();
  auto shadow = [&] {
    shadowMetadata s;
    s.Version = 1;
    s.FrameSize = {96, 64};
    s.GroundBoundsFeet = {-3, -2, 3, 2};
    s.Directions = body.Directions;
    // Each shadow clip copies its body clip's frame count with 8 columns and zero rate and stride;
    // the valid case shows those zeros are accepted.
    for (const auto& [name, clip] : body.Clips) s.Clips[name] = animationClip{name + ".png", clip.Frames, 8, 0, 0};
    return s;
  };
  auto crouch = [&] {
    shadowMetadata c = shadow();
    // The crouch document replaces the clip set with its own two crouch clips.
    c.Clips = {{"crouch_idle", animationClip{"crouch_idle.png", 4, 4, 0, 0}},
               {"crouch_walk", animationClip{"crouch_walk.png", 8, 8, 0, 0}}};
    return c;
  };
  // Every expected failure text begins with this prefix, passed as the first argument.
  const std::string f = "shadows/ranger/";
  const struct {
    const char* name;
    std::function<void(shadowMetadata&, shadowMetadata&)> change;
    bool withCrouch;
    std::string want;
  } cases[] = {
      {"valid", [](shadowMetadata&, shadowMetadata&) {}, false, ""},
      {"valid with crouch", [](shadowMetadata&, shadowMetadata&) {}, true, ""},
      {"version 2", [](shadowMetadata& s, shadowMetadata&) { s.Version = 2; }, false, f + ": shadow directions/clips do not match body"},
      {"a clip fewer", [](shadowMetadata& s, shadowMetadata&) { s.Clips.erase("run"); }, false, f + ": shadow directions/clips do not match body"},
      {"width 384", [](shadowMetadata& s, shadowMetadata&) { s.FrameSize = {384, 512}; }, false, ""},
      {"width 80", [](shadowMetadata& s, shadowMetadata&) { s.FrameSize[0] = 80; }, false, f + ": invalid shadow canvas"},
      {"height 31", [](shadowMetadata& s, shadowMetadata&) { s.FrameSize[1] = 31; }, false, f + ": invalid shadow canvas"},
      {"bounds NaN", [](shadowMetadata& s, shadowMetadata&) { s.GroundBoundsFeet[2] = NAN; }, false, f + ": invalid shadow ground bounds"},
      {"origin outside", [](shadowMetadata& s, shadowMetadata&) { s.GroundBoundsFeet = {0, -1, 1, 1}; }, false,
       f + ": shadow canvas must contain the ground origin"},
      {"crouch canvas", [](shadowMetadata&, shadowMetadata& c) { c.FrameSize[0] = 128; }, true, f + ": mismatched crouch shadow canvas"},
      {"crouch clips", [](shadowMetadata&, shadowMetadata& c) { c.Clips["extra"] = {}; }, true, f + ": mismatched crouch shadow canvas"},
      {"crouch frames", [](shadowMetadata&, shadowMetadata& c) { c.Clips["crouch_walk"].Frames = 33; }, true, f + ": invalid crouch shadows"},
      {"columns 6", [](shadowMetadata& s, shadowMetadata&) { s.Clips["walk"].Columns = 6; }, false, f + ": mismatched shadow walk"},
      {"other frames", [](shadowMetadata& s, shadowMetadata&) { s.Clips["walk"].Frames = 4; }, false, f + ": mismatched shadow walk"},
      {"file in other case", [](shadowMetadata& s, shadowMetadata&) { s.Clips["idle"].File = "Idle.png"; }, false,
       f + ": mismatched shadow idle"},
  };
  for (const auto& c : cases) {
    shadowMetadata s = shadow(), k = crouch();
    c.change(s, k);
    // The crouch document is passed only for the cases that ask for it; the others pass nullptr.
    auto st = checkShadowDocuments(f, s, c.withCrouch ? &k : nullptr, body);
    if (c.want.empty()) {
      EXPECT_TRUE(st.has_value()) << c.name << ": " << st.error().text();
    } else {
      ASSERT_FALSE(st.has_value()) << c.name;
      EXPECT_EQ(st.error().text(), c.want) << c.name;
    }
  }
  shadowMetadata s = shadow(), k = crouch();
  ASSERT_TRUE(checkShadowDocuments(f, s, &k, body).has_value());
  // A passing check with a crouch document writes into s: 3 body clips + 2 crouch clips = 5.
  EXPECT_EQ(s.Clips.size(), 5u) << "the crouch clips are merged";
}

}  // namespace
}  // namespace client

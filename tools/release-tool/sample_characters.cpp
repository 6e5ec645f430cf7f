// The sample's characters: box humanoids for the three player classes (plain, spear and bow
// meshes), a rabbit and a boar, built as rigs with every clip and socket the game uses; their
// textures; their animation documents with the right hand per frame; and their soft-shadow
// documents with pose sheets rendered from the posed meshes, stored as pose atlases.
//
// Index: figures (humanoids, rabbit, boar) - clips - textures - shadows - documents.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "game/character3d/actor.h"
#include "internal/base/json.h"
#include "tools/release-tool/sample.h"
#include "tools/release-tool/sample_atlas.h"
#include "tools/release-tool/sample_rig.h"

namespace releasetool {
namespace {

using namespace assetpack;
using rig::figure;
using rig::pose;
using rig::quat;
using rig::rotX;
using rig::rotY;
using rig::rotZ;
using rig::v3;

// ---- figures: humanoids --------------------------------------------------------------------

// Garment regions, the palette entries of the clothing colours.
enum region : int { texture = -1, boots = 0, shirt = 1, pants = 2, cowl = 3, gloves = 4, skin = 5, bracers = 6, hair = 7, own = 8 };
// Texture patches of the 4 by 4 grid painted by `paintTexture`.
enum patch : int { cloth, flesh, strands, leather, wood, dark, metal, boarFur, boarBelly, rabbitFur, rabbitWhite, pink, ivory };

// Phases below run from 0 to 1 over a clip, so sin(2*pi*p) makes one full swing per cycle.
constexpr double pi = std::numbers::pi;

// A player figure of a class holding "" (nothing), "spear" or "bow".
figure humanoid(const std::string& cls, const std::string& held) {
  figure f;
  // The class scales heights only: `at` multiplies z by k and leaves x and y alone. A rogue
  // therefore stands 6 * 0.97 = 5.82 feet and a wizard 6.12, the same heights buildCharacters
  // writes for each class.
  const double k = cls == "rogue" ? 0.97 : cls == "wizard" ? 1.02 : 1.0;  // height
  auto at = [&](double x, double y, double z) { return v3{x, y, z * k}; };
  f.height = 6 * k;
  f.exposure = -0.5;
  // Bones are added parent first with rest joint positions in feet; every later bone names one
  // added before it, and "Root" sits on the ground at the origin.
  f.add("Root", "", {0, 0, 0});
  f.add("Hips", "Root", at(0, 0, 3.1));
  f.add("Abdomen", "Hips", at(0, 0, 3.45));
  f.add("Chest", "Abdomen", at(0, 0, 4.1));
  f.add("Neck", "Chest", at(0, 0, 5.0));
  f.add("Head", "Neck", at(0, 0, 5.15));
  // Left limbs sit at positive x and right limbs at negative x, so the same offsets build both
  // sides.
  for (const auto& [side, x] : {std::pair{"L", 1.0}, {"R", -1.0}}) {
    const std::string s = side;
    f.add("UpperArm." + s, "Chest", at(0.8 * x, 0, 4.85));
    f.add("LowerArm." + s, "UpperArm." + s, at(0.84 * x, 0, 3.95));
    f.add("Hand." + s, "LowerArm." + s, at(0.87 * x, 0, 3.15));
    f.add("UpperLeg." + s, "Hips", at(0.33 * x, 0, 3.05));
    f.add("LowerLeg." + s, "UpperLeg." + s, at(0.33 * x, 0, 1.65));
    f.add("Foot." + s, "LowerLeg." + s, at(0.33 * x, 0, 0.3));
  }
  for (const auto& [side, x] : {std::pair{"L", 1.0}, {"R", -1.0}}) {
    const std::string s = side;
    // Each box hangs on a bone at a rest-space centre and size. Garment boxes take a palette
    // region and the grey cloth patch, so the region's colour tints them.
    f.box("Foot." + s, at(0.33 * x, 0.18, 0.16), {0.19, 0.4, 0.16 * k}, boots, cloth);
    f.box("LowerLeg." + s, at(0.33 * x, 0, 0.95), {0.18, 0.18, 0.68 * k}, pants, cloth);
    f.box("UpperLeg." + s, at(0.33 * x, 0, 2.35), {0.22, 0.22, 0.76 * k}, pants, cloth);
    f.box("UpperArm." + s, at(0.82 * x, 0, 4.42), {0.16, 0.16, 0.5 * k}, shirt, cloth);
    f.box("LowerArm." + s, at(0.85 * x, 0, 3.55), {0.14, 0.14, 0.42 * k}, bracers, cloth);
    f.box("Hand." + s, at(0.87 * x, 0.02, 2.95), {0.12, 0.1, 0.2 * k}, gloves, cloth);
    // The eyes use region own, so they keep the explicit dark colour given next instead of a
    // palette tint.
    f.box("Head", at(0.12 * x, 0.31, 5.6), {0.05, 0.03, 0.045}, own, dark, {0.02, 0.015, 0.01}, 0.3);  // eyes
  }
  f.box("Hips", at(0, 0, 3.15), {0.55, 0.3, 0.3 * k}, pants, cloth);
  // The belt takes region texture, not a palette entry, so it shows the leather patch as painted.
  f.box("Hips", at(0, 0, 3.45), {0.53, 0.32, 0.08 * k}, texture, leather, {}, 0.2);  // belt
  f.box("Abdomen", at(0, 0, 3.8), {0.5, 0.3, 0.36 * k}, shirt, cloth);
  f.box("Chest", at(0, 0, 4.5), {0.66, 0.35, 0.46 * k}, shirt, cloth);
  f.box("Neck", at(0, 0, 5.08), {0.15, 0.15, 0.12 * k}, skin, flesh);
  f.box("Head", at(0, 0.02, 5.55), {0.3, 0.32, 0.38 * k}, skin, flesh);
  // Only the headwear and extras differ by class. Any class other than wizard or rogue, ranger
  // included, takes the hair, collar and quiver branch.
  if (cls == "wizard") {
    f.box("Head", at(0, -0.04, 5.8), {0.33, 0.34, 0.18 * k}, hair, strands);             // hair
    f.box("Head", at(0, 0.22, 5.2), {0.2, 0.12, 0.28 * k}, hair, strands);                // beard
    f.box("Head", at(0, 0, 5.95), {0.6, 0.6, 0.05 * k}, cowl, cloth, {}, 0.6);           // brim
    f.box("Head", at(0, -0.03, 6.2), {0.3, 0.3, 0.25 * k}, cowl, cloth, {}, 0.5);         // crown
    f.box("Head", at(0, -0.08, 6.55), {0.15, 0.15, 0.2 * k}, cowl, cloth, {}, 0.6);       // tip
    f.box("Hips", at(0, 0, 2.4), {0.62, 0.42, 0.75 * k}, shirt, cloth, {}, 0.35);         // robe
  } else if (cls == "rogue") {
    f.box("Head", at(0, -0.08, 5.62), {0.36, 0.32, 0.45 * k}, cowl, cloth, {}, 0.5);      // hood
    f.box("Chest", at(0, 0.03, 4.98), {0.42, 0.36, 0.14 * k}, cowl, cloth, {}, 0.5);      // scarf
    f.box("Chest", at(0, -0.38, 4.2), {0.5, 0.06, 0.7 * k}, shirt, cloth, {}, 0.3);       // cape
  } else {
    f.box("Head", at(0, -0.05, 5.78), {0.33, 0.34, 0.2 * k}, hair, strands);              // hair
    f.box("Chest", at(0, 0, 4.98), {0.5, 0.38, 0.12 * k}, cowl, cloth, {}, 0.5);          // collar
    f.box("Chest", at(-0.1, -0.42, 4.45), {0.14, 0.1, 0.55 * k}, texture, leather, {}, 0.3);  // quiver
  }
  // Sockets: the hands, and for the bow its tips and grip in the right hand.
  f.sockets["right_hand"] = {f.index("Hand.R"), {0, 0, -0.2}};
  // Both hand sockets hang 0.2 feet below their hand bone's joint. animationDocument reads
  // "right_hand" frame by frame.
  f.sockets["left_hand"] = {f.index("Hand.L"), {0, 0, -0.2}};
  // Held items are boxes on Hand.R at the right hand's x of -0.87, so they move rigidly with the
  // fist. z is the hand box's height, scaled like the body.
  if (held == "spear") {
    // Carried in the right fist, pointing forward.
    const double z = 2.95 * k;
    f.box("Hand.R", {-0.87, 0.9, z}, {0.05, 2.4, 0.05}, texture, wood, {}, 0.3);
    f.box("Hand.R", {-0.87, 3.55, z}, {0.1, 0.3, 0.06}, own, metal, {0.55, 0.57, 0.6}, 0.5);
  } else if (held == "bow") {
    // Held upright in the right fist, its limbs curving back towards the archer.
    const double z = 2.95 * k;
    // The grip box sits at the fist. The two limbs and their tips mirror each other 1.05 and 2.05
    // feet above and below it, with the tips set further back.
    f.box("Hand.R", {-0.87, 0.02, z}, {0.07, 0.07, 0.22}, texture, leather, {}, 0.3);
    f.box("Hand.R", {-0.87, -0.12, z + 1.05}, {0.045, 0.06, 0.9}, texture, wood, {}, 0.3);
    f.box("Hand.R", {-0.87, -0.32, z + 2.05}, {0.04, 0.05, 0.25}, texture, wood, {}, 0.3);
    f.box("Hand.R", {-0.87, -0.12, z - 1.05}, {0.045, 0.06, 0.9}, texture, wood, {}, 0.3);
    f.box("Hand.R", {-0.87, -0.32, z - 2.05}, {0.04, 0.05, 0.25}, texture, wood, {}, 0.3);
    // Bow sockets are stored relative to the right hand's rest joint. For k = 1 that joint is
    // (-0.87, 0, 3.15), so the grip's offset comes out (0, 0.02, -0.2) and the tips (0, -0.4, 2.1)
    // and (0, -0.4, -2.5).
    const int hand = f.index("Hand.R");
    const v3 joint = f.bones[static_cast<std::size_t>(hand)].joint;
    auto offset = [&](v3 p) {
      const v3 o = p - joint;
      return character3d::vec3{o.x, o.y, o.z};
    };
    f.sockets["bow_grip"] = {hand, offset({-0.87, 0.02, z})};
    f.sockets["bow_top"] = {hand, offset({-0.87, -0.4, z + 2.3})};
    f.sockets["bow_bottom"] = {hand, offset({-0.87, -0.4, z - 2.3})};
  }
  return f;
}

// ---- clips: humanoids ----------------------------------------------------------------------

double smooth(double t) {
  // Smoothstep: clamps t to 0..1 and eases in and out, so 0.25 gives 0.15625 and 0.5 gives 0.5.
  // The clamp lets callers pass phases outside a segment and hold that segment's end pose.
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The rest position of a bone's joint.
v3 jointOf(const figure& f, const std::string& bone) { return f.bones[static_cast<std::size_t>(f.index(bone))].joint; }

// Legs, arms and torso of a walk or run cycle at phase p.
pose stride(const figure& f, double p, double legs, double knees, double arms, double elbows, double lean, double bob) {
  // s drives each limb's swing and c the knee bend; the two are a quarter cycle apart.
  const double s = std::sin(2 * pi * p), c = std::cos(2 * pi * p);
  pose q(f);
  // The hips drop by up to `bob` where |c| is 0, at phases 0.25 and 0.75 when the legs are
  // furthest apart. They are back at rest height at 0 and 0.5, so a walk sinks at most 0.08 feet.
  q.root = {0, 0, bob * (std::abs(c) - 1)};
  q.turn("Abdomen", rotX(-lean)).turn("Chest", rotZ(-6 * s));
  q.turn("UpperLeg.L", rotX(legs * s)).turn("UpperLeg.R", rotX(-legs * s));
  // Each knee bends only during its own half of the cycle: the left while c is positive, the right
  // while it is negative. A constant 8-degree bend sits on top, so neither leg locks straight.
  q.turn("LowerLeg.L", rotX(-knees * std::max(0.0, c) - 8)).turn("LowerLeg.R", rotX(-knees * std::max(0.0, -c) - 8));
  // Each foot turns against its thigh at 0.4 of the thigh's swing.
  q.turn("Foot.L", rotX(-0.4 * legs * s)).turn("Foot.R", rotX(0.4 * legs * s));
  // Each arm swings opposite its own side's leg: the left thigh turns by +legs*s and the left
  // upper arm by -arms*s.
  q.turn("UpperArm.L", rotX(-arms * s)).turn("UpperArm.R", rotX(arms * s));
  q.turn("LowerArm.L", rotX(elbows)).turn("LowerArm.R", rotX(elbows));
  return q;
}

// A crouch: the hips lowered, the feet placed on the ground, the torso leaning forward.
pose crouch(const figure& f, double p, double step) {
  pose q(f);
  const double s = std::sin(2 * pi * p), c = std::cos(2 * pi * p);
  // The crouch drop scales with the figure's height: 1.15 feet for a 6-foot figure, about 1.12 for
  // the 5.82-foot rogue.
  const double drop = -1.15 * f.height / 6;
  // The hips also shift 0.25 feet forward. `step > 0` converts to 1 or 0, so the crouch idle keeps
  // still and only the crouch walk bobs, by up to 0.05 feet.
  q.root = {0, 0.25, drop + 0.05 * std::abs(s) * (step > 0)};
  q.turn("Abdomen", rotX(-22)).turn("Chest", rotX(-8));
  for (const auto& [side, sign] : {std::pair{"L", 1.0}, {"R", -1.0}}) {
    const std::string b = std::string("Foot.") + side;
    const v3 ankle = jointOf(f, b);
    const double swing = step * sign * s, lift = step > 0 ? 0.2 * std::max(0.0, sign * c) : 0;
    // Each foot is placed at its rest ankle height, 0.35 feet forward. The crouch walk adds a
    // swing of step*s, opposite on each side, and a lift of up to 0.2 feet during the half cycle
    // where its side's sign*c is positive.
    q.place(b, {ankle.x, ankle.y + 0.35 + swing, ankle.z + lift}, quat{}, {0, 1, 0});
  }
  // Only the right arm pumps while crouch-walking, 10 degrees either way.
  q.turn("UpperArm.L", rotX(35)).turn("UpperArm.R", rotX(35 - 10 * s * (step > 0)));
  q.turn("LowerArm.L", rotX(30)).turn("LowerArm.R", rotX(30));
  return q;
}

// The right fist held forward for a fishing rod, over any pose.
pose withRod(const figure& f, pose q) {
  const v3 shoulder = jointOf(f, "UpperArm.R");
  // The fist is set from the shoulder's rest joint plus q.root.z, so it follows the base pose's
  // bob or crouch drop: over the crouch at height 6 it sits about 1.15 feet lower than over the
  // idle.
  q.place("Hand.R", shoulder + v3{0.1, 1.1, -0.85 + q.root.z}, rotX(-30), {-1, -0.3, -1});
  return q;
}

// The thrust: the spear drawn back, driven forward at 0.375 (the strike of a thrust's
// timing) and brought back.
pose thrust(const figure& f, double p) {
  pose q(f);
  const v3 rest = jointOf(f, "Hand.R"), shoulder = jointOf(f, "UpperArm.R");
  const v3 back = shoulder + v3{-0.05, -0.45, -1.1}, out = shoulder + v3{0.25, 1.9, -0.55};
  v3 hand;
  // Four segments: drawn back from 0 to 0.3, driven out from 0.3 to 0.45, held until 0.7, then
  // eased back to rest. The strike at 0.375 therefore falls halfway through the drive.
  if (p < 0.3) {
    hand = lerp(rest, back, smooth(p / 0.3));
  } else if (p < 0.45) {
    hand = lerp(back, out, smooth((p - 0.3) / 0.15));
  } else if (p < 0.7) {
    hand = out;
  } else {
    hand = lerp(out, rest, smooth((p - 0.7) / 0.3));
  }
  // The chest twist follows the same segments and is continuous at their joins: -12 degrees at
  // 0.3, +18 at 0.45, then easing from 18 to 0 by the end.
  const double twist = p < 0.3 ? -12 * smooth(p / 0.3) : p < 0.45 ? -12 + 30 * smooth((p - 0.3) / 0.15)
                                                        : 18 * (1 - smooth((p - 0.45) / 0.55));
  q.turn("Chest", rotZ(-twist)).turn("Abdomen", rotX(-6));
  q.turn("UpperLeg.L", rotX(18)).turn("UpperLeg.R", rotX(-14)).turn("LowerLeg.L", rotX(-12));
  q.place("Hand.R", hand, quat{}, {-1, -0.4, -1});
  q.turn("UpperArm.L", rotX(30)).turn("LowerArm.L", rotX(25));
  return q;
}

// The bow: drawn with the left hand from the string to the chin, and loosed.
v3 bowHand(const figure& f) { return jointOf(f, "UpperArm.R") + v3{0.25, 1.55, -0.15}; }

pose drawing(const figure& f, double p) {
  pose q(f);
  const v3 rest = jointOf(f, "Hand.R"), out = bowHand(f);
  // The bow hand rises to bowHand over the first 0.3. Because smooth clamps, it stays there for
  // the rest of the draw.
  const v3 right = lerp(rest, out, smooth(p / 0.3));
  // The string lies 0.42 feet behind the grip; the nock comes back to the chin.
  const v3 string = out + v3{0, -0.42, 0.2}, chin = jointOf(f, "Head") + v3{-0.3, 0.15, -0.15};
  const v3 restLeft = jointOf(f, "Hand.L");
  // The left hand reaches the string by 0.3 and pulls it to the chin by the end. The draw thus
  // ends with the bow out, the left hand at the chin turned -80 degrees and the chest at -10,
  // exactly where `shooting` starts.
  const v3 left = p < 0.3 ? lerp(restLeft, string, smooth(p / 0.3)) : lerp(string, chin, smooth((p - 0.3) / 0.7));
  q.turn("Chest", rotZ(-10 * smooth(p / 0.3)));
  q.place("Hand.R", right, quat{}, {-1, -0.2, -1});
  q.place("Hand.L", left, rotX(-80), {1, -1, -0.2});
  return q;
}

pose shooting(const figure& f, double p) {
  pose q(f);
  const v3 out = bowHand(f), chin = jointOf(f, "Head") + v3{-0.3, 0.15, -0.15};
  const v3 loosed = chin + v3{0.35, -0.35, -0.1};
  // The bow stays out for the first half, then returns to rest. Before 0.5 the chest term holds
  // -10 degrees, because smooth turns negative input into 0.
  const v3 right = p < 0.5 ? out : lerp(out, jointOf(f, "Hand.R"), smooth((p - 0.5) / 0.5));
  // The left hand snaps to the loosed point within the first 0.2 and then eases back to rest,
  // while its -80-degree turn unwinds over the whole clip.
  const v3 left = p < 0.2 ? lerp(chin, loosed, smooth(p / 0.2)) : lerp(loosed, jointOf(f, "Hand.L"), smooth((p - 0.2) / 0.8));
  q.turn("Chest", rotZ(-10 * (1 - smooth((p - 0.5) / 0.5))));
  q.place("Hand.R", right, quat{}, {-1, -0.2, -1});
  q.place("Hand.L", left, rotX(-80 * (1 - smooth(p))), {1, -1, -0.2});
  return q;
}

// Falling backwards onto the ground.
pose falling(const figure& f, double p) {
  pose q(f);
  // Scaling the phase by 1.15 makes t reach 1 at p of about 0.87, so the last frames hold the
  // fallen pose. Squaring t in the tilt keeps the start of the fall slow, while the root rises
  // 0.32 feet.
  const double t = smooth(p * 1.15);
  q.rootTurn = rotX(86 * t * t);
  q.root = {0, 0, 0.32 * t};
  q.turn("UpperArm.L", rotY(-55 * t)).turn("UpperArm.R", rotY(55 * t));
  q.turn("LowerArm.L", rotX(25 * t)).turn("LowerArm.R", rotX(25 * t));
  q.turn("UpperLeg.L", rotX(20 * t)).turn("LowerLeg.L", rotX(-35 * t)).turn("UpperLeg.R", rotZ(-8 * t));
  q.turn("Head", rotZ(25 * t));
  return q;
}

pose idling(const figure& f, double p) {
  pose q(f);
  const double s = std::sin(2 * pi * p);
  q.root = {0, 0, 0.015 * s};
  // The head's sway is offset one radian from the breathing, so the two do not peak together.
  q.turn("Chest", rotX(1.5 * s)).turn("Head", rotZ(6 * std::sin(2 * pi * p + 1)));
  q.turn("UpperArm.L", rotY(-4 - 2 * s)).turn("UpperArm.R", rotY(4 + 2 * s));
  q.turn("LowerArm.L", rotX(6)).turn("LowerArm.R", rotX(6));
  return q;
}

// Walking and running strides in feet; the animation documents and gait use the same.
constexpr double walkStride = 5.5, runStride = 12, crouchStride = 3.5;

std::vector<rig::clip> humanoidClips(const figure& f, const std::string& held) {
  // Each clip's lambda captures the figure by reference, so the returned clips may only be used
  // while `f` lives. The rod clips reuse the same base poses through withRod and share the walk,
  // run and crouch strides.
  std::vector<rig::clip> clips = {
      {"idle", 2, 0, true, 9, [&f](double p) { return idling(f, p); }},
      {"walk", 0.92, walkStride, true, 13, [&f](double p) { return stride(f, p, 26, 40, 20, 12, 3, 0.08); }},
      {"run", 0.8, runStride, true, 13, [&f](double p) { return stride(f, p, 48, 75, 42, 75, 12, 0.18); }},
      {"crouch_idle", 2, 0, true, 5, [&f](double p) { return crouch(f, p, 0); }},
      {"crouch_walk", 1.17, crouchStride, true, 13, [&f](double p) { return crouch(f, p, 0.55); }},
      {"death", 1.2, 0, false, 9, [&f](double p) { return falling(f, p); }},
      {"rod_idle", 2, 0, true, 5, [&f](double p) { return withRod(f, idling(f, p)); }},
      {"rod_walk", 0.92, walkStride, true, 13, [&f](double p) { return withRod(f, stride(f, p, 26, 40, 20, 12, 3, 0.08)); }},
      {"rod_run", 0.8, runStride, true, 13, [&f](double p) { return withRod(f, stride(f, p, 48, 75, 42, 75, 12, 0.18)); }},
      {"rod_crouch_idle", 2, 0, true, 5, [&f](double p) { return withRod(f, crouch(f, p, 0)); }},
      {"rod_crouch_walk", 1.17, crouchStride, true, 13, [&f](double p) { return withRod(f, crouch(f, p, 0.55)); }},
  };
  // Only the spear mesh gets the thrust, and only the bow mesh the draw and shoot clips. Their
  // loop flags are false, matching oneShot.
  if (held == "spear") clips.push_back({"thrust", 0.5, 0, false, 13, [&f](double p) { return thrust(f, p); }});
  if (held == "bow") {
    clips.push_back({"bow_draw", 1.25, 0, false, 11, [&f](double p) { return drawing(f, p); }});
    clips.push_back({"bow_shoot", 0.625, 0, false, 9, [&f](double p) { return shooting(f, p); }});
  }
  return clips;
}

// ---- figures and clips: wildlife -----------------------------------------------------------

figure rabbit() {
  figure f;
  f.height = 1.15;
  f.exposure = -0.8;
  f.add("Root", "", {0, 0, 0});
  f.add("Body", "Root", {0, 0, 0.4});
  f.add("Head", "Body", {0, 0.42, 0.6});
  f.add("Ear.L", "Head", {0.08, 0.45, 0.82});
  f.add("Ear.R", "Head", {-0.08, 0.45, 0.82});
  f.add("Tail", "Body", {0, -0.48, 0.45});
  // Each leg joint sits 0.3 feet up at its own x and y, with +y toward the head. The back legs'
  // boxes are longer front to back and set 0.06 feet forward of their joint.
  for (const auto& [name, x, y] :
       {std::tuple{"LegFront.L", 0.13, 0.3}, {"LegFront.R", -0.13, 0.3}, {"LegBack.L", 0.16, -0.28}, {"LegBack.R", -0.16, -0.28}}) {
    f.add(name, "Body", {x, y, 0.3});
    const bool back = std::string(name).starts_with("LegBack");
    f.box(name, {x, y + (back ? 0.06 : 0), 0.14}, {0.06, back ? 0.16 : 0.06, 0.15}, texture, rabbitFur, {}, 0.5);
  }
  f.box("Body", {0, -0.06, 0.42}, {0.26, 0.42, 0.27}, texture, rabbitFur, {}, 0.75);
  f.box("Body", {0, 0.05, 0.28}, {0.2, 0.3, 0.12}, texture, rabbitWhite, {}, 0.7);  // belly
  f.box("Head", {0, 0.52, 0.66}, {0.15, 0.19, 0.15}, texture, rabbitFur, {}, 0.7);
  f.box("Head", {0, 0.71, 0.63}, {0.04, 0.02, 0.03}, own, pink, {0.75, 0.38, 0.4}, 0.5);  // nose
  for (double x : {0.1, -0.1}) f.box("Head", {x, 0.64, 0.71}, {0.03, 0.025, 0.035}, own, dark, {0.01, 0.01, 0.01}, 0.3);
  f.box("Ear.L", {0.08, 0.44, 1.0}, {0.045, 0.03, 0.19}, texture, rabbitFur, {}, 0.5);
  f.box("Ear.R", {-0.08, 0.44, 1.0}, {0.045, 0.03, 0.19}, texture, rabbitFur, {}, 0.5);
  f.box("Tail", {0, -0.5, 0.47}, {0.08, 0.07, 0.08}, texture, rabbitWhite, {}, 0.9);
  return f;
}

std::vector<rig::clip> rabbitClips(const figure& f) {
  return {
      {"idle", 2, 0, true, 9,
       [&f](double p) {
         pose q(f);
         const double s = std::sin(2 * pi * p);
         q.turn("Head", rotX(3 * s)).turn("Ear.L", rotY(-8 * s)).turn("Ear.R", rotY(6 * s)).turn("Body", rotX(1 * s));
         return q;
       }},
      {"graze", 2, 0, true, 9,
       [&f](double p) {
         pose q(f);
         // Graze uses 4*pi, so the head nods twice per cycle while the body stays pitched 10
         // degrees.
         const double s = std::sin(4 * pi * p);
         q.turn("Body", rotX(10)).turn("Head", rotX(28 + 6 * s)).turn("Ear.L", rotX(-25)).turn("Ear.R", rotX(-25));
         return q;
       }},
      // A hop: still for the first sixth, then a leap of 2.5 feet that lands at the end.
      {"hop", 0.79, 2.5, false, 11,
       [&f](double p) {
         pose q(f);
         // t stays 0 until p = 0.16 and then runs to 1 at the end. The body rises to 0.55 feet at
         // t = 0.5 (p = 0.58) and is back down at p = 1, with legs and ears stretched by the same
         // sine.
         const double t = std::clamp((p - 0.16) / 0.84, 0.0, 1.0);
         q.root = {0, 0, 0.55 * std::sin(pi * t)};  // the rabbit itself moves along the ground
         const double stretch = std::sin(pi * t);
         q.turn("Body", rotX(-14 * stretch)).turn("LegBack.L", rotX(-50 * stretch)).turn("LegBack.R", rotX(-50 * stretch));
         q.turn("LegFront.L", rotX(40 * stretch)).turn("LegFront.R", rotX(40 * stretch));
         q.turn("Ear.L", rotX(-30 * stretch)).turn("Ear.R", rotX(-30 * stretch));
         return q;
       }},
      {"injured", 1, 0, false, 13,
       [&f](double p) {
         pose q(f);
         // t reaches 1 at p of about 0.77; from there the rabbit holds its 82-degree turn about y.
         const double t = smooth(p * 1.3);
         q.rootTurn = rotY(82 * t);
         q.root = {0.05 * t, 0, 0.2 * t};
         q.turn("Ear.L", rotX(-50 * t)).turn("Ear.R", rotX(-40 * t)).turn("Head", rotX(-15 * t));
         q.turn("LegFront.L", rotX(30 * t)).turn("LegBack.L", rotX(-40 * t));
         return q;
       }},
  };
}

figure boar() {
  figure f;
  // Joints and boxes are in feet from the boar's ground point; its body runs along y, with the
  // head at +y and the tail at -y.
  f.height = 2.4;
  f.exposure = -0.9;
  f.add("Root", "", {0, 0, 0});
  f.add("Body", "Root", {0, 0, 1.4});
  f.add("Head", "Body", {0, 1.45, 1.5});
  f.add("Tail", "Body", {0, -1.65, 1.7});
  for (const auto& [name, x, y] :
       {std::tuple{"LegFront.L", 0.38, 1.0}, {"LegFront.R", -0.38, 1.0}, {"LegBack.L", 0.38, -1.05}, {"LegBack.R", -0.38, -1.05}}) {
    f.add(name, "Body", {x, y, 1.05});
    f.box(name, {x, y, 0.6}, {0.13, 0.14, 0.52}, texture, boarFur, {}, 0.45);
    f.box(name, {x, y + 0.02, 0.09}, {0.12, 0.13, 0.09}, own, dark, {0.05, 0.04, 0.035}, 0.3);  // hoof
  }
  f.box("Body", {0, -0.05, 1.45}, {0.58, 1.45, 0.62}, texture, boarFur, {}, 0.7);
  f.box("Body", {0, 0.1, 1.0}, {0.45, 1.1, 0.22}, texture, boarBelly, {}, 0.6);
  f.box("Body", {0, 0.2, 2.05}, {0.14, 1.15, 0.14}, own, dark, {0.045, 0.035, 0.03}, 0.4);  // bristled ridge
  f.box("Head", {0, 1.75, 1.42}, {0.38, 0.45, 0.38}, texture, boarFur, {}, 0.6);
  f.box("Head", {0, 2.28, 1.25}, {0.2, 0.22, 0.16}, texture, pink, {}, 0.5);  // snout
  for (double x : {0.16, -0.16}) {
    f.box("Head", {x, 2.3, 1.18}, {0.035, 0.035, 0.14}, own, ivory, {0.82, 0.76, 0.6}, 0.4);  // tusks
    f.box("Head", {x * 1.3, 1.55, 1.85}, {0.09, 0.05, 0.14}, texture, boarFur, {}, 0.4);      // ears
    f.box("Head", {x * 1.25, 2.02, 1.55}, {0.035, 0.03, 0.035}, own, dark, {0.01, 0.01, 0.01}, 0.3);
  }
  f.box("Tail", {0, -1.72, 1.55}, {0.04, 0.04, 0.22}, texture, boarFur, {}, 0.3);
  return f;
}

// Four legs in a gait: diagonal pairs together.
pose trot(const figure& f, double p, double legs, double bob, double pitch) {
  pose q(f);
  const double s = std::sin(2 * pi * p);
  // The body rises by up to `bob` where cos is ±1, at phases 0 and 0.5, where s is 0 and all four
  // legs pass their rest angle.
  q.root = {0, 0, bob * std::abs(std::cos(2 * pi * p))};
  q.turn("Body", rotX(pitch * s));
  // Diagonal pairs share a sign: front-left with back-right, and front-right with back-left.
  q.turn("LegFront.L", rotX(legs * s)).turn("LegBack.R", rotX(legs * s));
  q.turn("LegFront.R", rotX(-legs * s)).turn("LegBack.L", rotX(-legs * s));
  q.turn("Head", rotX(-3 * s)).turn("Tail", rotY(15 * s));
  return q;
}

std::vector<rig::clip> boarClips(const figure& f) {
  return {
      {"idle", 2, 0, true, 9, [&f](double p) {
         pose q(f);
         q.turn("Body", rotX(1.5 * std::sin(2 * pi * p))).turn("Head", rotX(4 * std::sin(2 * pi * p + 1)));
         return q;
       }},
      {"root", 1.5, 0, true, 9, [&f](double p) {
         pose q(f);
         q.turn("Body", rotX(8)).turn("Head", rotX(32 + 10 * std::sin(4 * pi * p))).turn("Head", rotZ(8 * std::sin(2 * pi * p)));
         return q;
       }},
      {"walk", 1, 3.5, true, 13, [&f](double p) { return trot(f, p, 22, 0.05, 1.5); }},
      {"run", 0.6, 9, true, 13, [&f](double p) { return trot(f, p, 42, 0.2, 5); }},
      {"warn", 1, 0, true, 9, [&f](double p) {
         pose q(f);
         // Only the positive half of the sine stomps, so the front-left leg rests for half of each
         // cycle.
         const double stomp = std::max(0.0, std::sin(2 * pi * p));
         q.turn("Body", rotX(6)).turn("Head", rotX(18)).turn("LegFront.L", rotX(25 * stomp)).turn("Tail", rotX(-40));
         return q;
       }},
      {"attack", 0.6, 0, false, 13, [&f](double p) {
         pose q(f);
         // The lunge rises and falls over the first 0.7 of the clip and is 0 afterwards. At p =
         // 0.35 the root sits 0.6 feet forward and the head is turned to -35 degrees.
         const double lunge = std::sin(pi * std::clamp(p / 0.7, 0.0, 1.0));
         q.root = {0, 0.6 * lunge, 0};
         q.turn("Head", rotX(20 - 55 * lunge)).turn("LegBack.L", rotX(-30 * lunge)).turn("LegBack.R", rotX(-30 * lunge));
         q.turn("LegFront.L", rotX(25 * lunge)).turn("LegFront.R", rotX(25 * lunge));
         return q;
       }},
      {"hurt", 0.4, 0, false, 9, [&f](double p) {
         pose q(f);
         // The boar flinches back by up to 0.3 feet at mid-clip and ends where it started.
         const double flinch = std::sin(pi * p);
         q.root = {0, -0.3 * flinch, 0};
         q.turn("Body", rotZ(10 * flinch)).turn("Head", rotX(-20 * flinch));
         return q;
       }},
      {"death", 1.2, 0, false, 9, [&f](double p) {
         pose q(f);
         // t reaches 1 at p of about 0.83. The turn grows with t squared up to -88 degrees about
         // y, while the root lifts 0.35 feet.
         const double t = smooth(p * 1.2);
         q.rootTurn = rotY(-88 * t * t);
         q.root = {-0.15 * t, 0, 0.35 * t};
         q.turn("LegFront.L", rotX(25 * t)).turn("LegBack.L", rotX(-25 * t)).turn("Head", rotX(-10 * t));
         return q;
       }},
  };
}

// ---- textures ------------------------------------------------------------------------------

// A small repeatable noise in 0..1.
double noise(int x, int y, int seed) {
  // Unsigned arithmetic wraps modulo 2^32, so negative or large coordinates still hash. The result
  // keeps 16 bits of the mixed hash, giving 0 to 1 inclusive, and the same x, y and seed always
  // give the same value.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

// The 64 by 64 texture every figure samples: 16 patches of 16 pixels. Garment, skin and hair
// patches are neutral greys that the palette tints.
base::NRGBA paintTexture() {
  struct swatch {
    double r, g, b, grain;
    int pattern;  // 0 noise, 1 weave, 2 strands, 3 wood grain
  };
  // Patches are numbered like the `patch` enum, cloth 0 to ivory 12, four to a row: patch i covers
  // x from 16*(i%4) and y from 16*(i/4), so dark (5) fills x 16..31, y 16..31. The last three are
  // flat grey with no grain.
  const swatch patches[16] = {
      {132, 132, 132, 14, 1}, {150, 150, 150, 4, 0}, {128, 128, 128, 30, 2}, {110, 74, 44, 16, 0},
      {128, 92, 58, 22, 3},   {38, 33, 29, 6, 0},    {170, 175, 182, 10, 0}, {62, 56, 54, 24, 2},
      {104, 92, 84, 14, 0},   {128, 116, 104, 22, 2}, {236, 232, 226, 8, 0}, {196, 146, 146, 10, 0},
      {236, 226, 200, 6, 0},  {128, 128, 128, 0, 0}, {128, 128, 128, 0, 0},  {128, 128, 128, 0, 0},
  };
  base::NRGBA img(base::Rectangle{0, 0, 64, 64});
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const swatch& s = patches[(y / 16) * 4 + x / 16];
      double v = 0;
      switch (s.pattern) {
        case 1:
          // The weave is a one-pixel checkerboard of ±0.5 with half-strength noise on top.
          v = ((x + y) % 2 == 0 ? 0.5 : -0.5) + 0.5 * (noise(x, y, 1) - 0.5);
          break;
        case 2:
          // Dividing y by 4 repeats each noise value over four rows, which draws short vertical
          // strands.
          v = noise(x, y / 4, 2) - 0.5;
          break;
        case 3:
          // The grain is a sine along y, warped by noise sampled at a third of the x resolution.
          v = std::sin(y * 1.7 + 3 * noise(x / 3, y, 3)) * 0.5;
          break;
        default:
          v = noise(x, y, 4) - 0.5;
      }
      // v is scaled by the swatch's grain and added to each channel, then clamped to 0..255. The
      // cloth patch at 132 with grain 14 and v = 0.5 gives 139.
      auto byte = [&](double c) { return static_cast<std::uint8_t>(std::clamp(std::lround(c + v * s.grain), 0L, 255L)); };
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = byte(s.r), p[1] = byte(s.g), p[2] = byte(s.b), p[3] = 255;
    }
  }
  return img;
}

// ---- shadows -------------------------------------------------------------------------------

// The convex hull of points, counter-clockwise (monotone chain); sorts the points.
void convexHull(std::vector<std::array<double, 2>>& pts, std::vector<std::array<double, 2>>& hull) {
  // Points are sorted by x, then y. With fewer than three, the sorted points come back as the
  // hull.
  std::sort(pts.begin(), pts.end());
  hull = pts;
  if (pts.size() < 3) return;
  auto turn = [](const auto& o, const auto& a, const auto& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
  };
  // hull doubles as the working stack, sized for both chains; k is its height.
  hull.resize(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // The upper chain walks back from the last point. `lower` stops its pops at the end of the lower
  // chain, so the lower hull is never undone.
  for (std::size_t i = pts.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  // The last point pushed repeats the first, so it is cut off.
  hull.resize(k - 1);
}

// The canvas of a shadow sheet: frame size in pixels and ground bounds in feet.
struct shadowCanvas {
  int width, height;
  std::array<double, 4> bounds;  // min x, min y, max x, max y
};

// Renders the ground shadow of every pose of a clip (frames x 8 directions, direction-major)
// into a full sheet of `columns` frames to a row: the posed parts pressed onto the ground
// away from the sun, filled with coverage from two sample rows per pixel, softened and made
// half opaque.
base::NRGBA shadowSheet(const character3d::mesh& m, const character3d::animationClip& clip, int frames, bool loop,
                        int columns, const shadowCanvas& canvas) {
  // Poses are direction-major: pose = d * frames + frame. With 8 frames and 8 columns there are 64
  // poses in 8 rows, one direction per row, on a 512 by 512 sheet for a 64-pixel canvas.
  const int poses = frames * 8, rows = (poses + columns - 1) / columns;
  base::NRGBA sheet(base::Rectangle{0, 0, columns * canvas.width, rows * canvas.height});
  character3d::animator a(m);
  // cover, ground, pts, hull and row are reused across poses and parts.
  std::vector<double> cover(static_cast<std::size_t>(canvas.width * canvas.height));
  std::vector<std::array<double, 2>> ground(m.Vertices.size()), pts, hull;
  std::vector<double> row(static_cast<std::size_t>(canvas.width));
  const auto& [minX, minY, maxX, maxY] = canvas.bounds;
  // Pixels per foot: 64 pixels over the standing canvas's 8 feet give 8; over the fallen canvas's
  // 14 feet they give about 4.57.
  const double sx = canvas.width / (maxX - minX), sy = canvas.height / (maxY - minY);
  for (int pose = 0; pose < poses; ++pose) {
    const int d = pose / frames, frame = pose % frames;
    // Loops sample frame/frames, so the last frame stops one step short of repeating the first.
    // One-shots sample frame/(frames - 1), so their last frame lands on phase 1; that needs more
    // than one frame. With eight frames, loop phases run 0..0.875 and one-shots 0..1 in steps of
    // 1/7.
    const double phase = loop ? static_cast<double>(frame) / frames : static_cast<double>(frame) / (frames - 1);
    for (std::size_t b = 0; b < a.matrices.size(); ++b) {
      // Each bone's matrix is its clip transform at this phase times its inverse bind, carrying
      // rest-space vertices into the pose.
      a.matrices[b] = character3d::multiplyAffine(character3d::clipMatrix(clip, b, phase),
                                                  m.Animation->Bones[b].InverseBind);
    }
    const character3d::facingTurn turn(d);
    for (std::size_t v = 0; v < m.Vertices.size(); ++v) {
      // Each vertex follows only the bone of its first skin influence, so each part moves rigidly.
      // Matrices are read as 3 by 4 row-major affine transforms.
      const auto& M = a.matrices[static_cast<std::size_t>(m.Animation->Skin[v][0][0])];
      const auto& r = m.Vertices[v];
      const double x = M[0] * r[0] + M[1] * r[1] + M[2] * r[2] + M[3];
      const double y = M[4] * r[0] + M[5] * r[1] + M[6] * r[2] + M[7];
      const double z = M[8] * r[0] + M[9] * r[1] + M[10] * r[2] + M[11];
      // The pose is turned about the vertical axis for direction d, with the same rotation
      // animationDocument applies to the right hand.
      const double tx = x * turn.cs - y * turn.sn, ty = y * turn.cs + x * turn.sn;
      // The sun stands high in the south-east: shadows fall a little north-west.
      ground[v] = {(tx - 0.28 * z - minX) * sx, (ty - 0.16 * z - minY) * sy};
    }
    // Each part is convex, so its shadow is the convex hull of its pressed vertices.
    std::fill(cover.begin(), cover.end(), 0.0);
    // Each part occupies rig::verticesPerPart consecutive vertices, read as six faces of 16 grid
    // vertices each. Indices 0, 3, 12 and 15 are a face's corners.
    for (std::size_t start = 0; start < m.Vertices.size(); start += rig::verticesPerPart) {
      // The corners of each face's grid outline the part well enough for a soft shadow.
      pts.clear();
      for (std::size_t face = 0; face < 6; ++face) {
        for (std::size_t corner : {0u, 3u, 12u, 15u}) pts.push_back(ground[start + face * 16 + corner]);
      }
      convexHull(pts, hull);
      // A hull of fewer than three points has no area and adds no coverage.
      if (hull.size() < 3) continue;
      // Two sample rows per pixel row: the hull's span on each, its overlap with each pixel.
      double y0 = 1e9, y1 = -1e9;
      for (const auto& p : hull) y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
      // Only the pixel rows the hull spans, clipped to the canvas, are scanned.
      const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
      const int py1 = std::min(canvas.height - 1, static_cast<int>(std::floor(y1)));
      for (int py = py0; py <= py1; ++py) {
        std::fill(row.begin(), row.end(), 0.0);
        for (double oy : {0.25, 0.75}) {
          const double y = py + oy;
          double left = 1e9, right = -1e9;
          for (std::size_t i = 0; i < hull.size(); ++i) {
            const auto& a = hull[i];
            const auto& b = hull[(i + 1) % hull.size()];
            // An edge counts only if exactly one end lies at or above the scanline. Horizontal
            // edges are therefore skipped, and a vertex on the line is met only once.
            if ((a[1] <= y) == (b[1] <= y)) continue;
            const double x = a[0] + (y - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
            left = std::min(left, x), right = std::max(right, x);
          }
          // A scanline that misses the hull, or touches it at a single point, leaves left >= right
          // and adds nothing.
          if (left >= right) continue;
          const int px0 = std::max(0, static_cast<int>(std::floor(left)));
          const int px1 = std::min(canvas.width - 1, static_cast<int>(std::floor(right)));
          for (int px = px0; px <= px1; ++px) {
            // Each sample row adds half the length of [left, right] inside the pixel. Left 3.4 and
            // right 5.2 give 0.3 to pixel 3, 0.5 to pixel 4 and 0.1 to pixel 5, so a fully covered
            // pixel reaches 1 over both samples.
            row[static_cast<std::size_t>(px)] += 0.5 * (std::min(right, px + 1.0) - std::max(left, px + 0.0));
          }
        }
        for (int px = 0; px < canvas.width; ++px) {
          double& c = cover[static_cast<std::size_t>(py * canvas.width + px)];
          // Parts combine by maximum rather than by sum, so overlapping parts never push coverage
          // past 1.
          c = std::max(c, row[static_cast<std::size_t>(px)]);
        }
      }
    }
    // Pose k goes to column k % columns and row k / columns of the sheet.
    const int fx = pose % columns * canvas.width, fy = pose / columns * canvas.height;
    for (int y = 0; y < canvas.height; ++y) {
      for (int x = 0; x < canvas.width; ++x) {
        double sum = 0, n = 0;
        // A 5 by 5 box blur. Near the edges, n counts only neighbours inside the canvas, so the
        // border does not dim the mean.
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= canvas.width || v >= canvas.height) continue;
            sum += cover[static_cast<std::size_t>(v * canvas.width + u)];
            n += 1;
          }
        }
        // Only alpha is written, and full coverage gives 170. alphaOf later keeps just this
        // channel.
        sheet.Pix[sheet.PixOffset(fx + x, fy + y) + 3] = static_cast<std::uint8_t>(std::lround(170 * sum / n));
      }
    }
  }
  return sheet;
}

// ---- documents -----------------------------------------------------------------------------

// One clip of an animation document and of its shadow document.
struct sheetClip {
  std::string name;
  int frames;
  double fps;
};

// One animated asset: its name, the family whose mesh it names, the mesh file and its clips.
struct animatedAsset {
  // family and meshFile pick the mesh from the "family/file" map and name it in the animation
  // document. canvas sizes the shadow sheets. frameSize, pixelsPerFoot, heightFeet and anchor are
  // written to the animation document unchanged.
  std::string name, family, meshFile;
  std::vector<sheetClip> clips;
  shadowCanvas canvas;
  double frameSize, pixelsPerFoot, heightFeet;
  std::array<double, 2> anchor;
};

// Eight columns, so with eight frames each row of a shadow sheet holds one direction.
constexpr int sheetColumns = 8;
// Listed in the order of the direction index d, by which every sheet and right-hand list is laid
// out.
constexpr const char* directionNames[] = {"s", "se", "e", "ne", "n", "nw", "w", "sw"};

// Lists the clips built with their loop flag false. A clip missing here would be sampled as a
// loop, stopping short of phase 1, in both its shadow sheet and its right-hand positions.
bool oneShot(const std::string& clip) {
  for (const char* c : {"hop", "thrust", "bow_draw", "bow_shoot", "injured", "attack", "hurt", "death"}) {
    if (clip == c) return true;
  }
  return false;
}

// An unknown name falls back to the mesh's first clip instead of failing.
const character3d::animationClip& meshClip(const character3d::mesh& m, const std::string& name) {
  for (const auto& c : m.Animation->Clips) {
    if (c.Name == name) return c;
  }
  return m.Animation->Clips.front();
}

std::string animationDocument(const animatedAsset& a, const character3d::mesh& m, bool hands) {
  base::json::Writer w;
  w.beginObject();
  // Variants name their family's mesh, so "ranger-bow" writes "characters/ranger/mesh-bow.json".
  w.key("mesh").value("characters/" + a.family + "/" + a.meshFile);
  if (hands) {
    // The right hand in every frame, from the mesh's socket, in feet.
    w.key("right_hand").beginObject();
    for (const sheetClip& c : a.clips) {
      w.key(c.name).beginArray();
      const character3d::animationClip& clip = meshClip(m, c.name);
      const auto& socket = m.Sockets.at("right_hand");
      // For each clip the list holds 8 * frames points, direction-major like the shadow sheets.
      // Each point is the socket offset carried through its bone's clip matrix and turned for the
      // direction.
      for (int d = 0; d < 8; ++d) {
        const character3d::facingTurn turn(d);
        for (int f = 0; f < c.frames; ++f) {
          // Uses the same phase rule as shadowSheet, so point i matches pose i of the clip's
          // sheet.
          const double phase = oneShot(c.name) ? static_cast<double>(f) / (c.frames - 1) : static_cast<double>(f) / c.frames;
          const auto M = character3d::clipMatrix(clip, static_cast<std::size_t>(socket.Bone), phase);
          const auto& o = socket.Offset;
          const double x = M[0] * o[0] + M[1] * o[1] + M[2] * o[2] + M[3];
          const double y = M[4] * o[0] + M[5] * o[1] + M[6] * o[2] + M[7];
          const double z = M[8] * o[0] + M[9] * o[1] + M[10] * o[2] + M[11];
          // Coordinates are rounded to 0.0001 feet, so 0.123456 becomes 0.1235.
          w.beginArray()
              .value(std::round((x * turn.cs - y * turn.sn) * 1e4) / 1e4)
              .value(std::round((x * turn.sn + y * turn.cs) * 1e4) / 1e4)
              .value(std::round(z * 1e4) / 1e4)
              .endArray();
        }
      }
      w.endArray();
    }
    w.endObject();
  }
  w.key("version").value(2).key("frame_size").value(static_cast<std::int64_t>(a.frameSize));
  w.key("pixels_per_foot").value(a.pixelsPerFoot).key("height_feet").value(a.heightFeet);
  w.key("anchor").beginArray().value(a.anchor[0]).value(a.anchor[1]).endArray();
  w.key("camera_pitch_degrees").value(45);
  w.key("directions").beginArray();
  for (const char* d : directionNames) w.value(d);
  w.endArray();
  w.key("clips").beginObject();
  for (const sheetClip& c : a.clips) {
    w.key(c.name).beginObject().key("frames").value(c.frames).key("columns").value(sheetColumns).key("fps").value(c.fps);
    // stride_feet is written only for clips whose mesh clip has a positive stride, so standing
    // clips carry none.
    const double stride = meshClip(m, c.name).StrideFeet;
    if (stride > 0) w.key("stride_feet").value(stride);
    w.endObject();
  }
  w.endObject();
  w.endObject();
  return w.take();
}

// A shadow document of the asset's canvas with the named clips only.
std::string shadowDocument(const animatedAsset& a, const std::vector<std::string>& only = {}) {
  // An empty `only` keeps every clip; otherwise unnamed clips are left out. A clip's file, its
  // name plus ".png" beside shadows/<asset>/, matches the key of that clip's layout.
  base::json::Writer w;
  w.beginObject();
  w.key("version").value(1);
  w.key("frame_size").beginArray().value(a.canvas.width).value(a.canvas.height).endArray();
  w.key("ground_bounds_feet").beginArray();
  for (double b : a.canvas.bounds) w.value(b);
  w.endArray();
  w.key("directions").beginArray();
  for (const char* d : directionNames) w.value(d);
  w.endArray();
  w.key("clips").beginObject();
  for (const sheetClip& c : a.clips) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    w.key(c.name).beginObject().key("file").value(c.name + ".png").key("frames").value(c.frames);
    w.key("columns").value(sheetColumns).endObject();
  }
  w.endObject();
  w.endObject();
  return w.take();
}

// ---- the whole set -------------------------------------------------------------------------

// Everything the characters add to the release, built once per process.
struct characterSet {
  // Every document here goes into characters.pak under its entry name.
  std::vector<std::pair<std::string, std::string>> documents;  // entry name, JSON
  std::vector<std::string> textures;                            // entry names of the texture
  struct sheet {
    std::string entry;
    base::Gray pixels;
  };
  std::vector<sheet> sheets;
  // Keyed by "shadows/<asset>/<clip>.png"; each layout's File is that key under "packed/".
  std::map<std::string, poseatlas::Layout> layouts;
  base::NRGBA texture;  // shared by every figure
  std::map<std::string, character3d::mesh> meshes;  // by "family/file"
};

characterSet buildCharacters() {
  characterSet out;
  out.texture = paintTexture();
  std::map<std::string, character3d::mesh>& meshes = out.meshes;

  // Three classes times three held items make nine humanoid meshes: "mesh.json" holds nothing,
  // "mesh-spear.json" the spear and "mesh-bow.json" the bow.
  for (const std::string cls : {"ranger", "wizard", "rogue"}) {
    for (const auto& [held, file] : {std::pair{"", "mesh.json"}, {"spear", "mesh-spear.json"}, {"bow", "mesh-bow.json"}}) {
      const figure f = humanoid(cls, held);
      std::vector<v3> extra;
      if (std::string(held) == "bow") {
        // The arrow on the drawn string reaches 2.75 feet (44 world units) past the nock.
        const v3 tip = bowHand(f) + v3{0, 2.0, 0.2};
        extra.push_back(tip);
      }
      // humanoidClips' lambdas refer to f, which lives until the end of this iteration, after
      // buildMesh has returned.
      meshes[cls + "/" + file] = rig::buildMesh(f, humanoidClips(f, held), extra);
      out.documents.push_back({"assets/characters/" + cls + "/" + file, character3d::writeMesh(meshes[cls + "/" + file])});
    }
    // Each class gets one texture entry; addCharacters fills every one with the same shared
    // texture.
    out.textures.push_back("assets/characters/" + cls + "/skin.png");
  }
  // clips is a selector: 0 picks rabbitClips and 1 picks boarClips.
  for (const auto& [name, f, clips] : {std::tuple{"rabbit", rabbit(), 0}, {"boar", boar(), 1}}) {
    const auto built = rig::buildMesh(f, clips == 0 ? rabbitClips(f) : boarClips(f));
    meshes[std::string(name) + "/mesh.json"] = built;
    out.documents.push_back({"assets/characters/" + std::string(name) + "/mesh.json", character3d::writeMesh(built)});
    out.textures.push_back("assets/characters/" + std::string(name) + "/skin.png");
  }

  // Animation assets: the classes' main sets and variants, the rabbit and the boar.
  // Standing figures fit a smaller canvas than fallen ones, which lie six feet long.
  const shadowCanvas people{64, 64, {-4, -4, 4, 4}}, fallen{64, 64, {-7, -7, 7, 7}};
  // Each class asset starts with idle, walk and run at 8 frames per direction; the third value is
  // frames per second.
  const std::vector<sheetClip> moving = {{"idle", 8, 4}, {"walk", 8, 8.7}, {"run", 8, 10}};
  std::vector<animatedAsset> assets;
  for (const std::string cls : {"ranger", "wizard", "rogue"}) {
    auto with = [&](std::vector<sheetClip> extra) {
      std::vector<sheetClip> all = moving;
      all.insert(all.end(), extra.begin(), extra.end());
      return all;
    };
    // These heights equal humanoid's 6 * k for each class.
    const double height = cls == "rogue" ? 5.82 : cls == "wizard" ? 6.12 : 6;
    auto asset = [&](std::string name, std::string file, std::vector<sheetClip> clips, shadowCanvas canvas) {
      // Every class asset uses a 256-pixel frame at 32 pixels per foot, 8 feet across, with its
      // anchor at (128, 232).
      assets.push_back({std::move(name), cls, std::move(file), std::move(clips), canvas, 256, 32, height, {128, 232}});
    };
    asset(cls, "mesh.json", with({{"crouch_idle", 8, 4}, {"crouch_walk", 8, 6.8}}), people);
    asset(cls + "-spear", "mesh-spear.json", with({{"thrust", 8, 16}}), people);
    asset(cls + "-bow", "mesh-bow.json", with({{"bow_draw", 8, 6.4}, {"bow_shoot", 8, 12.8}}), people);
    // The fall asset reuses the plain mesh with only its death clip, on the wider fallen canvas.
    asset(cls + "-fall", "mesh.json", {{"death", 8, 6.7}}, fallen);
  }
  assets.push_back({"rabbit", "rabbit", "mesh.json",
                    {{"idle", 8, 4}, {"graze", 8, 4}, {"hop", 8, 10}, {"injured", 8, 8}},
                    {32, 32, {-2, -2, 2, 2}}, 64, 40, 1.15, {32, 52}});
  // The boar's hurt clip has 4 frames, so its sheet holds 32 poses in 4 rows of 8.
  assets.push_back({"boar", "boar", "mesh.json",
                    {{"idle", 8, 4}, {"root", 8, 5.3}, {"walk", 8, 8}, {"run", 8, 13.3}, {"warn", 8, 8},
                     {"attack", 8, 13.3}, {"hurt", 4, 10}, {"death", 8, 6.7}},
                    {48, 48, {-4.5, -4.5, 4.5, 4.5}}, 128, 24, 2.4, {64, 100}});

  for (const animatedAsset& a : assets) {
    const character3d::mesh& m = meshes.at(a.family + "/" + a.meshFile);
    // Only the three main class assets, whose name is exactly the class, carry right-hand
    // positions; the spear, bow and fall variants do not.
    const bool hands = a.name == "ranger" || a.name == "wizard" || a.name == "rogue";
    out.documents.push_back({"assets/characters/" + a.name + "/animation.json", animationDocument(a, m, hands)});
    out.documents.push_back({"assets/shadows/" + a.name + "/shadow.json", shadowDocument(a)});
    // Only the main class assets pass both tests, so each class gets one crouch.json.
    if (a.name == a.family && hands) {
      // The crouching poses also come as their own document, which the loader merges over
      // the main one's clips of the same names.
      out.documents.push_back(
          {"assets/shadows/" + a.name + "/crouch.json", shadowDocument(a, {"crouch_idle", "crouch_walk"})});
    }
    for (const sheetClip& c : a.clips) {
      // A sheet loops unless oneShot names its clip, the same rule animationDocument uses for its
      // phases.
      const base::NRGBA full = shadowSheet(m, meshClip(m, c.name), c.frames, !oneShot(c.name), sheetColumns, a.canvas);
      const std::string name = "shadows/" + a.name + "/" + c.name + ".png";
      // The layout crops every pose to the union of their visible pixels and keeps the 8-column
      // arrangement in the packed picture.
      const poseatlas::Layout l = sheetLayout(full, "packed/" + name, a.canvas.width, a.canvas.height, sheetColumns,
                                              c.frames * 8, sheetColumns);
      out.layouts[name] = l;
      // Stored as "assets/packed/shadows/<asset>/<clip>.png", a grey picture of the packed sheet's
      // alpha.
      out.sheets.push_back({"assets/" + l.File, alphaOf(packSheet(full, l))});
    }
  }
  return out;
}

const characterSet& characters() {
  // The set is built on first use and kept for the whole process. Every public accessor below
  // reads this one instance, so the first call pays for all meshes and shadow renders.
  static const characterSet set = buildCharacters();
  return set;
}

}  // namespace

// Returns a copy of the shadow layouts, which sampleAtlasLayouts merges with the sheet layouts.
std::map<std::string, poseatlas::Layout> sampleCharacterLayouts() { return characters().layouts; }

// Only plain meshes, "family/mesh.json", are reachable here; `at` throws std::out_of_range for any
// other family.
const character3d::mesh& sampleCharacterMesh(const std::string& family) {
  return characters().meshes.at(family + "/mesh.json");
}

const base::NRGBA& sampleCharacterTexture() { return characters().texture; }

void addCharacters(SampleRelease& r) {
  const characterSet& set = characters();
  for (const auto& [name, json] : set.documents) r.addJSON("characters.pak", name, json);
  for (const std::string& name : set.textures) {
    // Every texture entry gets the same 64 by 64 raster.
    r.addImage("characters.pak", name, PixelNRGBA, 64, 64, rasterBytes(set.texture));
  }
  for (const auto& s : set.sheets) {
    // Each sheet's size comes from its packed grey picture's rectangle.
    r.addImage("characters.pak", s.entry, PixelGray, static_cast<std::uint32_t>(s.pixels.Rect.dx()),
               static_cast<std::uint32_t>(s.pixels.Rect.dy()), rasterBytes(s.pixels));
  }
}

}  // namespace releasetool

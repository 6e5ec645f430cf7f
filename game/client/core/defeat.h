#pragma once
// Defeat and its aftermath, as the world shows it: the bodies a player left when returning
// to safety (with the fade of one whose items were recovered) and the fade-in and
// fade-out of wildlife.
//
// What lives here is the state the world frame and the entity pass read: `bodyFade` (a
// recovered body fading out over 3 seconds), `wildlifeAppearances` (how long each animal
// has been visible in its current life) and the draw item of a body. The game object's
// operations that go with them (going down, the two-step return, recovering a body, the
// replies) are in defeat.cpp.
//
// Game-loop thread only.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "game/client/render/draw_items.h"
#include "game/protocol/protocol.h"
#include "game/remains/body_view.h"

namespace client {

// How long a recovered body takes to fade out, in seconds.
inline constexpr double bodyFadeSeconds = 3;
// How long an animal takes to fade in when it appears, in seconds.
inline constexpr double wildlifeFadeInSeconds = 0.75;
// How long a struck or killed animal stays fully visible, and how long it then fades out.
inline constexpr double wildlifeFadeOutDelay = 4;
inline constexpr double wildlifeFadeOutSeconds = 2;
// The label of a body, and the hint added when it can be recovered (fixed text: it does not
// follow the interact binding).
inline constexpr std::string_view bodyLabel = "Your body";
inline constexpr std::string_view bodyHint = " [E]";

// A recovered body fading out of view.
struct bodyFade {
  remains::View body;
  double remaining = bodyFadeSeconds;  // seconds left
};

// How long one animal has been visible.
struct wildlifeAppearance {
  std::uint64_t generation = 0;  // the entity generation it was first seen with
  double seconds = 0;            // time visible, at most 0.75

  friend bool operator==(const wildlifeAppearance&, const wildlifeAppearance&) = default;
};

// The animals seen, by identity: the clock of their fade-in.
struct wildlifeAppearances {
  std::unordered_map<std::uint64_t, wildlifeAppearance> entries;

  // One tick: every rabbit and boar of the list ages by dt (at most 0.75 s), an animal seen
  // anew or with a new generation starts again at 0, and animals no longer listed are
  // forgotten.
  void update(std::span<const protocol::Entity> entities, double dt);
  // The fade-in factor of an animal: smoothstep of its visible time over 0.75 s; 1 for one
  // never seen.
  double fadeIn(std::uint64_t id) const;
  void clear() { entries.clear(); }

  friend bool operator==(const wildlifeAppearances&, const wildlifeAppearances&) = default;
};

// The fade-out factor of an animal whose gait shows `activity` since `activityTime`
// seconds: 1 unless it is "injured" or "death", then fully visible for 4 seconds and gone
// 2 seconds later (smoothstep).
double wildlifeFadeOut(std::string_view activity, double activityTime);

// The draw item of a body: a corpse at the body's place with its look, the label as its
// name and every colour channel scaled by the opacity.
drawEntity bodyDrawItem(std::string_view label, double opacity, const remains::View& body);

}  // namespace client

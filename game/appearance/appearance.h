#pragma once
// The look of a player character chosen at character creation: figure model, skin and hair.
//
// A `State` is a plain value of three bytes. It travels inside control messages and
// snapshot entities as a small JSON object and is held by the client for every character
// it draws. Nothing here keeps global state, allocates or fails: values outside the tables
// make `Valid` false, `Normalized` falls back to the zero look, and `Asset` and `Actor`
// fall back to the wanderer figure. Colours are given as six lower-case hex digits that
// callers parse as one 24-bit sRGB number.

#include <array>
#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace appearance {

// One row of a colour table: display name and six lower-case hex digits.
struct NamedColor {
  std::string_view Name;
  std::string_view Color;
};

// A character's look: model 0 wanderer, 1 wizard, 2 rogue; skin and hair index 0..7.
struct State {
  std::uint8_t Model = 0;
  std::uint8_t Skin = 0;
  std::uint8_t Hair = 0;

  // True when the model is at most 2 and skin and hair are at most 7.
  bool Valid() const { return Model <= 2 && Skin <= 7 && Hair <= 7; }
  // The state itself when valid, else the zero state.
  State Normalized() const { return Valid() ? *this : State{}; }
  // The figure asset: "wizard", "rogue", or "wanderer" for every other model.
  std::string_view Asset() const;
  // The character artwork family: as Asset, with "ranger" in place of "wanderer".
  std::string_view Actor() const;
  // True when all three bytes are 0 (messages then leave the record out).
  bool isZero() const { return Model == 0 && Skin == 0 && Hair == 0; }

  friend bool operator==(const State&, const State&) = default;
};

// The eight skin colours by `Skin` index.
const std::array<NamedColor, 8>& SkinColors();
// The eight hair colours by `Hair` index.
const std::array<NamedColor, 8>& HairColors();

// Reads the JSON object {"model", "skin", "hair"} leniently; `where` names it in errors.
base::Status readValue(const base::json::Value& v, State& out, std::string_view where);
// Writes the JSON object: "model" only when not 0, "skin" and "hair" always.
void writeValue(base::json::Writer& w, const State& s);

}  // namespace appearance

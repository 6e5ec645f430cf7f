/*
 * Implements appearance lookups and the JSON mapping. Asset turns the model number into a figure
 * name, and Actor reuses it, renaming only the fallback. The colour tables are constant arrays
 * returned by reference. readValue and writeValue convert a State to and from a small object.
 */
#include "game/appearance/appearance.h"

#include "internal/base/json.h"

namespace appearance {

std::string_view State::Asset() const {
  switch (Model) {
    case 1:
      return "wizard";
    case 2:
      return "rogue";
    default:
      return "wanderer";
  }
}

// Since Asset maps every unknown model to "wanderer", an invalid model also yields "ranger".
std::string_view State::Actor() const {
  std::string_view asset = Asset();
  return asset == "wanderer" ? "ranger" : asset;
}

const std::array<NamedColor, 8>& SkinColors() {
  static constexpr std::array<NamedColor, 8> table{{
      {"Warm light", "ffdeb8"},
      {"Fair", "ffe9d6"},
      {"Light", "efd0b7"},
      {"Medium", "d5a27e"},
      {"Tan", "b8835e"},
      {"Brown", "95633f"},
      {"Deep brown", "70462e"},
      {"Dark", "503322"},
  }};
  return table;
}

const std::array<NamedColor, 8>& HairColors() {
  static constexpr std::array<NamedColor, 8> table{{
      {"Copper", "d87950"},
      {"Black", "35302e"},
      {"Dark brown", "604030"},
      {"Chestnut", "946044"},
      {"Blond", "ead09a"},
      {"Ash", "a99d87"},
      {"Gray", "b6b7b4"},
      {"White", "eee9dd"},
  }};
  return table;
}

base::Status readValue(const base::json::Value& v, State& out, std::string_view where) {
  // The fields are read into a fresh zero State and copied to out only after finish succeeds. A
  // failed read therefore leaves out untouched, and absent fields come back as 0.
  State s;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("model", s.Model).field("skin", s.Skin).field("hair", s.Hair);
  if (auto st = r.finish(); !st) return st;
  out = s;
  return {};
}

void writeValue(base::json::Writer& w, const State& s) {
  w.beginObject();
  // Model 0 is left out. Readers still get 0 back because reading starts from a zero State.
  if (s.Model != 0) w.key("model").value(static_cast<std::uint64_t>(s.Model));
  w.key("skin").value(static_cast<std::uint64_t>(s.Skin));
  w.key("hair").value(static_cast<std::uint64_t>(s.Hair));
  w.endObject();
}

}  // namespace appearance

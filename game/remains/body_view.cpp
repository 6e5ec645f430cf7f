/*
 * Converts a body view to and from JSON. The reader fills a scratch View and copies it into out
 * only after every field has read. The writer emits the same six keys and hands appearance and
 * outfit to their own writers.
 */
#include "game/remains/body_view.h"

#include <string>

#include "internal/base/json.h"

namespace remains {

base::Status readValue(const base::json::Value& v, View& out, std::string_view where) {
  if (v.isNull()) return {};
  View view;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("id", view.ID)
      .field("x", view.X)
      .field("y", view.Y)
      .field("facing", view.Facing)
      .field("appearance", view.Appearance)
      .field("outfit", view.Outfit);
  // Any field that fails to read returns here, so out keeps its old value.
  if (auto s = r.finish(); !s) return s;
  out = std::move(view);
  return {};
}

void writeValue(base::json::Writer& w, const View& v) {
  w.beginObject();
  w.key("id").value(v.ID);
  w.key("x").value(v.X);
  w.key("y").value(v.Y);
  w.key("facing").value(v.Facing);
  w.key("appearance");
  appearance::writeValue(w, v.Appearance);
  w.key("outfit");
  items::writeValue(w, v.Outfit);
  w.endObject();
}

}  // namespace remains

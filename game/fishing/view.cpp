/*
 * Converts a line's `View` to and from JSON. Reading fills a fresh view under the lenient rule and
 * copies it into the output only when the whole object reads without error. Writing always emits
 * the position, facing and times, and adds the three flags only when they are true.
 */
#include "game/fishing/view.h"

#include "internal/base/json.h"

#include <string>

namespace fishing {

base::Status readValue(const base::json::Value& v, View& out, std::string_view where) {
  // A JSON null is accepted and leaves `out` as it was.
  if (v.isNull()) return {};
  // Fields the object lacks take View's defaults, not the old contents of `out`.
  View view;
  base::json::ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("missed", view.Missed)
      .field("facing", view.Facing)
      .field("reeling", view.Reeling)
      .field("caught", view.Caught)
      .field("x", view.X)
      .field("y", view.Y)
      .field("seconds", view.Seconds)
      .field("bite_at", view.BiteAt);
  // On failure `out` is left unchanged.
  if (auto s = r.finish(); !s) return s;
  out = view;
  return {};
}

void writeValue(base::json::Writer& w, const View& v) {
  w.beginObject();
  // The reader defaults a missing flag to false, so leaving out false flags reads back the same
  // view.
  if (v.Missed) w.key("missed").value(true);
  w.key("facing").value(v.Facing);
  if (v.Reeling) w.key("reeling").value(true);
  if (v.Caught) w.key("caught").value(true);
  w.key("x").value(v.X);
  w.key("y").value(v.Y);
  w.key("seconds").value(v.Seconds);
  w.key("bite_at").value(v.BiteAt);
  w.endObject();
}

}  // namespace fishing

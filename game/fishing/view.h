#pragma once
// Fishing: one angler's line from cast to bite to catch. This file holds the visible state
// of a line as messages and snapshots carry it, with its JSON form.

#include <cstdint>
#include <string_view>

#include "internal/base/error.h"
namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace fishing {

// The visible state of a line: where the float lies, how long it has been out, and the
// reel or miss marker being shown.
struct View {
  bool Missed = false;  // the last cast found no water
  std::int64_t Facing = 0;
  bool Reeling = false;  // the line was just reeled in
  bool Caught = false;   // that reel caught a fish
  double X = 0;          // where the float lies, or where a missed cast landed
  double Y = 0;
  double Seconds = 0;  // seconds since the cast (since the reel or miss, while showing one)
  double BiteAt = 0;   // seconds after the cast at which the fish bites

  // True while the fish bites: no reel or miss shown, and BiteAt <= Seconds < BiteAt + 2.5.
  bool Biting() const;

  friend bool operator==(const View&, const View&) = default;
};

// Reads a view from a JSON object under the lenient rule; null leaves it as it is.
base::Status readValue(const base::json::Value& v, View& out, std::string_view where);
// Writes the view as a JSON object: "missed", "facing", "reeling", "caught", "x", "y",
// "seconds", "bite_at", the three flags left out when false.
void writeValue(base::json::Writer& w, const View& v);

}  // namespace fishing

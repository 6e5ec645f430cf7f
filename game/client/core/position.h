#pragma once
// The client's world point.

namespace client {

// A world point of two doubles: displayed positions, the camera and the focus.
struct position {
  double X = 0, Y = 0;
  friend bool operator==(const position&, const position&) = default;
};

}  // namespace client

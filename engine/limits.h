#pragma once
// What the GPU of the open Window can hold.

namespace engine {

// The largest side a new image may have: the GPU's largest texture side; 0 while no
// Window is open.
int maxImageSide();

}  // namespace engine

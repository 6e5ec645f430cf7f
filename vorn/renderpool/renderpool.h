#pragma once
// renderpool: keeps released offscreen render targets of the toolkit, with sizes rounded
// up in 32-pixel steps, and hands them out again for later requests of a similar size, so
// that resizing windows does not allocate a GPU image per frame. The pool itself arrives
// with the toolkit's drawing; this package holds its place in the build.

namespace renderpool {}  // namespace renderpool

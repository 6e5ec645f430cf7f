#pragma once
// engine: the client's 2D game library, over SDL2 and OpenGL 3.3 core.
//
// What it offers: a window with its GPU context and a fixed-rate game loop (window.h);
// input sampled once per tick (input.h); premultiplied RGBA images, atlas-backed or
// standalone, with sub-image views, pixel upload and read-back (image.h); drawing of images
// (with optional mipmaps) and indexed triangles with affine transforms, colour scales,
// filters, address and blend modes, recorded with the uploads in issue order and batched
// into as few GPU draw calls as the order allows (image.h); custom GLSL fragment shaders
// with named uniforms and up to four source images (shader.h); live-object counts (stats.h);
// PNG screenshots (png.h); text faces with metrics, measuring and glyph layout at sub-pixel
// positions (font.h), the two built-in fonts (fonts.h), text drawing from an atlas glyph
// cache (text.h) and a debug text printer (debug_text.h); anti-aliased vector paths,
// rectangles, lines and circles whose masks batch through a per-batch atlas (vector_path.h,
// vector.h); a 48 kHz audio context with our own mixer, players, loops and WAV decoding
// (audio.h).
//
// What it does not: no scene graph, no retained draw list, no game knowledge, no
// threads of its own besides SDL's audio thread. Every call runs on the game-loop thread
// while a Window is open (measuring text, rasterising paths and the audio calls also work
// without one); OpenGL stays inside (no GL header is reachable from these headers).
//
// Lifecycle:
//   1. Window::open(options)                 the window and the GPU context
//   2. Image::create / fromPixels, Shader::compile   GPU objects, each with one owner
//   3. window.run(game)                      per frame, in this order:
//        a. window events become input; layout(outside size) when the size changed
//        b. zero or more update(input) ticks at 60 per second (one on the first frame)
//        c. draw(screen) into the logical screen, cleared to transparent
//        d. the screen is scaled into the window, aspect kept, and shown
//   4. release GPU objects (their owners' dispose or destructors), then close the window.

#include "engine/audio.h"
#include "engine/debug_text.h"
#include "engine/font.h"
#include "engine/fonts.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/png.h"
#include "engine/shader.h"
#include "engine/stats.h"
#include "engine/text.h"
#include "engine/types.h"
#include "engine/vector.h"
#include "engine/vector_path.h"
#include "engine/window.h"

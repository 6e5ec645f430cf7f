// The compact sprite program: draws a region of a compact texture (compact_texture.glsl)
// as an ordinary sprite.
//
// Image 0: the compact storage of the sprite or of the whole atlas it lies in.
// Region (x, y, width, height in logical pixels) arrives in the four custom vertex floats,
// so that sprites of one texture batch into one draw; every vertex of a draw carries the
// same whole numbers. Source positions are logical pixels of the canvas. The sample is
// clamped to the region (an atlas neighbour is never read) and multiplied by the vertex
// colour; the result is premultiplied.

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec4 Region = floor(custom + 0.5);  // whole pixels, whatever the interpolation left
  return compactSample(srcPos - imageSrc0Origin(), Region, 0, false) * color;
}

// Packed soft shadows: one pose of a character's ground shadow, read from a cell of a
// packed texture that holds four poses per texel (one in each channel), drawn black with
// the pose's opacity.
//
// Images:   0 the pose's cell (a view of the packed texture: texels outside it read as 0)
// Vertex colour: the channel selector, 0 in every channel but the pose's, which holds the
//           draw's opacity.
// Source positions are in the cell's texels from its top-left.

// The packed texel at a texel centre; transparent (no shadow) outside the cell.
vec4 packedAt(vec2 centre) { return imageSrc0At(centre); }

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  // Bilinear between the four nearest texels, so that the cell's edges fade to nothing
  // instead of clamping to their last texels.
  vec2 q = srcPos - 0.5;
  vec2 a = floor(q) + 0.5;
  vec2 f = q - floor(q);
  vec4 texel = mix(mix(packedAt(a), packedAt(a + vec2(1.0, 0.0)), f.x),
                   mix(packedAt(a + vec2(0.0, 1.0)), packedAt(a + vec2(1.0, 1.0)), f.x), f.y);
  float opacity = clamp(dot(texel, color), 0.0, 1.0);
  return vec4(0.0, 0.0, 0.0, opacity);
}

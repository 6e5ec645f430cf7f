// The forage crossfade: a berry plant that has just regrown, drawn as its ripe picture fading
// in over its picked one. Both pictures are sampled at the same place of the plant, and the
// premultiplied colours are mixed, so that leaves both pictures share stay solid through
// the fade instead of thinning out as two faded layers would.
//
// Images:   0 the ripe sprite, 1 the picked sprite (each compact or plain).
// Uniforms:
//   Compact       (ripe, picked): 1 where that sprite's texture holds compact storage
//   Region        the ripe sprite's source bounds (x, y, width, height, logical pixels)
//   PickedRegion  the picked sprite's source bounds, likewise
//   Ripe          how far the ripe picture shows, 0 to 1 (1 - the forage fade)
//   Tint          the draw's colour scale, multiplied into the result
// Vertex source positions are the ripe sprite's logical pixels (its Region).

uniform vec2 Compact;
uniform vec4 Region;
uniform vec4 PickedRegion;
uniform float Ripe;
uniform vec4 Tint;

// A texel of a plain image by slot, its centre kept inside the image by half a texel.
vec4 plainTexel(vec2 centre, int slot) {
  if (slot == 1) return imageSrc1At(clamp(centre, vec2(0.5), imageSrc1Size() - 0.5));
  return imageSrc0At(clamp(centre, vec2(0.5), imageSrc0Size() - 0.5));
}

// A plain image by slot sampled bilinearly at p (pixels from its top-left).
vec4 plainSample(vec2 p, int slot) {
  vec2 q = p - 0.5;
  vec2 a = floor(q) + 0.5;
  vec2 f = q - floor(q);
  return mix(mix(plainTexel(a, slot), plainTexel(a + vec2(1.0, 0.0), slot), f.x),
             mix(plainTexel(a + vec2(0.0, 1.0), slot), plainTexel(a + vec2(1.0, 1.0), slot), f.x), f.y);
}

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 p = srcPos - imageSrc0Origin();
  // The same place of the plant in the picked picture, in proportion to the two regions.
  vec2 q = p;
  if (Region.z > 0.0 && PickedRegion.z > 0.0) {
    q = PickedRegion.xy + (p - Region.xy) * PickedRegion.zw / max(Region.zw, vec2(1.0));
  }
  vec4 ripe = Compact.x > 0.5 ? compactSample(p, Region, 0, false) : plainSample(p, 0);
  vec4 picked = Compact.y > 0.5 ? compactSample(q, PickedRegion, 1, false) : plainSample(q, 1);
  return mix(picked, ripe, smoothstep(0.0, 1.0, Ripe)) * Tint;
}

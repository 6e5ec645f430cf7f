// The anti-aliasing pass of 3D characters: draws a freshly rendered character surface into
// the world with its stair-stepped edges softened, a reduced fast approximate anti-aliasing
// on the edge contrast of colour and coverage.
//
// Images:   0 the character surface (premultiplied colour), addressed in its pixels.
// Uniforms: none. The vertex colour is the draw's colour scale, multiplied into the result.

const float edgeThresholdMin = 1.0 / 32.0;  // contrast below which a pixel is no edge
const float edgeThreshold = 1.0 / 8.0;      // ... relative to the brightest neighbour
const float reduceMultiplier = 1.0 / 32.0;
const float reduceMin = 1.0 / 128.0;
const float spanMax = 4.0;  // longest step along the edge, in pixels

// Bilinear sample at q: the four texels around q blended by the fraction.
vec4 bilinear(vec2 q) {
  vec2 p = q - 0.5;
  vec2 i = floor(p);
  vec2 f = p - i;
  vec4 top = mix(imageSrc0At(i + vec2(0.5, 0.5)), imageSrc0At(i + vec2(1.5, 0.5)), f.x);
  vec4 bottom = mix(imageSrc0At(i + vec2(0.5, 1.5)), imageSrc0At(i + vec2(1.5, 1.5)), f.x);
  return mix(top, bottom, f.y);
}

// The contrast of a premultiplied texel: its luma plus a quarter of its coverage.
float contrast(vec4 c) { return dot(c, vec4(0.299, 0.587, 0.114, 0.25)); }

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 p = floor(srcPos) + 0.5;
  float middle = contrast(imageSrc0At(p));
  float nw = contrast(imageSrc0At(p + vec2(-1.0, -1.0)));
  float ne = contrast(imageSrc0At(p + vec2(1.0, -1.0)));
  float sw = contrast(imageSrc0At(p + vec2(-1.0, 1.0)));
  float se = contrast(imageSrc0At(p + vec2(1.0, 1.0)));
  float lo = min(middle, min(min(nw, ne), min(sw, se)));
  float hi = max(middle, max(max(nw, ne), max(sw, se)));
  vec4 result;
  if (hi - lo < max(edgeThresholdMin, hi * edgeThreshold)) {
    result = bilinear(srcPos);
  } else {
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * 0.25 * reduceMultiplier, reduceMin);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -spanMax, spanMax);
    vec4 a = (bilinear(srcPos - dir / 6.0) + bilinear(srcPos + dir / 6.0)) * 0.5;
    vec4 b = a * 0.5 + (bilinear(srcPos - dir * 0.5) + bilinear(srcPos + dir * 0.5)) * 0.25;
    float cb = contrast(b);
    result = (cb < lo || cb > hi) ? a : b;
  }
  return result * color;
}

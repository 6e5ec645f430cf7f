// Ground patches: decals laid on the terrain, each shown only where its material is the
// visible ground, tinted as the terrain tints that material and feathered to its edges.
//
// Images: 0 the patch atlas (4 columns of TileSize cells; plain or compact), 1 the control
// texture (ground_material.glsl; neutral values in an interior).
// Vertex: the colour's alpha is the placement's opacity; custom = (material layer: grass 0,
// dirt 1, stone 2; cell origin x, y in the atlas; 0).
// Uniforms:
//   Compact      1 when the atlas holds compact storage
//   Camera       world point of the view's top-left
//   WorldSize    the area's width and height
//   ViewScale    the render scale
//   GroundScale  cos 45 degrees
//   TileSize     side of one atlas cell in pixels

uniform float Compact;
uniform vec2 Camera;
uniform vec2 WorldSize;
uniform float ViewScale;
uniform float GroundScale;
uniform float TileSize;

const int controlSlot = 1;

vec4 atlasTexel(vec2 t) { return imageSrc0UnsafeAt(t + 0.5 + imageSrc0Origin()); }

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 p = Camera + (dstPos - imageDstOrigin()) / vec2(ViewScale, ViewScale * GroundScale);
  vec4 whole = floor(custom + 0.5);  // whole numbers, whatever the interpolation left
  int layer = int(whole.x);
  vec2 origin = whole.yz;
  vec4 m = groundControl(p, WorldSize, controlSlot);
  float stone = smoothstep(0.30, 0.70, m.g);
  float coverage;
  if (layer == 1) {
    coverage = m.r * (1.0 - stone) * (1.0 - m.b);
  } else if (layer == 2) {
    coverage = stone * (1.0 - m.b);
  } else {
    coverage = (1.0 - m.r) * (1.0 - stone) * (1.0 - m.b);
  }
  if (coverage <= 0.0) return vec4(0.0);

  vec4 base;
  if (Compact > 0.0) {
    base = compactSample(srcPos, vec4(origin, TileSize, TileSize), 0, false);
  } else {
    vec2 g = srcPos - 0.5;
    vec2 i0 = floor(g);
    vec2 f = g - i0;
    vec2 lo = origin, hi = origin + TileSize - 1.0;
    vec2 a = clamp(i0, lo, hi), b = clamp(i0 + 1.0, lo, hi);
    base = mix(mix(atlasTexel(a), atlasTexel(vec2(b.x, a.y)), f.x), mix(atlasTexel(vec2(a.x, b.y)), atlasTexel(b), f.x), f.y);
  }
  if (layer == 0) base *= groundGrassShade;
  vec3 rgb = groundTint(layer, base, p, WorldSize, controlSlot, base.a);
  rgb = groundWarmLight(rgb, base.a);
  vec2 uv = (srcPos - origin) / TileSize;
  float feather = 1.0 - smoothstep(0.32, 0.54, distance(uv, vec2(0.5)));
  return vec4(rgb, base.a) * (color.a * coverage * feather);
}

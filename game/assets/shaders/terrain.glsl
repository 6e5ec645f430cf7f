// The terrain: one quad over the whole view, every pixel the ground of the world point
// under it. Grass everywhere, dirt and stone laid over it by their masks, each layer a
// repeating texture tinted by its variation map; the warm light; the pond where the water
// mask says so.
//
// Images: 0 grass, 1 dirt, 2 stone (repeating layer textures, plain or compact), 3 the
// control texture (masks, variation maps, water depth; ground_material.glsl).
// Uniforms:
//   Camera          world point of the view's top-left
//   WorldSize       the area's width and height in world units
//   ViewScale       the render scale (screen pixels per world unit)
//   Clock           seconds, for the water
//   DebugLayer      0 the ground; 1, 2, 3 the dirt, stone, water mask as grey; 4 + k
//                   variation tile k
//   GroundScale     cos 45 degrees: world y is foreshortened on screen
//   RepeatWorld     world units per repeat of grass, dirt, stone
//   TextureSizes    pixel sides of the three layer textures
//   TextureCompact  1 for a layer held compact, else 0
//
// Built with TERRAIN_PLAIN_LAYERS defined, the shader is the one for layers that are all
// plain: the compact decoding is left out (TextureCompact is then not read). A software GPU
// runs both sides of a branch for every pixel, and the decoding is most of the shader.

uniform vec2 Camera;
uniform vec2 WorldSize;
uniform float ViewScale;
uniform float Clock;
uniform float DebugLayer;
uniform float GroundScale;
uniform vec3 RepeatWorld;
uniform vec3 TextureSizes;
uniform vec3 TextureCompact;

const int controlSlot = 3;

vec4 layerTexel(vec2 t, int layer) {
  vec2 at = t + 0.5;
  if (layer == 1) return imageSrc1UnsafeAt(at + imageSrc1Origin());
  if (layer == 2) return imageSrc2UnsafeAt(at + imageSrc2Origin());
  return imageSrc0UnsafeAt(at + imageSrc0Origin());
}

// The layer's texture at pixel position q, wrapping.
vec4 layerSample(vec2 q, int layer) {
  float size = TextureSizes[layer];
#ifndef TERRAIN_PLAIN_LAYERS
  if (TextureCompact[layer] > 0.5) return compactSample(q, vec4(0.0, 0.0, size, size), layer, true);
#endif
  vec2 g = q - 0.5;
  vec2 i0 = floor(g);
  vec2 f = g - i0;
  vec2 a = mod(i0, size), b = mod(i0 + 1.0, size);
  vec4 top = mix(layerTexel(a, layer), layerTexel(vec2(b.x, a.y), layer), f.x);
  vec4 bottom = mix(layerTexel(vec2(a.x, b.y), layer), layerTexel(b, layer), f.x);
  return mix(top, bottom, f.y);
}

// The layer repeated over q (repeats), opposite edges crossfading over the outer eighth.
vec4 layerRepeat(vec2 q, int layer) {
  float size = TextureSizes[layer];
  vec2 f = fract(q);
  vec2 o = fract(f + 0.5);
  vec2 w = smoothstep(0.375, 0.5, abs(f - 0.5));
  vec4 c = layerSample(f * size, layer);
  if (w.x > 0.0) c = mix(c, layerSample(vec2(o.x, f.y) * size, layer), w.x);
  if (w.y > 0.0) {
    vec4 row = layerSample(vec2(f.x, o.y) * size, layer);
    if (w.x > 0.0) row = mix(row, layerSample(o * size, layer), w.x);
    c = mix(c, row, w.y);
  }
  return c;
}

// ---- the pond ---------------------------------------------------------------------------

float pondHash(vec2 q) {
  vec2 a = fract(q * vec2(0.1031, 0.11369));
  a += dot(a, a.yx + 19.19);
  return fract(a.x * a.y);
}

float pondNoise(vec2 q) {
  vec2 i = floor(q);
  vec2 f = q - i;
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(pondHash(i), pondHash(i + vec2(1.0, 0.0)), u.x), mix(pondHash(i + vec2(0.0, 1.0)), pondHash(i + vec2(1.0, 1.0)), u.x), u.y);
}

const vec3 shallowWater = vec3(0.15, 0.25, 0.21);
const vec3 deepWater = vec3(0.065, 0.17, 0.18);
const vec3 pondBed = vec3(0.58, 0.70, 0.57);
const vec3 skyColor = vec3(0.29, 0.40, 0.40);
const vec3 slopeColor = vec3(0.011, 0.018, 0.020);
const vec3 glintColor = vec3(0.32, 0.26, 0.14);
const vec3 shoreColor = vec3(0.055, 0.065, 0.045);

vec3 pond(vec2 p) {
  float t = Clock;
  float depth = groundVariation(p, WorldSize, 3, controlSlot).r;
  float broad = pondNoise(p / 180.0 + vec2(0.012 * t, -0.008 * t));
  float warp = pondNoise(p / 49.0 + vec2(-0.028 * t, 0.017 * t));
  float wave = sin(0.24 * p.y + 0.035 * p.x + 5.0 * warp - 1.2 * t);
  float crossWave = sin(0.17 * p.y - 0.052 * p.x + 6.0 * broad + 0.83 * t);
  float fine = sin(0.49 * p.y + 0.12 * p.x + 8.0 * warp - 1.65 * t);
  float slope = 0.52 * wave + 0.32 * crossWave + 0.16 * fine;
  float deep = smoothstep(0.0, 0.85, depth);
  vec3 c = mix(shallowWater, deepWater, deep);
  if (depth < 0.85) {
    // The bed seen through shallow water, bent by the waves.
    vec3 bed = layerRepeat((p + 2.5 * vec2(wave, crossWave)) / RepeatWorld.y, 1).rgb * pondBed;
    c = mix(c, bed, (1.0 - deep) * 0.62);
  }
  float sky = smoothstep(0.24, 0.82, 0.7 * broad + 0.3 * warp);
  c = mix(c, skyColor, sky * 0.32 * (0.35 + 0.65 * depth));
  c += slope * slopeColor;
  float glint = smoothstep(0.55, 0.92, slope) * smoothstep(0.35, 0.8, warp) * (0.3 + 0.7 * broad);
  c += glintColor * glint * (0.3 + 0.7 * depth);
  float shore = (1.0 - smoothstep(0.03, 0.3, depth)) * smoothstep(0.002, 0.07, depth);
  c += shoreColor * shore * smoothstep(0.25, 0.8, 0.6 * wave + 0.4 * crossWave);
  return c;
}

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 frag = dstPos - imageDstOrigin();
  vec2 p = Camera + frag / vec2(ViewScale, ViewScale * GroundScale);
  vec4 m = groundControl(p, WorldSize, controlSlot);
  if (DebugLayer > 3.5) return vec4(groundVariation(p, WorldSize, int(DebugLayer - 4.0 + 0.5), controlSlot).rgb, 1.0);
  if (DebugLayer > 0.5) {
    int k = int(DebugLayer + 0.5);
    float g = k == 1 ? m.r : (k == 2 ? m.g : m.b);
    return vec4(vec3(g), 1.0);
  }
  m.g = smoothstep(0.30, 0.70, m.g);
  vec4 ground = vec4(0.0, 0.0, 0.0, 1.0);
  if (m.r < 1.0 && m.g < 1.0 && m.b < 1.0) {
    ground = vec4(groundTint(0, layerRepeat(p / RepeatWorld.x, 0) * groundGrassShade, p, WorldSize, controlSlot, 1.0), 1.0);
  }
  if (m.r > 0.001 && m.g < 1.0 && m.b < 1.0) {
    vec4 dirt = layerRepeat(p / RepeatWorld.y, 1);
    ground = mix(ground, vec4(groundTint(1, dirt, p, WorldSize, controlSlot, 1.0), dirt.a), m.r);
  }
  if (m.g > 0.001 && m.b < 1.0) {
    vec4 stone = layerRepeat(p / RepeatWorld.z, 2);
    ground = mix(ground, vec4(groundTint(2, stone, p, WorldSize, controlSlot, 1.0), stone.a), m.g);
  }
  ground.rgb = groundWarmLight(ground.rgb, 1.0);
  if (m.b > 0.001) ground.rgb = mix(ground.rgb, pond(p), m.b);
  return vec4(ground.rgb, 1.0);
}

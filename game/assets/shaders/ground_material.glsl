// Ground material: what the terrain shader and the ground-patch shader share. Joined in
// front of a shader that calls groundTint( (see texture_upload.h).
//
// The control texture (1024 by 1792) holds the dirt, stone and water masks in its top
// 1024 by 1024 texels (red, green, blue) and, below them, four 512 by 384 tiles: the
// variation maps of grass (tile 0), dirt (1) and stone (2) and the water depth (3). The
// shaders read it from source image `slot` (3 for the terrain, 1 for the ground patches).
//
//   vec4 groundControl(vec2 p, vec2 worldSize, int slot)           masks at world point p
//   vec4 groundVariation(vec2 p, vec2 worldSize, int tile, int slot)   a variation tile at p
//   vec3 groundTint(int layer, vec4 base, vec2 p, vec2 worldSize, int slot, float limit)
//        a material's colour shaded by its variation map, clamped to 0 .. limit
//   vec3 groundWarmLight(vec3 rgb, float limit)                    the scene's warm light

const vec3 groundLuma = vec3(0.299, 0.587, 0.114);
const vec3 groundWarm = vec3(1.08, 1.04, 0.96);
// Grass is darkened and cooled before it is tinted.
const vec4 groundGrassShade = vec4(0.78, 0.87, 0.83, 1.0);
const float groundMaskSide = 1024.0;
const vec2 groundTileSize = vec2(512.0, 384.0);

vec4 groundControlTexel(vec2 t, int slot) {
  vec2 at = t + 0.5;
  return slot == 1 ? imageSrc1UnsafeAt(at + imageSrc1Origin()) : imageSrc3UnsafeAt(at + imageSrc3Origin());
}

// A bilinear sample of a tile at texel position q (texel centres at whole numbers), the
// position and the far taps kept within 0 .. hi.
vec4 groundTileSample(vec2 q, vec2 hi, vec2 origin, int slot) {
  q = clamp(q, vec2(0.0), hi);
  vec2 i0 = floor(q);
  vec2 f = q - i0;
  vec2 i1 = min(i0 + 1.0, hi);
  vec4 top = mix(groundControlTexel(origin + i0, slot), groundControlTexel(origin + vec2(i1.x, i0.y), slot), f.x);
  vec4 bottom = mix(groundControlTexel(origin + vec2(i0.x, i1.y), slot), groundControlTexel(origin + i1, slot), f.x);
  return mix(top, bottom, f.y);
}

vec4 groundControl(vec2 p, vec2 worldSize, int slot) {
  return groundTileSample(p / worldSize * groundMaskSide - 0.5, vec2(groundMaskSide - 1.0), vec2(0.0), slot);
}

vec4 groundVariation(vec2 p, vec2 worldSize, int tile, int slot) {
  vec2 origin = vec2((tile == 1 || tile == 3) ? groundTileSize.x : 0.0, groundMaskSide + (tile >= 2 ? groundTileSize.y : 0.0));
  return groundTileSample(p / worldSize * groundTileSize - 0.5, groundTileSize - 1.0, origin, slot);
}

vec3 groundTint(int layer, vec4 base, vec2 p, vec2 worldSize, int slot, float limit) {
  vec3 warm, cool, hue;
  float strength, brightness;
  if (layer == 0) {
    warm = vec3(1.45, 1.13, 0.48); cool = vec3(0.65, 1.16, 0.50); strength = 0.50;
    hue = vec3(-0.07, 0.06, -0.05); brightness = 0.22;
  } else if (layer == 1) {
    warm = vec3(1.38, 1.09, 0.78); cool = vec3(0.80, 0.95, 1.12); strength = 0.35;
    hue = vec3(-0.03, 0.0225, -0.05); brightness = 0.22;
  } else if (layer == 2) {
    warm = vec3(1.15, 1.04, 0.82); cool = vec3(0.86, 1.01, 1.15); strength = 0.25;
    hue = vec3(-0.0175, 0.0175, -0.0125); brightness = 0.12;
  } else {
    return clamp(base.rgb, 0.0, limit);
  }
  vec3 v = (groundVariation(p, worldSize, layer, slot).rgb * 255.0 - 128.0) / 127.0;
  float lum = dot(base.rgb, groundLuma);
  vec3 rgb = mix(base.rgb, lum * warm, max(v.r, 0.0) * strength);
  rgb = mix(rgb, lum * cool, max(-v.r, 0.0) * strength);
  rgb = rgb * (1.0 + v.g * hue) * (1.0 + v.b * brightness);
  return clamp(rgb, 0.0, limit);
}

vec3 groundWarmLight(vec3 rgb, float limit) { return clamp(rgb * groundWarm, 0.0, limit); }

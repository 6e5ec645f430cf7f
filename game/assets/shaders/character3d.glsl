// The 3D character shader: draws one posed character and its held items into a surface
// without a depth buffer. The same triangles go through three passes: the high byte of the
// 16-bit depth into image 0 (maximum blend), the low byte among the nearest fragments into
// image 1 (maximum blend), then the colour of the fragments that match both. Capsule lines
// come last, with exact pixel coverage and a depth test against both images.
//
// Images:   0 high depth byte (red), 1 low depth byte (red), 2 base texture, 3 mip atlas.
// Uniforms:
//   Pass            0 high-byte pass, 1 low-byte pass, 2 colour pass
//   LinePass        0 triangles, 1 capsule lines
//   GarmentColors   the garment palette: eight linear RGB colours
//   Exposure        light is multiplied by 2 to this power
//   Cutout          1 when the texture is alpha-tested at 0.5
//   MipRects        x, y, width, height of mip levels 1 to 12 in the atlas
//   MipCount        the number of levels in the atlas
//   LineParameters  surface scale, depth range of the draw, camera y and z factors
// Triangle vertices: source = texel of the base texture; colour = linear RGB and a region
// code in alpha (1 texture colour, 2 to 9 garment entry code - 2, 10 the vertex's colour);
// custom = the turned normal and the depth normalised to 0..1 (nearer is larger).
// Line vertices: source = (along, across) the line in pixels; colour = linear RGB;
// custom = radius and length in pixels, normalised depth of the start and of the end.

uniform float Pass;
uniform float LinePass;
uniform vec3 GarmentColors[8];
uniform float Exposure;
uniform float Cutout;
uniform vec4 MipRects[12];
uniform float MipCount;
uniform vec4 LineParameters;

const float depthSteps = 65535.0;      // the depth code spans 16 bits
const float cutoutThreshold = 0.5;     // alpha below this is a hole in a cutout texture
const float pi = 3.14159265;

// ---- colour ---------------------------------------------------------------------------------

// Linear light to sRGB, clamped to 0..1.
vec3 display(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, vec3(lessThanEqual(c, vec3(0.0031308))));
}

// sRGB to linear light.
vec3 linearOf(vec3 c) {
  return mix(pow((max(c, 0.0) + 0.055) / 1.055, vec3(2.4)), c / 12.92, vec3(lessThanEqual(c, vec3(0.04045))));
}

// The world's light on a normal in the turned model frame (x east, y south, z up): a warm
// key from the east, south and above, a warm rim from the east and north, a cool fill from
// the west and south.
vec3 worldLight(vec3 n) {
  float key = max(dot(n, normalize(vec3(8.0, 3.0, 7.0))), 0.0);
  float rim = max(dot(n, normalize(vec3(8.0, -4.0, 5.0))), 0.0);
  float fill = max(dot(n, normalize(vec3(-6.0, 8.0, 5.0))), 0.0);
  return vec3(0.08, 0.10, 0.12) + key * (24.0 / pi) * vec3(1.0, 0.66, 0.24) +
         rim * (12.0 / pi) * vec3(1.0, 0.58, 0.16) + fill * 1.6 * vec3(0.72, 0.82, 1.0);
}

// ---- texture sampling -----------------------------------------------------------------------

// Bilinear sample of the base texture around a texel position, centres kept inside it.
vec4 sampleBase(vec2 texel) {
  vec2 size = imageSrc2Size();
  vec2 q = texel - 0.5;
  vec2 i = floor(q);
  vec2 f = q - i;
  vec2 lo = vec2(0.5), hi = size - 0.5;
  vec4 a = imageSrc2At(clamp(i + vec2(0.5, 0.5), lo, hi));
  vec4 b = imageSrc2At(clamp(i + vec2(1.5, 0.5), lo, hi));
  vec4 c = imageSrc2At(clamp(i + vec2(0.5, 1.5), lo, hi));
  vec4 d = imageSrc2At(clamp(i + vec2(1.5, 1.5), lo, hi));
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

// Bilinear sample of mip level n (1 and up) around a base texel position.
vec4 sampleMip(int n, vec2 texel) {
  vec4 rect = MipRects[n - 1];
  vec2 q = texel * rect.zw / imageSrc2Size() - 0.5;
  vec2 i = floor(q);
  vec2 f = q - i;
  vec2 lo = vec2(0.5), hi = rect.zw - 0.5;
  vec4 a = imageSrc3At(rect.xy + clamp(i + vec2(0.5, 0.5), lo, hi));
  vec4 b = imageSrc3At(rect.xy + clamp(i + vec2(1.5, 0.5), lo, hi));
  vec4 c = imageSrc3At(rect.xy + clamp(i + vec2(0.5, 1.5), lo, hi));
  vec4 d = imageSrc3At(rect.xy + clamp(i + vec2(1.5, 1.5), lo, hi));
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

vec4 sampleLevel(int n, vec2 texel) { return n == 0 ? sampleBase(texel) : sampleMip(n, texel); }

// The texture at a level of detail, mixing the two nearest levels.
vec4 sampleTexture(vec2 texel, float lod) {
  float n = floor(lod);
  vec4 a = sampleLevel(int(n), texel);
  if (lod <= 0.0 || n >= MipCount) return a;
  return mix(a, sampleLevel(int(n) + 1, texel), lod - n);
}

// ---- depth ----------------------------------------------------------------------------------

// A byte stored in the red channel of a depth image at this pixel.
float storedByte(vec4 texel) { return floor(texel.r * 255.0 + 0.5); }

// ---- capsule lines --------------------------------------------------------------------------

// The area of a unit pixel on the inner side of a straight edge at signed distance t, for a
// line whose along-coordinate changes by `axis` per pixel.
float edgeCoverage(float t, vec2 axis) {
  float A = max(abs(axis.x), abs(axis.y));
  float B = min(abs(axis.x), abs(axis.y));
  if (B < 0.001) return clamp(t / max(A, 0.0001) + 0.5, 0.0, 1.0);
  float h = (A + B) / 2.0;
  if (t <= -h) return 0.0;
  if (t >= h) return 1.0;
  float z = t + h;
  float za = max(0.0, z - A);
  float zb = max(0.0, z - B);
  return clamp((z * z - za * za - zb * zb) / (2.0 * A * B), 0.0, 1.0);
}

vec4 lineFragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom, vec2 axis) {
  float a = srcPos.x, b = srcPos.y;
  float radius = custom.x, len = custom.y, d0 = custom.z, d1 = custom.w;
  float scale = LineParameters.x, range = LineParameters.y;
  float camY = LineParameters.z, camZ = LineParameters.w;
  float dist = length(vec2(a - clamp(a, 0.0, len), b));
  float coverage = edgeCoverage(radius - dist, axis) - edgeCoverage(-radius - dist, axis);

  // A tube's normal faces the camera as far as the line's direction allows.
  float slope = (d1 - d0) * range * scale / max(len, 0.0001);
  vec3 tangent = normalize(vec3(axis.x, axis.y * camY + slope * camZ, slope * camY - axis.y * camZ));
  vec3 toCamera = vec3(0.0, camZ, camY);
  vec3 n = toCamera - dot(toCamera, tangent) * tangent;
  n = length(n) > 0.0001 ? normalize(n) : toCamera;
  if (coverage <= 0.0) return vec4(0.0);

  // The tube's near side against the stored depth: hidden more than one step behind it.
  float depth = mix(d0, d1, clamp(a / max(len, 0.0001), 0.0, 1.0)) + radius / (scale * range);
  float stored = 256.0 * storedByte(imageSrc0At(dstPos)) + storedByte(imageSrc1At(dstPos));
  if (depth * depthSteps + 1.0 < stored) return vec4(0.0);
  vec3 rgb = display(color.rgb * worldLight(n) * exp2(Exposure)) * coverage;
  return vec4(rgb, coverage);
}

// ---- triangles ------------------------------------------------------------------------------

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  // Derivatives first, before any discard, so that every pass picks the same level.
  vec2 sx = dFdx(srcPos), sy = dFdy(srcPos);
  if (LinePass > 0.5) return lineFragment(dstPos, srcPos, color, custom, vec2(sx.x, sy.x));
  float footprint = max(length(sx), length(sy));
  float lod = clamp(log2(max(footprint, 1.0)), 0.0, MipCount);

  vec4 texel = vec4(0.0);
  if (Cutout > 0.5) {
    texel = sampleTexture(srcPos, lod);
    if (texel.a < cutoutThreshold) discard;
  }

  float code = floor(clamp(custom.w, 0.0, 1.0) * depthSteps + 0.5);
  float high = floor(code / 256.0);
  float low = code - 256.0 * high;
  if (Pass < 0.5) return vec4(high / 255.0, 0.0, 0.0, 1.0);

  // Fragments one high byte off still count when they lie within one step of the nearest.
  float rel = (high - storedByte(imageSrc0At(dstPos))) * 256.0 + low;
  if (rel < -1.0 || rel > 256.0) discard;
  if (Pass < 1.5) return vec4(clamp(rel, 0.0, 255.0) / 255.0, 0.0, 0.0, 1.0);
  if (abs(rel - storedByte(imageSrc1At(dstPos))) > 1.0) discard;

  vec4 albedo = Cutout > 0.5 ? vec4(texel.rgb / max(texel.a, 0.0001), 1.0) : sampleTexture(srcPos, lod);
  vec3 material = linearOf(albedo.rgb);
  float region = color.a;
  if (region > 9.5) {
    material = color.rgb;
    albedo = vec4(display(material), 1.0);
  } else if (region > 1.5) {
    // Garments are painted neutral; the palette entry tints their brightness.
    float gray = dot(material, vec3(0.2126, 0.7152, 0.0722));
    float neutral = clamp(0.04 + gray * 0.20 / 0.3, 0.04, 0.24);
    int entry = clamp(int(floor(region + 0.5)) - 2, 0, 7);
    material = neutral * GarmentColors[entry];
    albedo = vec4(display(material), albedo.a);
  } else {
    albedo *= color;
  }
  vec3 n = length(custom.xyz) > 0.0 ? normalize(custom.xyz) : vec3(0.0, 0.0, 1.0);
  vec3 rgb = display(material * worldLight(n) * exp2(Exposure)) * albedo.a;
  return vec4(rgb, albedo.a);
}

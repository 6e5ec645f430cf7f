// The clothing shader: draws a character frame painted in neutral tones, recolouring each
// pixel in linear light by the garment palette, weighted by the frame's clothing mask.
//
// Images:   0 the body frame (premultiplied colour), 1 its clothing mask (raw bytes: eight
//           4-bit weights, low nibbles boots, shirt, pants, cowl in red, green, blue, alpha,
//           high nibbles gloves, skin, bracers, hair), 2 the gamma table (256 by 16 entries,
//           linear part in red and green, sRGB part in blue and alpha, 16 bits each).
// Uniforms:
//   GarmentColors   the garment palette: eight linear RGB colours
//   Tint            the draw's colour scale, multiplied into the result
//   BodyCanvas      where the body frame lies in its full frame (x, y, width, height, fractions)
//   MaskCanvas      where the mask frame lies in its full frame
//   Region          the body image's bounds (x, y, width, height) in its atlas
//   Compact         0: bodies drawn here are never compact textures
//   Packed          0: bodies drawn here are never packed characters
// Vertex source positions are in the body image's pixels from its top-left.

uniform vec3 GarmentColors[8];
uniform vec4 Tint;
uniform vec4 BodyCanvas;
uniform vec4 MaskCanvas;
uniform vec4 Region;
uniform float Compact;
uniform float Packed;

const float tableEntries = 4096.0;  // entries of the gamma table
const float tableWidth = 256.0;     // entries per row of the gamma table

// The body texel at a texel centre, kept inside the image shrunk by half a texel.
vec4 bodyAt(vec2 centre) { return imageSrc0At(clamp(centre, vec2(0.5), imageSrc0Size() - 0.5)); }

// The eight weights of the mask texel at a texel centre, in palette order.
void maskWeights(vec2 centre, out vec4 low, out vec4 high) {
  vec4 bytes = floor(imageSrc1At(clamp(centre, vec2(0.5), imageSrc1Size() - 0.5)) * 255.0 + 0.5);
  vec4 h = floor(bytes / 16.0);
  low = (bytes - 16.0 * h) / 15.0;  // boots, shirt, pants, cowl
  high = h / 15.0;                  // gloves, skin, bracers, hair
}

// One entry of the gamma table: its linear part (x) and its sRGB part (y).
vec2 tableEntry(float i) {
  vec4 bytes = floor(imageSrc2At(vec2(mod(i, tableWidth), floor(i / tableWidth)) + 0.5) * 255.0 + 0.5);
  return vec2(bytes.r * 256.0 + bytes.g, bytes.b * 256.0 + bytes.a) / 65535.0;
}

// The table's parts of a value, mixed between the two nearest entries after decoding.
vec2 lookup(float c) {
  float x = clamp(c, 0.0, 1.0) * (tableEntries - 1.0);
  float i = floor(x);
  return mix(tableEntry(i), tableEntry(min(i + 1.0, tableEntries - 1.0)), x - i);
}

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  // The body colour, bilinear.
  vec2 q = srcPos - 0.5;
  vec2 a = floor(q) + 0.5;
  vec2 f = q - floor(q);
  vec4 body = mix(mix(bodyAt(a), bodyAt(a + vec2(1.0, 0.0)), f.x),
                  mix(bodyAt(a + vec2(0.0, 1.0)), bodyAt(a + vec2(1.0, 1.0)), f.x), f.y);

  // The mask position: through the full frame from the body's crop into the mask's.
  vec2 uv = (srcPos - imageSrc0Origin()) / imageSrc0Size();
  if (BodyCanvas.z > 0.0 && MaskCanvas.z > 0.0) uv = (BodyCanvas.xy + uv * BodyCanvas.zw - MaskCanvas.xy) / MaskCanvas.zw;
  vec2 mq = uv * imageSrc1Size() + imageSrc1Origin() - 0.5;
  vec2 ma = floor(mq) + 0.5;
  vec2 mf = mq - floor(mq);

  // Decode each texel's weights first, then mix: mixing packed bytes would blend nibbles.
  vec4 l00, h00, l10, h10, l01, h01, l11, h11;
  maskWeights(ma, l00, h00);
  maskWeights(ma + vec2(1.0, 0.0), l10, h10);
  maskWeights(ma + vec2(0.0, 1.0), l01, h01);
  maskWeights(ma + vec2(1.0, 1.0), l11, h11);
  vec4 low = mix(mix(l00, l10, mf.x), mix(l01, l11, mf.x), mf.y);
  vec4 high = mix(mix(h00, h10, mf.x), mix(h01, h11, mf.x), mf.y);
  float total = max(1.0, dot(low, vec4(1.0)) + dot(high, vec4(1.0)));
  low /= total;
  high /= total;

  // A pixel fully covered by one material takes its colour; an uncovered one keeps its own.
  vec3 multiplier = vec3(1.0) - (vec3(1.0) - GarmentColors[0]) * low.x - (vec3(1.0) - GarmentColors[1]) * low.y -
                    (vec3(1.0) - GarmentColors[2]) * low.z - (vec3(1.0) - GarmentColors[3]) * low.w -
                    (vec3(1.0) - GarmentColors[4]) * high.x - (vec3(1.0) - GarmentColors[5]) * high.y -
                    (vec3(1.0) - GarmentColors[6]) * high.z - (vec3(1.0) - GarmentColors[7]) * high.w;

  vec3 straight = body.rgb / max(body.a, 0.00001);
  vec3 linear = vec3(lookup(straight.r).x, lookup(straight.g).x, lookup(straight.b).x) * multiplier;
  vec3 rgb = vec3(lookup(linear.r).y, lookup(linear.g).y, lookup(linear.b).y) * body.a;
  return vec4(rgb, body.a) * Tint;
}

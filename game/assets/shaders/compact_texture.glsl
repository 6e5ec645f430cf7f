// Compact textures decoded on the GPU: the library that shaders drawing compact artwork call.
//
// A compact texture stores a W by H picture in (W rounded up to even) by ceil(H / 2) cells.
// Block (bx, by), the pixels 2bx..2bx+1 by 2by..2by+1, keeps its four luma bytes in cell
// (2bx, by) (top-left, top-right, bottom-left, bottom-right) and in cell (2bx + 1, by) its
// blue- and red-difference chroma (+128) and the 4-bit alphas of its top and bottom rows
// (left pixel in the high nibble). Cells are packed data: read one by one, never filtered;
// decoding, premultiplication and filtering come after. The arithmetic is the processor
// decoder's (package compacttex), in 32-bit floats.
//
// Images: the storage of layer 0, 1 and 2 is source image 0, 1 and 2 (equal sizes, each
// addressed from its own top-left).
// Positions and regions are in the logical canvas, never in the half-height storage. A
// region is (x, y, width, height) in logical pixels. With `wrap` the region repeats (a
// terrain layer); without, positions are clamped into it, so that sampling at the edge of an
// atlas region never reads its neighbour.
//
//   vec4 compactFetch(ivec2 cell, int layer)                  one cell as byte values 0..255
//   vec2 compactChroma(ivec2 block, vec4 region, int layer, bool wrap)   (Cb - 128, Cr - 128)
//   vec4 compactTexel(ivec2 p, vec4 region, int layer, bool wrap)   one pixel, premultiplied
//   vec4 compactSample(vec2 p, vec4 region, int layer, bool wrap)   bilinear between pixels

// BT.709 inverse, the same factors as the processor decoder.
const float compactRedCr = 1.5748;
const float compactGreenCb = 0.187324273;
const float compactGreenCr = 0.468124273;
const float compactBlueCb = 1.8556;

// Floor of v / 2 for any sign.
int compactHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// v wrapped into lo .. lo + n - 1 (n > 0). GLSL leaves % undefined below zero, so the
// difference is first lifted to a non-negative one.
int compactWrapInto(int v, int lo, int n) {
  int d = v - lo;
  if (d < 0) d += n * ((n - 1 - d) / n);
  return lo + d % n;
}

ivec2 compactPlace(ivec2 v, ivec2 lo, ivec2 hi, bool wrap) {
  if (wrap) return ivec2(compactWrapInto(v.x, lo.x, hi.x - lo.x + 1), compactWrapInto(v.y, lo.y, hi.y - lo.y + 1));
  return clamp(v, lo, hi);
}

vec4 compactFetch(ivec2 cell, int layer) {
  vec2 at = vec2(cell) + 0.5;
  vec4 v;
  if (layer == 1) {
    v = imageSrc1UnsafeAt(at + imageSrc1Origin());
  } else if (layer == 2) {
    v = imageSrc2UnsafeAt(at + imageSrc2Origin());
  } else {
    v = imageSrc0UnsafeAt(at + imageSrc0Origin());
  }
  return floor(v * 255.0 + 0.5);
}

vec2 compactChroma(ivec2 block, vec4 region, int layer, bool wrap) {
  ivec2 origin = ivec2(region.xy);
  ivec2 last = origin + ivec2(region.zw) - 1;
  ivec2 lo = ivec2(compactHalf(origin.x), compactHalf(origin.y));
  ivec2 hi = ivec2(compactHalf(last.x), compactHalf(last.y));
  ivec2 b = compactPlace(block, lo, hi, wrap);
  vec4 data = compactFetch(ivec2(2 * b.x + 1, b.y), layer);
  return data.xy - 128.0;
}

vec4 compactTexel(ivec2 p, vec4 region, int layer, bool wrap) {
  ivec2 origin = ivec2(region.xy);
  ivec2 q = compactPlace(p, origin, origin + ivec2(region.zw) - 1, wrap);
  ivec2 block = ivec2(compactHalf(q.x), compactHalf(q.y));
  ivec2 parity = q - 2 * block;
  vec4 luma = compactFetch(ivec2(2 * block.x, block.y), layer);
  vec4 data = compactFetch(ivec2(2 * block.x + 1, block.y), layer);
  float alphas = parity.y == 0 ? data.z : data.w;  // the row's two nibbles
  float high = floor(alphas / 16.0);
  float nibble = parity.x == 0 ? high : alphas - 16.0 * high;
  if (nibble == 0.0) return vec4(0.0);
  float y = luma[2 * parity.y + parity.x];
  // Chroma samples sit between each group of four luma samples.
  vec2 f = (vec2(q) - 0.5) / 2.0;
  vec2 a = floor(f);
  vec2 t = f - a;
  ivec2 b = ivec2(a);
  vec2 top = mix(compactChroma(b, region, layer, wrap), compactChroma(b + ivec2(1, 0), region, layer, wrap), t.x);
  vec2 bottom =
      mix(compactChroma(b + ivec2(0, 1), region, layer, wrap), compactChroma(b + ivec2(1, 1), region, layer, wrap), t.x);
  vec2 c = mix(top, bottom, t.y);
  vec3 rgb = vec3(y + compactRedCr * c.y, y - compactGreenCb * c.x - compactGreenCr * c.y, y + compactBlueCb * c.x);
  rgb = floor(clamp(rgb, 0.0, 255.0) + 0.5) / 255.0;
  float alpha = nibble / 15.0;
  return vec4(rgb * alpha, alpha);
}

vec4 compactSample(vec2 p, vec4 region, int layer, bool wrap) {
  vec2 q = p - 0.5;
  vec2 a = floor(q);
  vec2 t = q - a;
  ivec2 i = ivec2(a);
  vec4 top = mix(compactTexel(i, region, layer, wrap), compactTexel(i + ivec2(1, 0), region, layer, wrap), t.x);
  vec4 bottom =
      mix(compactTexel(i + ivec2(0, 1), region, layer, wrap), compactTexel(i + ivec2(1, 1), region, layer, wrap), t.x);
  return mix(top, bottom, t.y);
}

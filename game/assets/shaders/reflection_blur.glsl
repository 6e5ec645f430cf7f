// Floor reflections: one pass of the seven-tap blur that softens a reflected figure, along
// one axis. The horizontal pass runs from canvas to canvas; the vertical pass lays the result
// on the floor and leaves out the floor's matte regions (rugs), where nothing reflects.
//
// Images:   0 the canvas being blurred (premultiplied colour)
// Uniforms:
//   Axis         (1, 0) for the horizontal pass, (0, 1) for the vertical one
//   Weights      the taps' weights for offsets 0, 1, 2 and 3 (the seven sum to 1)
//   Strength     multiplies the blurred colour: 1 between canvases, 0.4 on the floor
//   MatteAreas   up to 16 floor rectangles x0, y0, x1, y1 in world units
//   MatteCount   how many of them are in use
//   FloorOrigin  the world point of the canvas's top-left
//   FloorStep    world units per canvas pixel along x and y
// Source positions are in canvas pixels from its top-left.

const int maxMatteAreas = 16;
const int taps = 3;  // on each side of the centre

uniform vec2 Axis;
uniform vec4 Weights;
uniform float Strength;
uniform vec4 MatteAreas[maxMatteAreas];
uniform float MatteCount;
uniform vec2 FloorOrigin;
uniform vec2 FloorStep;

// The canvas between texel centres; transparent beyond its edges.
vec4 canvasAt(vec2 p) {
  vec2 q = p - 0.5;
  vec2 a = floor(q) + 0.5;
  vec2 f = q - floor(q);
  return mix(mix(imageSrc0At(a), imageSrc0At(a + vec2(1.0, 0.0)), f.x),
             mix(imageSrc0At(a + vec2(0.0, 1.0)), imageSrc0At(a + vec2(1.0, 1.0)), f.x), f.y);
}

// Whether a floor point lies on a matte region, edges included.
bool onMatte(vec2 floorPoint) {
  int count = int(MatteCount + 0.5);
  for (int i = 0; i < maxMatteAreas; ++i) {
    if (i >= count) break;
    vec4 r = MatteAreas[i];
    if (floorPoint.x >= r.x && floorPoint.y >= r.y && floorPoint.x <= r.z && floorPoint.y <= r.w) return true;
  }
  return false;
}

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  if (MatteCount > 0.0 && onMatte(FloorOrigin + (srcPos - imageSrc0Origin()) * FloorStep)) return vec4(0.0);
  vec4 sum = canvasAt(srcPos) * Weights[0];
  for (int i = 1; i <= taps; ++i) {
    vec2 offset = Axis * float(i);
    sum += (canvasAt(srcPos - offset) + canvasAt(srcPos + offset)) * Weights[i];
  }
  return sum * Strength;
}

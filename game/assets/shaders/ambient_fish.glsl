// Ambient fish: one small fish swimming under the surface of a pond, seen from the game's
// fixed camera pitched at 45 degrees, painted procedurally inside its square.
//
// The square spans 1.5 fish lengths on the ground around the fish, which points along
// Heading; all lengths below are in fish lengths. The body is an upright ellipsoid found
// along the camera's ray through each pixel; the rear of the body and the tail flex from
// side to side; tail and fins are onPlane, thin and translucent.
// Uniforms:
//   Heading      the fish's direction on the ground (cos, sin of its heading)
//   Clock        seconds of game time
//   Phase        the fish's own offset of its swimming beat
//   Tint         the fish's colour, linear-ish RGB
//   PixelWidth   one screen pixel in fish lengths (antialiasing width)
//   HeightRatio  stretch of the square's height (1 for a square on the ground)
// Source positions run over the square's 64 by 64 units.

uniform vec2 Heading;
uniform float Clock;
uniform float Phase;
uniform vec3 Tint;
uniform float PixelWidth;
uniform float HeightRatio;

const float squareUnits = 64.0;
const float squareLengths = 1.5;
const vec3 bodyRadii = vec3(0.36, 0.070, 0.115);  // length, width, height
const float beatRate = 5.4;
const vec3 waterColour = vec3(0.09, 0.23, 0.23);
const float waterShare = 0.25;
const float bodyAlpha = 1.0, tailAlpha = 0.74, finAlpha = 0.48, fishAlpha = 0.84;
const vec3 light = vec3(0.62, -0.25, 0.74);  // from the screen's right and above

// A value in [0, 1) for a point of the plane.
float hash2(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

// Smooth noise over whole-number cells.
float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = p - i;
  vec2 w = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash2(i), hash2(i + vec2(1.0, 0.0)), w.x), mix(hash2(i + vec2(0.0, 1.0)), hash2(i + vec2(1.0, 1.0)), w.x),
             w.y);
}

// The sideways offset of the body's centre line at a point along it: none at the head,
// growing toward the tail, travelling backward as a wave.
float bend(float along) {
  float rear = clamp((0.08 - along) / 0.7, 0.0, 1.0);
  return 0.075 * rear * rear * sin(beatRate * Clock + Phase + 5.0 * along);
}

// Signed distance from p to the triangle a, b, c (negative inside).
float triangleDistance(vec2 p, vec2 a, vec2 b, vec2 c) {
  vec2 e0 = b - a, e1 = c - b, e2 = a - c;
  vec2 v0 = p - a, v1 = p - b, v2 = p - c;
  vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
  vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
  vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
  float s = sign(e0.x * e2.y - e0.y * e2.x);
  vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)), vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
               vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
  return -sqrt(d.x) * sign(d.y);
}

// Coverage of a shape at a signed distance, antialiased over one pixel.
float cover(float distance) { return clamp(0.5 - distance / max(PixelWidth, 1e-4), 0.0, 1.0); }

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 p = (srcPos / vec2(squareUnits, squareUnits * HeightRatio) - 0.5) * squareLengths;  // ground, y south
  vec2 forward = normalize(Heading + vec2(1e-6, 0.0));
  vec2 side = vec2(-forward.y, forward.x);
  float beat = beatRate * Clock + Phase;

  // Tail and fins lie onPlane at the body's middle height, so they are found on the ground plane.
  float along = dot(p, forward);
  float across = dot(p, side) - bend(along);
  vec2 onPlane = vec2(along, across);
  float tailSway = 0.35 * sin(beat - 1.4);
  vec2 tailTip = vec2(-0.66, 0.0);
  float tail = triangleDistance(onPlane, vec2(-0.28, 0.0), tailTip + vec2(0.0, 0.17 + 0.03 * tailSway),
                                tailTip + vec2(0.0, -0.17 + 0.03 * tailSway));
  tail = max(tail, -triangleDistance(onPlane, vec2(-0.52, 0.0), vec2(-0.70, 0.10), vec2(-0.70, -0.10)));  // the fork
  float flap = 0.025 * sin(0.7 * beat);
  float fins = min(triangleDistance(onPlane, vec2(0.17, 0.04), vec2(0.02, 0.05), vec2(0.02, 0.19 + flap)),
                   triangleDistance(onPlane, vec2(0.17, -0.04), vec2(0.02, -0.05), vec2(0.02, -0.19 - flap)));
  float tailCover = cover(tail), finCover = cover(fins);

  // The body: where the camera's ray through this pixel meets the ellipsoid. A point at
  // height z shows at ground (x, y - z), so the ray runs through (p.x, p.y + z, z).
  float A = along;
  float B = dot(p, side) - bend(along);
  vec3 r2 = bodyRadii * bodyRadii;
  float qa = forward.y * forward.y / r2.x + side.y * side.y / r2.y + 1.0 / r2.z;
  float qb = 2.0 * (A * forward.y / r2.x + B * side.y / r2.y);
  float qc = A * A / r2.x + B * B / r2.y - 1.0;
  float inside = qc - qb * qb / (4.0 * qa);  // the ray's deepest point: negative inside
  float bodyCover = clamp(0.5 - inside / max(fwidth(inside), 1e-5), 0.0, 1.0);

  vec3 bodyColour = Tint;
  if (bodyCover > 0.0) {
    float z = (-qb + sqrt(max(qb * qb - 4.0 * qa * qc, 0.0))) / (2.0 * qa);  // the near side
    vec3 local = vec3(A + z * forward.y, B + z * side.y, z);
    vec3 n = normalize(local / r2);
    vec3 world = vec3(n.x * forward + n.y * side, n.z);
    float diffuse = max(dot(world, normalize(light)), 0.0);
    float back = smoothstep(-0.2, 0.9, n.z);
    // Lit from the right and above, the flanks a little paler than the back.
    bodyColour = Tint * (0.85 + 0.65 * diffuse) * mix(1.2, 0.95, back);
    // Darker spots over the back, fewer toward the head, and a dark line along the spine.
    float spots = smoothstep(0.6, 0.75, noise(local.xy * vec2(16.0, 22.0) + Phase * 7.0));
    bodyColour *= 1.0 - 0.45 * spots * back * smoothstep(0.3, -0.1, local.x);
    bodyColour *= 1.0 - 0.3 * exp(-pow(local.y / 0.014, 2.0)) * back * smoothstep(0.34, 0.1, local.x);
    // The gill line behind the head.
    float gill = exp(-pow((local.x - 0.2 + 4.0 * local.y * local.y) / 0.012, 2.0));
    bodyColour *= 1.0 - 0.35 * gill * (1.0 - back * 0.5);
    // Eyes on the flanks near the head; the far one is hidden by the body itself.
    for (int k = 0; k < 2; ++k) {
      float flank = k == 0 ? 1.0 : -1.0;
      vec3 eye = vec3(0.275, flank * 0.04, 0.035);
      float iris = 1.0 - smoothstep(0.014, 0.02, length(local - eye));
      bodyColour = mix(bodyColour, vec3(0.06, 0.05, 0.04), iris);
      float glint = 1.0 - smoothstep(0.003, 0.006, length(local - eye - vec3(0.004, -0.004 * flank, 0.01)));
      bodyColour = mix(bodyColour, vec3(0.9), glint * iris);
    }
    // The light on the back, brightest where it faces the sun.
    bodyColour += vec3(0.2, 0.22, 0.18) * pow(diffuse, 10.0) * back;
  }

  // Layers: fins under the tail under the body.
  vec3 fin = Tint * 1.35 + vec3(0.06);
  vec3 tailColour = Tint * (1.15 + 0.15 * sin(60.0 * onPlane.y));  // rays in the tail
  vec4 result = vec4(fin, 1.0) * finAlpha * finCover;
  result = vec4(tailColour, 1.0) * tailAlpha * tailCover + result * (1.0 - tailAlpha * tailCover);
  result = vec4(bodyColour, 1.0) * bodyAlpha * bodyCover + result * (1.0 - bodyAlpha * bodyCover);
  if (result.a <= 0.0) return vec4(0.0);

  // Seen through water: a share of its colour, and a glint of light rippling across.
  vec3 straight = mix(result.rgb / result.a, waterColour, waterShare);
  vec2 g = p * 9.0 + vec2(0.0, 0.0);
  float caustic = pow(max(sin(g.x * 2.3 + Clock * 2.1 + sin(g.y * 1.3)) * sin(g.y * 2.0 - Clock * 1.7 + 1.3), 0.0), 12.0);
  straight += vec3(0.16, 0.19, 0.16) * caustic * bodyCover;
  float alpha = result.a * fishAlpha;
  return vec4(clamp(straight, 0.0, 1.0) * alpha, alpha);
}

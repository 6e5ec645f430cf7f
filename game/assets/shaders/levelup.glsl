// The level-up glow: a golden ring that spreads over the ground around a player who has
// just gained a level, two ribbons of light winding up around the body and sparks rising
// with them. Drawn three times per player: the ground ring beneath everything standing
// (pass 0), the parts of the ribbons and sparks behind the body (pass 1) and those in front
// of it (pass 2).
//
// Works in units of Scale around Center: x to the right, y down the screen; a ground point
// (gx, gy) appears at (gx, gy Projection.y) and a height h lifts it by h Projection.x.
// Uniforms:
//   Center      the player's foot point on screen, pixels
//   Scale       pixels per unit (three feet)
//   Projection  the camera's cos and sin of 45 degrees
//   Age         seconds since the level was gained; the effect is over at 2.1
//   Pass        0 ground ring, 1 behind the body, 2 in front of it

uniform vec2 Center;
uniform float Scale;
uniform vec2 Projection;
uniform float Age;
uniform float Pass;

const vec3 emberColour = vec3(1.0, 0.56, 0.10);  // the glow's edges
const vec3 flameColour = vec3(1.0, 0.94, 0.64);  // the bright cores
const float maxAlpha = 0.78;

// The ground ring.
const float ringStart = 1.05, ringEnd = 3.2, ringSpreadSeconds = 0.8;
const float innerRim = 0.77;  // of the ring's radius

// The ribbons.
const int ribbons = 2;
const int segments = 26;
const float segmentHeight = 0.28;
const float ribbonRadius = 1.35, ribbonFlare = 0.1;  // radius 1.35 + 0.1 h
const float turnRate = 3.5;                          // radians a second
const float twist = 0.85;                            // radians per unit of height
const float bandSpeed = 5.0;                         // units a second

// The sparks.
const int sparks = 12;

const float pi = 3.14159265;

// A pseudo-random value in [0, 1) for a small whole number.
float hash(float n) { return fract(sin(n * 12.9898 + 4.1414) * 43758.5453); }

// The distance from p to the segment a..b, and where along it (0..1) the nearest point lies.
vec2 segmentDistance(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float t = clamp(dot(p - a, ab) / max(dot(ab, ab), 1e-6), 0.0, 1.0);
  return vec2(length(p - a - ab * t), t);
}

// Where a point of the ribbon at height h and angle theta shows, and its depth (toward the
// camera is positive).
vec3 ribbonPoint(float h, float theta) {
  float r = ribbonRadius + ribbonFlare * h;
  vec2 ground = vec2(cos(theta), sin(theta)) * r;
  return vec3(ground.x, ground.y * Projection.y - h * Projection.x, ground.y);
}

// Adds the glow of the ground ring at u.
void groundRing(vec2 u, inout float core, inout float glow) {
  vec2 g = vec2(u.x, u.y / Projection.x);  // back onto the ground
  float r = length(g);
  float spread = 1.0 - pow(1.0 - min(Age / ringSpreadSeconds, 1.0), 3.0);
  float radius = mix(ringStart, ringEnd, spread);
  float life = smoothstep(0.0, 0.07, Age) * (1.0 - smoothstep(0.35, 1.1, Age));
  float d = r - radius;
  core += life * exp(-(d * d) / (0.0036));
  glow += life * 0.55 * exp(-(d * d) / (0.16));
  float di = r - innerRim * radius;
  core += life * 0.45 * exp(-(di * di) / (0.0012));
  glow += life * 0.22 * exp(-(r * r) / (0.8 * radius));
}

// Adds the ribbons and sparks on the pass's side of the body at u.
void risingLight(vec2 u, bool front, inout float core, inout float glow) {
  float top = float(segments) * segmentHeight;
  float band = mod(Age * bandSpeed, top + 2.0) - 1.0;  // the climbing band of light
  for (int k = 0; k < ribbons; ++k) {
    float phase = float(k) * pi + turnRate * Age;
    vec3 a = ribbonPoint(0.0, phase);
    for (int i = 1; i <= segments; ++i) {
      float h = float(i) * segmentHeight;
      vec3 b = ribbonPoint(h, phase + twist * h);
      float depth = 0.5 * (a.z + b.z);
      if ((depth >= 0.0) == front) {
        vec2 d = segmentDistance(u, a.xy, b.xy);
        float hh = h - segmentHeight * (1.0 - d.y);
        float fadeUp = 1.0 - smoothstep(0.45 * top, top, hh);          // thins toward the top
        float lit = 0.35 + 1.3 * exp(-pow((hh - band) / 0.7, 2.0));   // the band passing
        float width = 0.07 * (0.6 + 0.4 * fadeUp);
        core += fadeUp * lit * exp(-(d.x * d.x) / (width * width));
        glow += fadeUp * lit * 0.35 * exp(-(d.x * d.x) / 0.09);
      }
      a = b;
    }
  }
  for (int i = 0; i < sparks; ++i) {
    float n = float(i);
    float angle = hash(n) * 2.0 * pi;
    float r = 0.5 + 1.4 * hash(n + 17.0);
    float start = 0.6 * hash(n + 31.0);
    float speed = 2.2 + 2.6 * hash(n + 47.0);
    float t = Age - start;
    if (t <= 0.0) continue;
    vec2 ground = vec2(cos(angle + 0.8 * t), sin(angle + 0.8 * t)) * r;
    if ((ground.y >= 0.0) != front) continue;
    float h = 0.3 + speed * t;
    vec2 at = vec2(ground.x, ground.y * Projection.y - h * Projection.x);
    float twinkle = 0.6 + 0.4 * sin(17.0 * t + 5.0 * n);
    float life = 1.0 - smoothstep(0.9, 1.6, t);
    float d2 = dot(u - at, u - at);
    core += life * twinkle * exp(-d2 / 0.0025);
    glow += life * twinkle * 0.4 * exp(-d2 / 0.03);
  }
}

vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 u = (dstPos - Center) / Scale;
  float fade = smoothstep(0.0, 0.12, Age) * (1.0 - smoothstep(1.25, 2.1, Age));
  float core = 0.0, glow = 0.0;
  if (Pass < 0.5) {
    groundRing(u, core, glow);
  } else {
    risingLight(u, Pass > 1.5, core, glow);
  }
  core *= fade;
  glow *= fade;
  float alpha = clamp(core + glow, 0.0, maxAlpha);
  if (alpha <= 0.0) return vec4(0.0);
  vec3 colour = mix(emberColour, flameColour, clamp(core / max(core + glow, 1e-5), 0.0, 1.0));
  return vec4(colour * alpha, alpha);
}

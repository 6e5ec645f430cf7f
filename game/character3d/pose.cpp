// Sampling clips, skinning and projecting vertices, and the layered moving thrust.

#include "game/character3d/pose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/text.h"

namespace character3d {

// ---- matrices ------------------------------------------------------------------------------

int reduceFacing(int facing) { return ((facing % 8) + 8) % 8; }

facingTurn::facingTurn(int facing) {
  // The turn is minus 45 degrees per facing step. Facing 2 gives angle -90 degrees, cs 0 and sn
  // -1, so projectVertices maps the model's front (0, 1) to turned x = 1, to the right of the
  // feet.
  const double angle = -static_cast<double>(reduceFacing(facing)) * 45 * std::numbers::pi / 180;
  cs = std::cos(angle);
  sn = std::sin(angle);
}

// Each affine is a 3 by 4 row-major matrix of 12 doubles with an implied last row 0 0 0 1. The 3
// by 3 parts multiply, and the result's translation is a's 3 by 3 times b's translation plus a's
// own translation.
affine multiplyAffine(const affine& a, const affine& b) {
  affine out{};
  for (int r = 0; r < 3; ++r) {
    const double* ar = &a[static_cast<std::size_t>(r * 4)];
    for (int c = 0; c < 3; ++c) {
      out[static_cast<std::size_t>(r * 4 + c)] = ar[0] * b[static_cast<std::size_t>(c)] +
                                                 ar[1] * b[static_cast<std::size_t>(4 + c)] +
                                                 ar[2] * b[static_cast<std::size_t>(8 + c)];
    }
    out[static_cast<std::size_t>(r * 4 + 3)] = ar[0] * b[3] + ar[1] * b[7] + ar[2] * b[11] + ar[3];
  }
  return out;
}

affine transformMatrix(const boneTransform& t) {
  // The bone transform layout is translation in 0..2, quaternion x, y, z, w in 3..6 and scale in
  // 7..9. Each rotation column j is multiplied by scale j, which gives R(q) diag(s); this is a
  // pure rotation only for a unit quaternion.
  const double x = t[3], y = t[4], z = t[5], w = t[6];
  const double sx = t[7], sy = t[8], sz = t[9];
  return affine{(1 - 2 * y * y - 2 * z * z) * sx, 2 * (x * y - z * w) * sy, 2 * (x * z + y * w) * sz, t[0],
                2 * (x * y + z * w) * sx, (1 - 2 * x * x - 2 * z * z) * sy, 2 * (y * z - x * w) * sz, t[1],
                2 * (x * z - y * w) * sx, 2 * (y * z + x * w) * sy, (1 - 2 * x * x - 2 * y * y) * sz, t[2]};
}

affine blendTransform(const boneTransform& a, const boneTransform& b, double t) {
  boneTransform out{};
  // Translation (0..2) and scale (7..9) blend linearly; the quaternion entries are blended below.
  for (std::size_t k : {0u, 1u, 2u, 7u, 8u, 9u}) out[k] = (1 - t) * a[k] + t * b[k];
  const double dot = a[3] * b[3] + a[4] * b[4] + a[5] * b[5] + a[6] * b[6];
  // q and -q are the same rotation, so b is flipped when the dot product is negative. The blend
  // then takes the shorter arc, and blending with -q' gives the same matrices as blending with q'.
  const double sign = dot < 0 ? -1 : 1;
  double len2 = 0;
  for (std::size_t k = 3; k < 7; ++k) {
    out[k] = (1 - t) * a[k] + t * (sign * b[k]);
    len2 += out[k] * out[k];
  }
  const double len = std::sqrt(len2);
  // Renormalising keeps the lerped quaternion a rotation; a zero length is left as it is rather
  // than divided by.
  if (len > 0) {
    for (std::size_t k = 3; k < 7; ++k) out[k] /= len;
  }
  return transformMatrix(out);
}

affine clipMatrix(const animationClip& clip, std::size_t bone, double phase) {
  // The test is written as !(phase > 0) so that NaN, for which every comparison is false, also
  // becomes 0.
  if (!(phase > 0)) phase = 0;  // NaN too
  if (phase > 1) phase = 1;
  const std::size_t n = clip.frameCount();
  // With three frames at phase 0.75, p = 1.5, so frames 1 and 2 are used with t = 0.5. At phase 1,
  // p = n - 1, i1 is clamped to the last frame and t = 0, so the last frame comes back exactly.
  const double p = phase * static_cast<double>(n - 1);
  const auto i0 = static_cast<std::size_t>(p);
  const std::size_t i1 = std::min(i0 + 1, n - 1);
  const double t = p - static_cast<double>(i0);
  // Matrix frames, when present, take precedence and are blended entry by entry; otherwise the
  // decomposed Frames go through blendTransform.
  if (!clip.MatrixFrames.empty()) {
    const affine& a = clip.MatrixFrames[i0][bone];
    const affine& b = clip.MatrixFrames[i1][bone];
    affine out{};
    for (std::size_t k = 0; k < 12; ++k) out[k] = (1 - t) * a[k] + t * b[k];
    return out;
  }
  return blendTransform(clip.Frames[i0][bone], clip.Frames[i1][bone], t);
}

// ---- the sampler ---------------------------------------------------------------------------

animator::animator(const mesh& m) : mesh_(&m) {
  // The mesh must carry an animation, and since only a pointer to the mesh is kept, the mesh must
  // outlive the sampler.
  const animation& a = *m.Animation;
  matrices.assign(a.Bones.size(), affine{});
  vertices.assign(m.Vertices.size(), engine::Vertex{});
  // Each bone gets 21 floats: 12 for the folded position projection and 9 for the normal turn.
  boneProjection.assign(a.Bones.size() * 21, 0.0f);
  for (std::size_t k = 0; k < 6; ++k) {
    rest[k].reserve(m.Vertices.size());
    // The first six entries of each vertex record are read as the position, then the normal.
    for (const auto& v : m.Vertices) rest[k].push_back(static_cast<float>(v[k]));
  }
  // skinStart holds running influence counts with one extra leading 0, so skins of sizes 2 and 1
  // give {0, 2, 3}.
  skinStart.reserve(a.Skin.size() + 1);
  skinStart.push_back(0);
  for (const auto& weights : a.Skin) {
    for (const influence& in : weights) {
      skinBone.push_back(static_cast<std::uint32_t>(in[0]));
      skinWeight.push_back(static_cast<float>(in[1]));
    }
    skinStart.push_back(static_cast<std::uint32_t>(skinBone.size()));
  }
  // Runs of vertices that one bone moves alone; every other vertex is a run of its own with
  // the bone count's sentinel, posed through its influences.
  const auto blended = static_cast<std::uint32_t>(a.Bones.size());
  for (std::uint32_t i = 0; i < a.Skin.size(); ++i) {
    const auto& w = a.Skin[i];
    // A vertex counts as rigid only with a single influence of weight exactly 1; anything else
    // gets the sentinel.
    const std::uint32_t bone = w.size() == 1 && w[0][1] == 1 ? static_cast<std::uint32_t>(w[0][0]) : blended;
    // A run grows only for the same rigid bone and the next vertex index, and sentinel vertices
    // never merge. For example, bones 3, 3, blended, 3 give runs [0, 2) on bone 3, [2, 3) on the
    // sentinel and [3, 4) on bone 3.
    if (!runs.empty() && runs.back().bone == bone && bone != blended && runs.back().end == i) {
      ++runs.back().end;
    } else {
      runs.push_back(rigidRun{i, i + 1, bone});
    }
  }
}

base::Status animator::selectClip(std::string_view name) {
  // The first clip whose name matches wins; on failure clip_ keeps its previous value.
  for (const animationClip& c : mesh_->Animation->Clips) {
    if (c.Name == name) {
      clip_ = &c;
      return {};
    }
  }
  return base::failf("unknown clip {} (use idle, walk, or run)", base::quote(name));
}

void animator::samplePhase(int facing, double phase) {
  const auto& bones = mesh_->Animation->Bones;
  for (std::size_t b = 0; b < bones.size(); ++b) {
    // The clip's model-space bone matrix times the inverse bind maps rest-pose vertices straight
    // to posed ones. A clip must be selected before this call, because clip_ is dereferenced.
    matrices[b] = multiplyAffine(clipMatrix(*clip_, b, phase), bones[b].InverseBind);
  }
  projectVertices(facing);
}

namespace {

// The share of the thrust that a bone takes, for an upper-body weight w.
double thrustWeight(std::string_view name, double w) {
  // Lower-body bones (Root, Body, Hips, feet, pole targets and any name containing Leg) stay on
  // the leg clip; Abdomen takes half the thrust and every other bone takes all of it.
  if (name == "Root" || name == "Body" || name == "Hips" || name.starts_with("Foot") ||
      name.starts_with("PoleTarget") || name.find("Leg") != std::string_view::npos) {
    return 0;
  }
  return name == "Abdomen" ? 0.5 * w : w;
}

}  // namespace

base::Status animator::sampleMovingThrust(std::string_view locomotion, int legFacing, int bodyFacing, double legPhase,
                                          double thrustPhase) {
  // A crouching clip the mesh lacks gives way to its standing form, as the pose choice does
  // for a crouching figure.
  if (auto s = selectClip(locomotion); !s) {
    const std::string_view standing = locomotion == "crouch_walk" ? "walk" : locomotion == "crouch_idle" ? "idle" : "";
    if (standing.empty() || !selectClip(standing)) return s;
  }
  // The leg clip is kept here before "thrust" is selected, and "thrust" stays selected on return,
  // even when the pelvis search below fails.
  const animationClip* legs = clip_;
  if (auto s = selectClip("thrust"); !s) return s;
  const animationClip* thrust = clip_;
  const auto& bones = mesh_->Animation->Bones;
  std::size_t hips = bones.size();
  // The search stops at the first bone named Hips, and bones.size() means none was found.
  for (std::size_t b = 0; b < bones.size() && hips == bones.size(); ++b) {
    if (bones[b].Name == "Hips") hips = b;
  }
  if (hips == bones.size()) return base::failf("moving thrust requires a pelvis bone");

  const int L = reduceFacing(legFacing), F = reduceFacing(bodyFacing);
  // turn is F - L reduced into -4..3. With L 0 and F 3, turn 3 exceeds 2, so the legs flip to pose
  // 4 and run their clip backwards, and turn becomes reduce(3 - 4 + 4) - 4 = -1.
  int turn = reduceFacing(F - L + 4) - 4;
  int pose = L;
  // Beyond two steps either way the legs face the other way, so the upper body never twists more
  // than two steps from them.
  if (turn < -2 || turn > 2) {
    pose = (L + 4) % 8;
    legPhase = 1 - legPhase;
    turn = reduceFacing(F - pose + 4) - 4;
  }
  // These are the hip matrices of both clips: thrust bones are placed relative to the thrust's
  // hips, then moved onto the legs' hips.
  const affine hLeg = clipMatrix(*legs, hips, legPhase);
  const affine hThrust = clipMatrix(*thrust, hips, thrustPhase);
  const double angle = -static_cast<double>(turn) * 45 * std::numbers::pi / 180;
  const double ca = std::cos(angle), sa = std::sin(angle);
  // m rises from 0 to 1 over the first 0.12 of the thrust and falls back over the last 0.24, and W
  // is its smoothstep. At phase 0.5, m = min(1, 4.17, 2.08) = 1, so W = 1; at phases 0 and 1, W =
  // 0 and only the legs pose.
  const double m = std::min({1.0, std::max(thrustPhase, 0.0) / 0.12, std::max(1 - thrustPhase, 0.0) / 0.24});
  const double W = m * m * (3 - 2 * m);

  for (std::size_t j = 0; j < bones.size(); ++j) {
    affine B = clipMatrix(*legs, j, legPhase);
    const double t = thrustWeight(bones[j].Name, W);
    if (t > 0) {
      affine T = clipMatrix(*thrust, j, thrustPhase);
      // Rotating rows 0 and 1 about the vertical turns the thrust bone's orientation by the turn
      // angle.
      for (std::size_t k = 0; k < 3; ++k) {
        const double r0 = T[k], r1 = T[4 + k];
        T[k] = ca * r0 - sa * r1;
        T[4 + k] = ca * r1 + sa * r0;
      }
      // The bone's horizontal offset from the thrust hips is turned and added to the leg hips. Its
      // height offset from the thrust hips is kept unturned and added to the leg hips' height.
      const double dx = T[3] - hThrust[3], dy = T[7] - hThrust[7];
      T[3] = ca * dx - sa * dy + hLeg[3];
      T[7] = ca * dy + sa * dx + hLeg[7];
      T[11] = T[11] - hThrust[11] + hLeg[11];
      // The leg matrix is blended entry by entry towards the turned thrust matrix by the bone's
      // weight.
      for (std::size_t k = 0; k < 12; ++k) B[k] = B[k] + (T[k] - B[k]) * t;
    }
    matrices[j] = multiplyAffine(B, bones[j].InverseBind);
  }
  // Projection uses the legs' facing, because the upper body's extra turn is already in the
  // matrices.
  projectVertices(pose);
  return {};
}

void animator::projectVertices(int facing) {
  // Skinning, the facing turn and the projection are all linear in the rest position, so
  // each bone's skinning matrix is folded with them once: the per-vertex work is then one
  // 3 by 4 product per influence for (screen x, screen y, depth) and one 3 by 3 product
  // for the turned normal, in single precision like the vertex records.
  const facingTurn turn(facing);
  const double cs = turn.cs, sn = turn.sn;
  const double s = view.scale, c = cameraPitch;
  // kd = 16 c / depthRange, which together with the offset below maps a depth d in world units to
  // (d - minDepth) / depthRange; for example, depth 16c ≈ 11.31 with minDepth -20 and range 40
  // gives 0.78. The view scale s applies to screen x and y only.
  const double kx = unitsPerFoot * s, ky = unitsPerFoot * c * s, kd = unitsPerFoot * c / view.depthRange;
  for (std::size_t b = 0; b < matrices.size(); ++b) {
    const affine& M = matrices[b];
    float* P = &boneProjection[b * 21];
    float* N = P + 12;
    for (std::size_t k = 0; k < 4; ++k) {
      const double x = M[k], y = M[4 + k], z = M[8 + k];
      // Column k of M is turned about the vertical, giving tx and ty as the turned x and y rows.
      const double tx = x * cs - y * sn, ty = y * cs + x * sn;
      double px = kx * tx, py = ky * (ty - z), pz = kd * (ty + z);
      // Only the translation column gets the origin and depth offsets; the three linear columns
      // carry none.
      if (k == 3) {
        px += view.originX;
        py += view.originY;
        pz -= view.minDepth / view.depthRange;
      }
      P[k] = static_cast<float>(px);
      P[4 + k] = static_cast<float>(py);
      P[8 + k] = static_cast<float>(pz);
      // The normal matrix is the turn applied to M's 3 by 3, and its result is renormalised per
      // vertex in finish.
      if (k < 3) {
        N[k] = static_cast<float>(tx);
        N[3 + k] = static_cast<float>(ty);
        N[6 + k] = static_cast<float>(z);
      }
    }
  }
  const float *rx = rest[0].data(), *ry = rest[1].data(), *rz = rest[2].data();
  const float *rnx = rest[3].data(), *rny = rest[4].data(), *rnz = rest[5].data();
  // Blocks of vertices go through three simple loops the compiler can vectorise: transform,
  // normalise, then write the records.
  constexpr std::uint32_t block = 64;
  // Fixed stack buffers mean posing allocates nothing.
  alignas(32) float px[block], py[block], pz[block], nx[block], ny[block], nz[block];
  auto finish = [&](std::uint32_t first, std::uint32_t n) {
    for (std::uint32_t j = 0; j < n; ++j) {
      const float len2 = nx[j] * nx[j] + ny[j] * ny[j] + nz[j] * nz[j];
      // Normals with a squared length of at most 1e-24 are left unscaled rather than divided by
      // nearly zero.
      const float inv = len2 > 1e-24f ? 1.0f / std::sqrt(len2) : 1.0f;
      nx[j] *= inv;
      ny[j] *= inv;
      nz[j] *= inv;
    }
    for (std::uint32_t j = 0; j < n; ++j) {
      engine::Vertex& v = vertices[first + j];
      v.dstX = px[j];
      v.dstY = py[j];
      // custom0..2 carry the unit normal and custom3 the 0..1 depth.
      v.custom0 = nx[j];
      v.custom1 = ny[j];
      v.custom2 = nz[j];
      v.custom3 = pz[j];
    }
  };
  for (const rigidRun& run : runs) {
    // A bone index below the bone count marks a rigid run, since the sentinel equals the count.
    if (run.bone < matrices.size()) {
      // One bone for the whole run.
      const float* P = &boneProjection[run.bone * 21];
      const float p0 = P[0], p1 = P[1], p2 = P[2], p3 = P[3], p4 = P[4], p5 = P[5], p6 = P[6], p7 = P[7];
      const float p8 = P[8], p9 = P[9], p10 = P[10], p11 = P[11];
      const float n0 = P[12], n1 = P[13], n2 = P[14], n3 = P[15], n4 = P[16], n5 = P[17], n6 = P[18], n7 = P[19],
                  n8 = P[20];
      // Runs are processed in blocks of at most 64, so a run of 150 vertices becomes blocks of 64,
      // 64 and 22.
      for (std::uint32_t first = run.first; first < run.end; first += block) {
        const std::uint32_t n = std::min(block, run.end - first);
        const float *x = rx + first, *y = ry + first, *z = rz + first;
        const float *a = rnx + first, *b = rny + first, *c = rnz + first;
        for (std::uint32_t j = 0; j < n; ++j) {
          px[j] = p0 * x[j] + p1 * y[j] + p2 * z[j] + p3;
          py[j] = p4 * x[j] + p5 * y[j] + p6 * z[j] + p7;
          pz[j] = p8 * x[j] + p9 * y[j] + p10 * z[j] + p11;
          nx[j] = n0 * a[j] + n1 * b[j] + n2 * c[j];
          ny[j] = n3 * a[j] + n4 * b[j] + n5 * c[j];
          nz[j] = n6 * a[j] + n7 * b[j] + n8 * c[j];
        }
        finish(first, n);
      }
      continue;
    }
    // A sentinel run is one vertex, summed over its influences. The view offsets sit inside each
    // bone's translation column, so they are weighted too and land in full only when the weights
    // sum to 1.
    const std::uint32_t i = run.first;
    px[0] = py[0] = pz[0] = nx[0] = ny[0] = nz[0] = 0;
    for (std::uint32_t k = skinStart[i]; k < skinStart[i + 1]; ++k) {
      const float* P = &boneProjection[skinBone[k] * 21];
      const float* N = P + 12;
      const float w = skinWeight[k];
      px[0] += w * (P[0] * rx[i] + P[1] * ry[i] + P[2] * rz[i] + P[3]);
      py[0] += w * (P[4] * rx[i] + P[5] * ry[i] + P[6] * rz[i] + P[7]);
      pz[0] += w * (P[8] * rx[i] + P[9] * ry[i] + P[10] * rz[i] + P[11]);
      nx[0] += w * (N[0] * rnx[i] + N[1] * rny[i] + N[2] * rnz[i]);
      ny[0] += w * (N[3] * rnx[i] + N[4] * rny[i] + N[5] * rnz[i]);
      nz[0] += w * (N[6] * rnx[i] + N[7] * rny[i] + N[8] * rnz[i]);
    }
    // finish normalises the summed normal and writes the single record.
    finish(i, 1);
  }
}

}  // namespace character3d

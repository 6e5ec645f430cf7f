// Images: ownership, views, pixel transfer and the draw calls that feed the device's batch.

#include "engine/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/gpu_internal.h"
#include "engine/limits.h"
#include "engine/shader.h"
#include "internal/base/log.h"

namespace engine {

using detail::Device;
using detail::DrawSpace;
using detail::DrawState;
using detail::ImageNode;
using detail::Storage;

namespace {

// Ids start at 1 because `id()` reports 0 for an Image with no node. `create` and `subImage` each
// take the next value, so a view never shares its id with the image it looks into.
std::uint64_t g_nextImageId = 1;

// The device and storage behind a node, or nulls when the node cannot take part in GPU work.
struct Live {
  Device* device = nullptr;
  Storage* storage = nullptr;
  // Only the device is tested: `liveOf` fills in the storage whenever it finds a device.
  explicit operator bool() const { return device != nullptr; }
};

// Gives an empty Live for a null node, a node without storage, or storage that `deviceFor` maps to
// no device. Otherwise both pointers borrow from the node's storage and never own it.
Live liveOf(const ImageNode* n) {
  if (!n || !n->storage) return {};
  Device* d = detail::deviceFor(n->storage.get());
  if (!d) return {};
  return {d, n->storage.get()};
}

// A target's rectangle in texture coordinates (the scissor of its draws).
Rect textureRect(const Storage& s, const Rect& r) { return Rect{s.x + r.x0, s.y + r.y0, s.x + r.x1, s.y + r.y1}; }

// Each caller passes its own static flag, so each call site prints its message once. The flag is
// set before logging.
void logOnce(bool& done, std::string_view what) {
  if (done) return;
  done = true;
  base::logf("engine: {}", what);
}

// Everything one draw needs about its target, after feedback with the sources is resolved.
struct TargetInfo {
  Device* device = nullptr;
  Storage* storage = nullptr;
  Rect scissor;  // texture coordinates
};

// One source as the draw will read it: its texture and the texel rectangle of the view.
struct SourceInfo {
  // A zero texture marks a slot with no usable source. `drawTrianglesImpl` skips the draw on it;
  // shader draws pass the zero slot and its zero region through to the program.
  GLuint texture = 0;
  Rect region;  // texture coordinates
  int width = 0;
  int height = 0;
};

// Prepares a draw into `target` reading `sources`: a managed target that shares its atlas
// page with a source moves to a texture of its own, and a source that still shares the
// target's texture (a view of the same image) is read from a copy.
bool prepareDraw(const Image& target, std::span<const Image* const> sources, TargetInfo& out,
                 std::array<SourceInfo, 4>& srcOut) {
  // Fails for a dead target, a target whose view rectangle is empty, or storage with no texture;
  // callers then record nothing.
  Live t = liveOf(detail::ImageAccess::node(target));
  if (!t) return false;
  // This scissor only checks for emptiness. The real one is computed again after isolation, since
  // moving out of a page can change the storage's x and y.
  const Rect scissor = textureRect(*t.storage, detail::ImageAccess::node(target)->rect);
  if (scissor.empty() || !t.storage->texture) return false;
  // Every path that goes on to touch the device passes this thread check first.
  t.device->checkThread();
  // Only a page target is moved: a source sharing a page texture may be a different image, and one
  // isolation separates the target from all of them.
  if (t.storage->inPage()) {
    for (const Image* src : sources) {
      Live s = liveOf(src ? detail::ImageAccess::node(*src) : nullptr);
      // The check compares texture pointers, so any two storages on the same page texture count as
      // sharing.
      if (s && s.storage->texture == t.storage->texture) {
        t.device->isolate(*t.storage);
        break;
      }
    }
  }
  // The version rises even for draws with no sources, such as `fill` and coverage draws, so
  // anything keyed on the version sees the write.
  ++t.storage->version;  // the draw writes into it
  out.device = t.device;
  out.storage = t.storage;
  out.scissor = textureRect(*t.storage, detail::ImageAccess::node(target)->rect);
  // `srcOut` has four slots, so `sources` must hold at most four. The callers pass none, one, or
  // the four shader images. Slots past `sources.size()` are left as the caller made them.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    srcOut[i] = SourceInfo{};
    const Image* src = sources[i];
    Live s = liveOf(src ? detail::ImageAccess::node(*src) : nullptr);
    // A null, dead or textureless source leaves its slot zeroed but does not fail the draw.
    if (!s || !s.storage->texture) continue;
    Rect region = textureRect(*s.storage, detail::ImageAccess::node(*src)->rect);
    if (region.empty()) continue;
    GLuint tex = s.storage->texture->id;
    // After isolation, a source still on the target's texture is a view of the same storage. It
    // reads from a snapshot so the draw never samples pixels it is writing. The region is rebased
    // to the copy's corner: region (64,32)-(96,48) becomes (0,0)-(32,16).
    if (s.storage->texture == t.storage->texture) {
      detail::Texture* copy = t.device->snapshot(*s.storage->texture, region);
      tex = copy->id;
      region = Rect{0, 0, region.width(), region.height()};
    }
    srcOut[i] = SourceInfo{tex, region, region.width(), region.height()};
  }
  return true;
}

// An empty index list passes (0 is divisible by 3); callers then return on empty. With 4 vertices,
// index 3 is accepted and index 4 fails the whole list.
template <class Index>
bool validIndices(std::span<const Vertex> vertices, std::span<const Index> indices) {
  if (indices.size() % 3 != 0) return false;
  for (Index i : indices) {
    if (static_cast<std::size_t>(i) >= vertices.size()) return false;
  }
  return true;
}

// Destination coordinates are in the image's own coordinate space, which its views share. Source
// coordinates are relative to the source view's top-left corner.
template <class Index>
void drawTrianglesImpl(Image& target, std::span<const Vertex> vertices, std::span<const Index> indices,
                       const Image& source, const DrawTrianglesOptions& options) {
  // One flag per template instantiation, so the 16-bit and 32-bit index paths each warn once.
  static bool warned = false;
  if (!validIndices(vertices, indices)) {
    logOnce(warned, "drawTriangles: an index count not divisible by 3 or an index past the vertices; draw skipped");
    return;
  }
  if (indices.empty()) return;
  const Image* sources[1] = {&source};
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  // A source that is dead, empty or null yields texture 0, and the draw is dropped silently.
  if (!prepareDraw(target, sources, t, src) || !src[0].texture) return;
  DrawState st;
  st.target = t.storage->texture;
  st.scissor = t.scissor;
  st.program = t.device->imageProgram(options.filter, options.address);
  st.textures[0] = src[0].texture;
  st.blend = options.blend;
  // `reserve` hands back room in the shared batch for exactly this many vertices and indices,
  // which the loops below fill completely.
  DrawSpace space = t.device->reserve(st, vertices.size(), indices.size());
  const float ox = static_cast<float>(t.storage->x), oy = static_cast<float>(t.storage->y);
  // Source positions move by the source region's corner. A view at (10,10) of storage placed at
  // (100,0) has region (110,10)-(120,20), so `srcX` 0 becomes 110.
  const float sx = static_cast<float>(src[0].region.x0), sy = static_cast<float>(src[0].region.y0);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    Vertex v = vertices[i];
    v.dstX += ox;
    v.dstY += oy;
    v.srcX += sx;
    v.srcY += sy;
    // Every vertex carries the source region's four edges in `custom0`–`custom3`, alongside the
    // filter and address program chosen above.
    v.custom0 = static_cast<float>(src[0].region.x0);
    v.custom1 = static_cast<float>(src[0].region.y0);
    v.custom2 = static_cast<float>(src[0].region.x1);
    v.custom3 = static_cast<float>(src[0].region.y1);
    space.vertices[i] = v;
  }
  // Indices are rebased by `space.base` so they address this draw's vertices within the batch
  // rather than the caller's array.
  for (std::size_t i = 0; i < indices.size(); ++i)
    space.indices[i] = space.base + static_cast<std::uint32_t>(indices[i]);
}

// The state and uniform block of a draw through a custom shader into a prepared target.
void shaderDrawState(const TargetInfo& t, const std::array<SourceInfo, 4>& src, const Image& target,
                     const detail::Program& p, const Uniforms& uniforms, Blend blend, DrawState& st,
                     std::vector<float>& block) {
  st.target = t.storage->texture;
  st.scissor = t.scissor;
  st.program = &p;
  st.blend = blend;
  // The uniform block: user uniforms in the program's order, then the engine's.
  block.assign(p.blockFloats(), 0.0f);
  for (const detail::UniformSlot& u : p.uniforms) {
    std::span<const float> given = uniforms.get(u.name);
    // A uniform takes at most components × arraySize floats. A vec2[3] has room for 6; extra given
    // floats are dropped, and missing ones stay zero.
    const std::size_t room = static_cast<std::size_t>(u.components) * static_cast<std::size_t>(u.arraySize);
    for (std::size_t i = 0; i < given.size() && i < room; ++i) block[u.offset + i] = given[i];
  }
  // The engine's part follows the user floats: four sources × (x0, y0, width, height) fill 16
  // floats. Then come the target storage's place (16–17) and the target's view rectangle (18–21),
  // so `blockFloats()` must be at least `userFloats` + 22.
  float* e = block.data() + p.userFloats;
  for (int i = 0; i < 4; ++i) {
    // All four texture slots are set, including empty ones, which get texture 0 and a zero
    // rectangle.
    st.textures[static_cast<std::size_t>(i)] = src[static_cast<std::size_t>(i)].texture;
    const Rect& r = src[static_cast<std::size_t>(i)].region;
    e[i * 4 + 0] = static_cast<float>(r.x0);
    e[i * 4 + 1] = static_cast<float>(r.y0);
    e[i * 4 + 2] = static_cast<float>(r.width());
    e[i * 4 + 3] = static_cast<float>(r.height());
  }
  e[16] = static_cast<float>(t.storage->x);
  e[17] = static_cast<float>(t.storage->y);
  // Unlike the source rectangles, this one is in image coordinates, not texture coordinates.
  const Rect& dst = detail::ImageAccess::node(target)->rect;
  e[18] = static_cast<float>(dst.x0);
  e[19] = static_cast<float>(dst.y0);
  e[20] = static_cast<float>(dst.width());
  e[21] = static_cast<float>(dst.height());
}

// Reserves a draw and writes its vertices, moved to the target's place in its texture, and
// its indices; returns the first index's place in the batch.
template <class Index>
std::uint32_t recordShaderDraw(const TargetInfo& t, const DrawState& st, std::span<const Vertex> vertices,
                               std::span<const Index> indices, std::span<const float> block) {
  // The uniform block goes into the reservation together with the draw state.
  DrawSpace space = t.device->reserve(st, vertices.size(), indices.size(), block);
  // Vertices are stored with the target's texture offset already added.
  // `drawTrianglesShaderPasses` relies on this when it checks the target's x and y before reusing
  // a copy.
  if (t.storage->x == 0 && t.storage->y == 0) {
    // A target at its texture's corner (an image of its own) takes the vertices as they are:
    // one block copy, which moves a long list faster than the loop below.
    std::memcpy(static_cast<void*>(space.vertices), vertices.data(), vertices.size_bytes());
  } else {
    const float ox = static_cast<float>(t.storage->x), oy = static_cast<float>(t.storage->y);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      Vertex v = vertices[i];
      v.dstX += ox;
      v.dstY += oy;
      space.vertices[i] = v;
    }
  }
  // Indices become batch-relative here as well. The returned first index lets later passes point
  // back at this copy.
  for (std::size_t i = 0; i < indices.size(); ++i)
    space.indices[i] = space.base + static_cast<std::uint32_t>(indices[i]);
  return space.firstIndex;
}

template <class Index>
void drawShaderImpl(Image& target, std::span<const Vertex> vertices, std::span<const Index> indices,
                    const Shader& shader, const std::array<const Image*, 4>& images, const Uniforms& uniforms,
                    Blend blend) {
  // Validation runs before any shader or target checks, so malformed index lists are reported even
  // for invalid shaders.
  static bool warned = false;
  if (!validIndices(vertices, indices)) {
    logOnce(warned,
            "drawTrianglesShader: an index count not divisible by 3 or an index past the vertices; draw skipped");
    return;
  }
  if (indices.empty() || !shader.valid()) return;
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  if (!prepareDraw(target, images, t, src)) return;
  // A valid shader is taken to have a program node.
  const detail::Program& p = *detail::ShaderAccess::node(shader)->program;
  DrawState st;
  // One vector per thread, kept between draws so its capacity is reused.
  thread_local std::vector<float> block;
  shaderDrawState(t, src, target, p, uniforms, blend, st, block);
  // The first index is not needed here: a single draw never repeats.
  recordShaderDraw(t, st, vertices, indices, block);
}

// The four corners of a w x h quad transformed by geo, in the order (0,0), (w,0), (0,h), (w,h).
void quadVertices(Vertex (&v)[4], const Affine& geo, float w, float h, const ColorScale& cs) {
  // `i & 1` picks x and `i >> 1` picks y, giving corners 0 (0,0), 1 (w,0), 2 (0,h) and 3 (w,h).
  // Source coordinates stay untransformed.
  const float xs[2] = {0, w}, ys[2] = {0, h};
  for (int i = 0; i < 4; ++i) {
    const Point p = geo.apply(xs[i & 1], ys[i >> 1]);
    // Resetting the vertex zeroes the custom fields that callers do not set.
    v[i] = Vertex{};
    v[i].dstX = static_cast<float>(p.x);
    v[i].dstY = static_cast<float>(p.y);
    v[i].srcX = xs[i & 1];
    v[i].srcY = ys[i >> 1];
    v[i].r = cs.r;
    v[i].g = cs.g;
    v[i].b = cs.b;
    v[i].a = cs.a;
  }
}

// Two triangles, (0,1,2) and (1,3,2), sharing the diagonal from (w,0) to (0,h) in the corner order
// of `quadVertices`.
constexpr std::uint16_t quadIndices[6] = {0, 1, 2, 1, 3, 2};

// The area must lie inside the node's rectangle and not be inverted. The byte count must match
// exactly: a 10×4 area at 4 bytes per pixel needs 160.
base::Status checkArea(const ImageNode* n, const Rect& area, std::size_t bytes, std::size_t bytesPerPixel,
                       std::string_view what) {
  if (!n->rect.contains(area) || area.x1 < area.x0 || area.y1 < area.y0) {
    return base::failf("engine: {}: area ({},{})-({},{}) is not inside the image ({},{})-({},{})", what, area.x0,
                       area.y0, area.x1, area.y1, n->rect.x0, n->rect.y0, n->rect.x1, n->rect.y1);
  }
  const std::size_t want =
      static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * bytesPerPixel;
  if (bytes != want) return base::failf("engine: {}: got {} bytes for {} wanted", what, bytes, want);
  return base::ok();
}

}  // namespace

// ---- Ownership ----------------------------------------------------------------------------

Image::Image() = default;
// Views and owning images are counted apart. `dispose` decrements the matching counter.
Image::Image(std::unique_ptr<detail::ImageNode> node) : node_(std::move(node)) {
  if (node_) ++(node_->view ? detail::counters().views : detail::counters().images);
}
Image::~Image() { dispose(); }
// Counters are untouched by moves: the count travels with the node.
Image::Image(Image&& o) noexcept : node_(std::move(o.node_)) {}
// Disposing first releases whatever this Image held before taking the other's node. The self-check
// keeps a self-move from disposing the node it is about to keep.
Image& Image::operator=(Image&& o) noexcept {
  if (this != &o) {
    dispose();
    node_ = std::move(o.node_);
  }
  return *this;
}

// Fails when no device exists and forwards any allocation error. The image's rectangle starts at
// the origin, so its coordinates run from 0 to width and height.
base::Result<Image> Image::create(int width, int height, ImageKind kind) {
  Device* d = detail::device();
  if (!d) return base::failf("engine: no window is open to make images in");
  auto storage = d->allocate(width, height, kind);
  if (!storage) return std::unexpected(storage.error());
  auto n = std::make_unique<ImageNode>();
  n->storage = std::move(*storage);
  n->rect = Rect{0, 0, width, height};
  n->id = g_nextImageId++;
  return Image(std::move(n));
}

// Reports 0 when no device is open.
int maxImageSide() {
  const Device* d = detail::device();
  return d ? d->maxTextureSize() : 0;
}

// If the write fails, the image is returned as an error, and the Image going out of scope is
// disposed.
base::Result<Image> Image::fromPixels(int width, int height, std::span<const std::uint8_t> premultiplied,
                                      ImageKind kind) {
  auto img = create(width, height, kind);
  if (!img) return img;
  if (auto st = img->writePixels(premultiplied); !st) return std::unexpected(st.error());
  return img;
}

// A view only drops its counter. Only the owning image releases the storage, through its device,
// or by marking it released when no device is found for it.
void Image::dispose() {
  if (!node_) return;
  if (node_->view) {
    --detail::counters().views;
  } else {
    --detail::counters().images;
    if (node_->storage) {
      if (Device* d = detail::deviceFor(node_->storage.get())) {
        d->release(*node_->storage);
      } else {
        node_->storage->released = true;
      }
    }
  }
  node_.reset();
}

// Views share the storage and so share its `live()` answer. Each accessor below gives zero or
// empty values when this is false.
bool Image::valid() const { return node_ && node_->storage && node_->storage->live(); }
int Image::width() const { return valid() ? node_->rect.width() : 0; }
int Image::height() const { return valid() ? node_->rect.height() : 0; }
Rect Image::bounds() const { return valid() ? node_->rect : Rect{}; }
bool Image::isView() const { return node_ && node_->view; }
ImageKind Image::kind() const { return node_ && node_->storage ? node_->storage->kind : ImageKind::Managed; }
std::uint64_t Image::id() const { return node_ ? node_->id : 0; }

// The view's rectangle is the parent's rectangle clipped by `area`, in the parent's coordinate
// space, so a view of a view stays inside both. No liveness check is made here.
Image Image::subImage(const Rect& area) const {
  if (!node_) return Image();
  auto n = std::make_unique<ImageNode>();
  n->storage = node_->storage;
  n->rect = node_->rect.intersect(area);
  n->view = true;
  n->id = g_nextImageId++;
  return Image(std::move(n));
}

// ---- Pixels -------------------------------------------------------------------------------

base::Status Image::writePixels(std::span<const std::uint8_t> premultiplied) {
  // Writes the whole view. An invalid image gives an empty Rect and then fails in the calls below.
  return writePixels(bounds(), premultiplied);
}

// The area is in image coordinates; the upload receives it moved into texture coordinates.
base::Status Image::writePixels(const Rect& area, std::span<const std::uint8_t> premultiplied) {
  Live l = liveOf(node_.get());
  if (!l) return base::failf("engine: writePixels on an empty image");
  if (auto st = checkArea(node_.get(), area, premultiplied.size(), 4, "writePixels"); !st) return st;
  l.device->upload(*l.storage, textureRect(*l.storage, area), premultiplied);
  return base::ok();
}

// The staged buffer is filled in place with premultiplied bytes, rounded to nearest: colour 200 at
// alpha 128 gives (25600 + 127) / 255 = 100.
base::Status Image::writeStraightPixels(const Rect& area, std::span<const std::uint8_t> straight) {
  Live l = liveOf(node_.get());
  if (!l) return base::failf("engine: writeStraightPixels on an empty image");
  if (auto st = checkArea(node_.get(), area, straight.size(), 4, "writeStraightPixels"); !st) return st;
  std::span<std::uint8_t> pm = l.device->stageUpload(*l.storage, textureRect(*l.storage, area));
  for (std::size_t i = 0; i < pm.size(); i += 4) {
    const unsigned a = straight[i + 3];
    for (std::size_t c = 0; c < 3; ++c) pm[i + c] = static_cast<std::uint8_t>((straight[i + c] * a + 127) / 255);
    pm[i + 3] = static_cast<std::uint8_t>(a);
  }
  return base::ok();
}

// Each alpha byte goes to all four channels, giving premultiplied white at that coverage.
base::Status Image::writeAlphaMask(const Rect& area, std::span<const std::uint8_t> alpha) {
  Live l = liveOf(node_.get());
  if (!l) return base::failf("engine: writeAlphaMask on an empty image");
  if (auto st = checkArea(node_.get(), area, alpha.size(), 1, "writeAlphaMask"); !st) return st;
  std::span<std::uint8_t> pm = l.device->stageUpload(*l.storage, textureRect(*l.storage, area));
  for (std::size_t i = 0; i * 4 < pm.size(); ++i) {
    pm[i * 4] = pm[i * 4 + 1] = pm[i * 4 + 2] = pm[i * 4 + 3] = alpha[i];
  }
  return base::ok();
}

base::Result<std::vector<std::uint8_t>> Image::readPixels() const { return readPixels(bounds()); }

// Uses the same area rules as `checkArea`, but there is no byte count to check.
base::Result<std::vector<std::uint8_t>> Image::readPixels(const Rect& area) const {
  Live l = liveOf(node_.get());
  if (!l) return base::failf("engine: readPixels on an empty image");
  if (!node_->rect.contains(area) || area.x1 < area.x0 || area.y1 < area.y0) {
    return base::failf("engine: readPixels: area ({},{})-({},{}) is not inside the image", area.x0, area.y0, area.x1,
                       area.y1);
  }
  // An empty area, or storage without a texture, returns zero bytes of the right size instead of
  // reading the GPU.
  if (area.empty() || !l.storage->texture) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(area.width()) * area.height() * 4);
  }
  return l.device->download(*l.storage, textureRect(*l.storage, area));
}

// ---- Drawing ------------------------------------------------------------------------------

void Image::clear() { fill(Color{}); }

// `clear` covers the target's scissor rectangle with no blending and no sources. Drawing `fill`
// through `prepareDraw` still isolates the target and bumps its version.
void Image::fill(Color color) {
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  if (!prepareDraw(*this, {}, t, src)) return;
  t.device->clear(*t.storage->texture, t.scissor, color);
}

// The negated tests also reject NaN sizes.
void Image::fillRect(float x, float y, float width, float height, Color color) {
  if (!(width > 0) || !(height > 0)) return;
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  if (!prepareDraw(*this, {}, t, src)) return;
  DrawState st;
  st.target = t.storage->texture;
  st.scissor = t.scissor;
  st.blend = Blend::SourceOver;  // a solid draw: no program, no texture
  DrawSpace space = t.device->reserve(st, 4, 6);
  Vertex v[4];
  // The storage offset goes into the transform's translation, so the quad lands at (x, y) in the
  // image's coordinates.
  quadVertices(v, Affine{1, 0, 0, 1, x + static_cast<double>(t.storage->x), y + static_cast<double>(t.storage->y)},
               width, height, ColorScale::of(color));
  for (int i = 0; i < 4; ++i) {
    // `custom0` at -1 marks the vertex of a draw with no source region.
    v[i].custom0 = -1;
    space.vertices[i] = v[i];
  }
  for (int i = 0; i < 6; ++i) space.indices[i] = space.base + quadIndices[i];
}

namespace {

// Records the draw of a mask staged in `slot` over the target's pixels from (left, top)
// (texture coordinates), of its whole rectangle or of the covering quadrilateral.
void recordCoverageDraw(const TargetInfo& t, const detail::MaskSlot& slot, double left, double top, Color color,
                        const std::array<Point, 4>* cover) {
  // `left` and `top` are already in texture coordinates; the mask fills a quad of its own size
  // from that point.
  DrawState st;
  st.target = t.storage->texture;
  st.scissor = t.scissor;
  // Reads outside the mask's rectangle are no coverage: a covering quadrilateral may reach
  // past it.
  st.program = t.device->imageProgram(Filter::Nearest, Address::ClampToZero);
  st.textures[0] = slot.texture;
  DrawSpace space = t.device->reserve(st, 4, 6);
  Vertex v[4];
  quadVertices(v, Affine{1, 0, 0, 1, left, top}, static_cast<float>(slot.region.width()),
               static_cast<float>(slot.region.height()), ColorScale::of(color));
  // Cover points are in image coordinates and must follow the corner order of `quadVertices`. With
  // storage at (256,0) and x = 10, `left` is 266; cover point (12,5) becomes destination (268,5)
  // and mask position (2,5).
  if (cover) {
    for (int i = 0; i < 4; ++i) {
      const Point& c = (*cover)[static_cast<std::size_t>(i)];
      v[i].dstX = static_cast<float>(c.x + t.storage->x);
      v[i].dstY = static_cast<float>(c.y + t.storage->y);
      v[i].srcX = static_cast<float>(c.x + t.storage->x - left);
      v[i].srcY = static_cast<float>(c.y + t.storage->y - top);
    }
  }
  // Mask positions move into the slot's place on the mask page, and the slot's edges go to
  // `custom0`–`custom3` for the clamp-to-zero program.
  for (int i = 0; i < 4; ++i) {
    v[i].srcX += static_cast<float>(slot.region.x0);
    v[i].srcY += static_cast<float>(slot.region.y0);
    v[i].custom0 = static_cast<float>(slot.region.x0);
    v[i].custom1 = static_cast<float>(slot.region.y0);
    v[i].custom2 = static_cast<float>(slot.region.x1);
    v[i].custom3 = static_cast<float>(slot.region.y1);
    space.vertices[i] = v[i];
  }
  for (int i = 0; i < 6; ++i) space.indices[i] = space.base + quadIndices[i];
}

}  // namespace

// `alpha` is row-major with `stride` bytes per row. Zero sizes or a colour equal to `Color{}`
// record nothing.
void detail::drawCoverage(Image& target, int x, int y, int width, int height, const std::uint8_t* alpha,
                          std::size_t stride, Color color, const std::array<Point, 4>* cover) {
  if (width <= 0 || height <= 0 || color == Color{}) return;
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  if (!prepareDraw(target, {}, t, src)) return;
  constexpr int side = Device::maskPageSide;
  // The cover quad spans the whole mask, so it cannot be split across tiles; tiled masks draw
  // their full rectangles instead.
  if (width > side || height > side) cover = nullptr;
  // A mask larger than a page goes in page-sized tiles.
  for (int ty = 0; ty < height; ty += side) {
    for (int tx = 0; tx < width; tx += side) {
      const int w = std::min(side, width - tx), h = std::min(side, height - ty);
      detail::MaskSlot slot = t.device->stageMask(w, h);
      // If a slot cannot be had, the remaining tiles are skipped; tiles already recorded stay in
      // the batch.
      if (!slot.bytes) return;
      for (int row = 0; row < h; ++row) {
        // Rows are copied one at a time because the caller's stride and the slot's stride differ.
        std::memcpy(slot.bytes + static_cast<std::size_t>(row) * slot.stride,
                    alpha + static_cast<std::size_t>(ty + row) * stride + static_cast<std::size_t>(tx),
                    static_cast<std::size_t>(w));
      }
      recordCoverageDraw(t, slot, static_cast<double>(x + tx + t.storage->x),
                         static_cast<double>(y + ty + t.storage->y), color, cover);
    }
  }
}

// Records the draw before any coverage is written, and returns the slot so the caller can fill its
// bytes. Masks larger than a page, and the failure cases, return an empty slot.
detail::MaskSlot detail::stageCoverage(Image& target, int x, int y, int width, int height, Color color,
                                       const std::array<Point, 4>* cover) {
  constexpr int side = Device::maskPageSide;
  if (width <= 0 || height <= 0 || width > side || height > side || color == Color{}) return {};
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  if (!prepareDraw(target, {}, t, src)) return {};
  detail::MaskSlot slot = t.device->stageMask(width, height);
  if (!slot.bytes) return {};
  recordCoverageDraw(t, slot, static_cast<double>(x + t.storage->x), static_cast<double>(y + t.storage->y), color,
                     cover);
  return slot;
}

namespace {

// True when the transform makes a source pixel smaller than a target pixel along an axis.
bool shrinks(const Affine& geo) { return geo.a * geo.a + geo.c * geo.c < 1 || geo.b * geo.b + geo.d * geo.d < 1; }

// Draws the source through a mipmapped copy of it; false when no copy can be had.
bool drawMipmapped(Image& target, const Image& source, const Vertex (&quad)[4], Blend blend) {
  const ImageNode* sn = detail::ImageAccess::node(source);
  Live s = liveOf(sn);
  if (!s || !s.storage->texture) return false;
  TargetInfo t;
  std::array<SourceInfo, 4> src;
  if (!prepareDraw(target, {}, t, src)) return false;
  // The copy covers the source view's texel rectangle. The quad's source coordinates are used
  // against it unchanged, with no region offset.
  detail::Texture* copy = t.device->mipmaps(*s.storage, textureRect(*s.storage, sn->rect));
  if (!copy) return false;
  DrawState st;
  st.target = t.storage->texture;
  st.scissor = t.scissor;
  st.program = t.device->mipmapProgram();
  st.textures[0] = copy->id;
  st.blend = blend;
  DrawSpace space = t.device->reserve(st, 4, 6);
  for (int i = 0; i < 4; ++i) {
    Vertex v = quad[i];
    v.dstX += static_cast<float>(t.storage->x);
    v.dstY += static_cast<float>(t.storage->y);
    space.vertices[i] = v;
  }
  for (int i = 0; i < 6; ++i) space.indices[i] = space.base + quadIndices[i];
  return true;
}

}  // namespace

// An invalid source reports width 0 and draws nothing.
void Image::drawImage(const Image& source, const DrawImageOptions& options) {
  const int w = source.width(), h = source.height();
  if (w <= 0 || h <= 0) return;
  Vertex v[4];
  quadVertices(v, options.geo, static_cast<float>(w), static_cast<float>(h), options.colorScale);
  // Mipmaps are tried only when asked for, with linear filtering and a shrinking transform. If no
  // mipmapped copy can be had, the plain draw below runs instead.
  if (options.mipmaps && options.filter == Filter::Linear && shrinks(options.geo) &&
      drawMipmapped(*this, source, v, options.blend)) {
    return;
  }
  // The quad always uses `Address::Clamp`, whatever the caller's triangle options would allow.
  drawTrianglesImpl<std::uint16_t>(*this, v, quadIndices, source,
                                   DrawTrianglesOptions{options.filter, Address::Clamp, options.blend});
}

void Image::drawTriangles(std::span<const Vertex> vertices, std::span<const std::uint16_t> indices, const Image& source,
                          const DrawTrianglesOptions& options) {
  drawTrianglesImpl(*this, vertices, indices, source, options);
}

void Image::drawTriangles(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices, const Image& source,
                          const DrawTrianglesOptions& options) {
  drawTrianglesImpl(*this, vertices, indices, source, options);
}

void Image::drawTrianglesShader(std::span<const Vertex> vertices, std::span<const std::uint16_t> indices,
                                const Shader& shader, const DrawTrianglesShaderOptions& options) {
  drawShaderImpl(*this, vertices, indices, shader, options.images, options.uniforms, options.blend);
}

void Image::drawTrianglesShader(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices,
                                const Shader& shader, const DrawTrianglesShaderOptions& options) {
  drawShaderImpl(*this, vertices, indices, shader, options.images, options.uniforms, options.blend);
}

// Every pass draws the same vertices and indices into its own target, with its own images,
// uniforms and blend.
void drawTrianglesShaderPasses(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices,
                               const Shader& shader, std::span<const ShaderPass> passes) {
  static bool warned = false;
  if (!validIndices(vertices, indices)) {
    logOnce(warned,
            "drawTrianglesShaderPasses: an index count not divisible by 3 or an index past the vertices; draws "
            "skipped");
    return;
  }
  if (indices.empty() || !shader.valid()) return;
  const detail::Program& p = *detail::ShaderAccess::node(shader)->program;
  thread_local std::vector<float> block;
  // The copy the passes share: where its indices start in the batch, and what must not have
  // changed for a pass to draw from it (the device, its batch, the target's place).
  struct recorded {
    Device* device = nullptr;
    std::uint64_t flushes = 0;
    int x = 0, y = 0;
    std::uint32_t firstIndex = 0;
  };
  std::optional<recorded> shared;
  for (const ShaderPass& pass : passes) {
    // Passes missing a target or options are skipped without a log.
    if (pass.target == nullptr || pass.options == nullptr) continue;
    const DrawTrianglesShaderOptions& o = *pass.options;
    TargetInfo t;
    std::array<SourceInfo, 4> src;
    if (!prepareDraw(*pass.target, o.images, t, src)) continue;  // may send the batch
    DrawState st;
    shaderDrawState(t, src, *pass.target, p, o.uniforms, o.blend, st, block);
    // The copy is reused only if its batch has not been sent (same flush count) on the same
    // device, and the target sits at the same texture place baked into the stored vertices.
    if (shared && shared->device == t.device && shared->flushes == detail::counters().flushes &&
        shared->x == t.storage->x && shared->y == t.storage->y) {
      // Reuse records only the new state and uniforms, pointing at the stored indices.
      t.device->repeat(st, shared->firstIndex, indices.size(), block);
      continue;
    }
    const std::uint32_t first = recordShaderDraw(t, st, vertices, indices, block);
    // Recording may have sent the batch before reserving room; the copy is the new batch's.
    shared = recorded{t.device, detail::counters().flushes, t.storage->x, t.storage->y, first};
  }
}

// A width × height quad placed by `options.geo`, drawn through the shader with 16-bit quad
// indices.
void Image::drawRectShader(int width, int height, const Shader& shader, const DrawRectShaderOptions& options) {
  if (width <= 0 || height <= 0) return;
  Vertex v[4];
  quadVertices(v, options.geo, static_cast<float>(width), static_cast<float>(height), options.colorScale);
  drawShaderImpl<std::uint16_t>(*this, v, quadIndices, shader, options.images, options.uniforms, options.blend);
}

}  // namespace engine

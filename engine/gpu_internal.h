#pragma once
// Internal: the GPU device behind images and shaders. Included only by the engine's own
// .cpp files; this is the one place OpenGL types appear.
//
// Index of this header: counters; textures and storage (where an image's pixels live);
// image and shader nodes; programs; the draw batch; the device.
//
// Coordinates. Textures are addressed in texels with row 0 the image's top row; uploads
// start at row 0 and framebuffers render with the same orientation, so nothing is flipped
// until the logical screen is shown in the window. A root image's storage sits at (x, y) of
// its texture; target coordinates plus that offset are texture coordinates.

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/atlas_internal.h"
#include "engine/image.h"
#include "engine/shader.h"
#include "engine/types.h"
#include "internal/base/error.h"

namespace engine::detail {

// ---- Counters ---------------------------------------------------------------------------

struct Counters {
  int images = 0;
  int views = 0;
  int shaders = 0;
  int glObjects = 0;
  std::int64_t textureBytes = 0;
  std::uint64_t drawCalls = 0;
  std::uint64_t flushes = 0;
  std::uint64_t targetSwitches = 0;
};
Counters& counters();

// ---- Textures and storage ---------------------------------------------------------------

// One OpenGL texture: an atlas page shared by managed images, a standalone image's own
// texture, or a temporary copy.
struct Texture {
  GLuint id = 0;
  GLuint fbo = 0;  // made on first use as a target or read source
  int width = 0;
  int height = 0;
  int bytesPerTexel = 4;           // 4: RGBA; 1: a coverage page, read as (a, a, a, a)
  bool mipmapped = false;          // has smaller levels below the first (a third more)
  std::unique_ptr<Packer> packer;  // atlas pages only
  int residents = 0;               // storages living in this page
  std::int64_t bytes() const {
    const std::int64_t base = std::int64_t{width} * height * bytesPerTexel;
    return mipmapped ? base + base / 3 : base;
  }
};

// Where one root image's pixels live.
struct Storage {
  Texture* texture = nullptr;    // null for a 0-sized image
  Packer::Node* slot = nullptr;  // its rectangle when it lives in an atlas page
  int x = 0;                     // top-left in the texture
  int y = 0;
  int width = 0;
  int height = 0;
  ImageKind kind = ImageKind::Managed;
  std::uint64_t generation = 0;  // the device it belongs to
  std::uint64_t serial = 0;      // names this storage for the device's whole life
  std::uint64_t version = 0;     // advanced by every recorded write to its pixels
  bool released = false;
  bool live() const;
  bool inPage() const { return slot != nullptr; }
};

// What an Image object refers to.
struct ImageNode {
  std::shared_ptr<Storage> storage;
  Rect rect;  // in root coordinates
  bool view = false;
  std::uint64_t id = 0;
};

// The engine's way into an Image: its node, and a new Image around a node.
struct ImageAccess {
  static ImageNode* node(const Image& image) { return image.node_.get(); }
  static Image make(std::unique_ptr<ImageNode> node) { return Image(std::move(node)); }
};

// ---- Programs ---------------------------------------------------------------------------

struct UniformSlot {
  std::string name;
  GLint location = -1;
  int components = 1;  // 1 to 4
  int arraySize = 1;
  std::uint32_t offset = 0;  // in the program's float block
};

struct Program {
  GLuint id = 0;
  bool builtin = false;  // one of the built-in image programs
  GLint viewSize = -1;
  // Custom programs.
  std::vector<UniformSlot> uniforms;
  std::uint32_t userFloats = 0;  // the user uniforms' floats; the engine's follow
  GLint srcRegion = -1;
  GLint dstOffset = -1;
  GLint dstRegion = -1;
  // The floats of one draw's uniform block: user uniforms, 16 of source regions, 2 of the
  // destination offset and 4 of the destination rectangle.
  std::uint32_t blockFloats() const { return userFloats + 22; }
};

struct ShaderNode {
  std::unique_ptr<Program> program;
  std::uint64_t generation = 0;
  bool live() const;
};

// The engine's way into a Shader.
struct ShaderAccess {
  static ShaderNode* node(const Shader& shader) { return shader.node_.get(); }
};

// ---- The draw batch ---------------------------------------------------------------------

// Everything that must be equal for two draws to share one GPU draw call. A solid draw
// (no texture) leaves `program` null and `textures` 0: it joins any built-in image draw.
struct DrawState {
  Texture* target = nullptr;
  Rect scissor;  // texture coordinates of the target
  const Program* program = nullptr;
  std::array<GLuint, 4> textures{};  // 0: none
  Blend blend = Blend::SourceOver;
};

struct MaskPage;

// One recorded step of the batch. Steps run in issue order when the batch is sent.
struct Command {
  enum class Kind : std::uint8_t {
    Draw,      // indexed triangles with `state`
    Clear,     // every pixel of the target's scissor becomes `color`
    Upload,    // RGBA bytes from the upload pool into the target's scissor rectangle
    MaskPage,  // the coverage written into `maskPage` during this batch goes to its texture
    Mipmaps,   // `source`'s scissor rectangle is copied into the target, whose levels are remade
  };
  Kind kind = Kind::Draw;
  DrawState state;
  std::uint32_t firstIndex = 0;
  std::uint32_t indexCount = 0;
  std::uint32_t uniformOffset = 0;  // into the batch's uniform pool (custom programs)
  std::size_t uploadOffset = 0;     // into the batch's upload pool
  MaskPage* maskPage = nullptr;
  Texture* source = nullptr;
  std::array<float, 4> color{};
};

// One page of the coverage-mask atlas. Vector shapes put their masks here for the batch
// being recorded: the masks are written into `staging` as they come, and one recorded
// step, placed before the first draw that reads the page, sends everything written in
// this batch to the texture when the batch runs. A sent batch frees the whole page.
struct MaskPage {
  Texture* texture = nullptr;
  std::vector<std::uint8_t> staging;  // rows of texture->width bytes
  int shelfY = 0;                     // shelf packing: the open shelf's top and height,
  int shelfHeight = 0;                // and the next free column in it
  int cursorX = 0;
  Rect dirty;             // written in this batch, page coordinates
  bool recorded = false;  // the page's upload step is recorded in this batch
  bool empty() const { return shelfY == 0 && shelfHeight == 0 && cursorX == 0; }
};

// Room for one coverage mask in a mask page: where the draw reads it and where its
// bytes go (rows of `stride`).
struct MaskSlot {
  GLuint texture = 0;
  Rect region;  // texel rectangle in the page
  std::uint8_t* bytes = nullptr;
  std::size_t stride = 0;
};

// Where a draw writes its vertices and indices; indices are already offset by `base`.
// A growable array of a trivially copyable type whose new elements are left for the caller
// to write: the batch's vertices, indices and staged upload bytes are written once, by the
// draw or upload that reserves them, not first zeroed and then written again.
template <class T>
class batchBuffer {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  batchBuffer() = default;
  batchBuffer(const batchBuffer&) = delete;
  batchBuffer& operator=(const batchBuffer&) = delete;
  ~batchBuffer() {
    if (data_ != nullptr) std::allocator<T>().deallocate(data_, capacity_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  void clear() { size_ = 0; }
  // Empties the array and gives its storage back.
  void release() {
    if (data_ != nullptr) std::allocator<T>().deallocate(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  // Adds n elements at the end, unwritten, and returns the first.
  T* grow(std::size_t n) {
    if (size_ + n > capacity_) {
      const std::size_t capacity = std::max(size_ + n, capacity_ * 2);
      T* bigger = std::allocator<T>().allocate(capacity);
      if (size_ > 0) std::memcpy(static_cast<void*>(bigger), data_, size_ * sizeof(T));
      if (data_ != nullptr) std::allocator<T>().deallocate(data_, capacity_);
      data_ = bigger;
      capacity_ = capacity;
    }
    T* first = data_ + size_;
    size_ += n;
    return first;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct DrawSpace {
  Vertex* vertices = nullptr;
  std::uint32_t* indices = nullptr;
  std::uint32_t base = 0;
  std::uint32_t firstIndex = 0;  // where `indices` starts in the batch's indices
};

// ---- The device -------------------------------------------------------------------------

class Device {
 public:
  Device();
  ~Device();
  base::Status init();

  std::uint64_t generation() const { return generation_; }
  int maxTextureSize() const { return maxTextureSize_; }
  void checkThread() const;

  // Storage for a new root image, cleared to transparent.
  base::Result<std::shared_ptr<Storage>> allocate(int width, int height, ImageKind kind);
  void release(Storage& s);
  // Moves a storage out of its atlas page into a texture of its own, keeping its pixels.
  void isolate(Storage& s);
  // A temporary copy of a texture rectangle, freed after the next flush.
  Texture* snapshot(const Texture& from, const Rect& area);

  // Records an upload of RGBA bytes into a texture rectangle and returns the room for
  // them, to be filled before the next call into the device (width x height x 4 bytes,
  // rows top to bottom). The upload runs in issue order with the draws around it.
  std::span<std::uint8_t> stageUpload(Storage& s, const Rect& textureArea);
  void upload(Storage& s, const Rect& textureArea, std::span<const std::uint8_t> rgba);
  base::Result<std::vector<std::uint8_t>> download(const Storage& s, const Rect& textureArea);

  // Room for a width x height coverage mask (sides at most `maskPageSide`) in the mask
  // atlas, readable by draws recorded after this call until the batch is sent; the caller
  // records its draw (4 vertices) next. The room is zero, starts on a 4-byte boundary, and
  // its rows may be written up to the width rounded up to 4.
  MaskSlot stageMask(int width, int height);
  static constexpr int maskPageSide = 1024;

  // A mipmapped copy of a storage's rectangle (texture coordinates) as it is at this point
  // of the batch: kept while the storage's pixels stay the same, remade by a batch step
  // otherwise. Null when no copy can be made.
  Texture* mipmaps(const Storage& s, const Rect& textureArea);
  // The built-in program that samples a mipmapped copy with trilinear filtering.
  const Program* mipmapProgram() const { return mipmapProgram_.get(); }

  // Reserves room for one draw in the batch, merging it into the previous command when the
  // state allows. `uniforms` is the custom program's uniform block (empty for built-in).
  DrawSpace reserve(const DrawState& state, std::size_t vertexCount, std::size_t indexCount,
                    std::span<const float> uniforms = {});
  // Records another draw of indices already in this batch (from `firstIndex`, as reserved
  // since the last flush) with its own state and uniform block.
  void repeat(const DrawState& state, std::uint32_t firstIndex, std::size_t indexCount,
              std::span<const float> uniforms);
  // Records a replacement of every pixel of a target rectangle (texture coordinates).
  void clear(Texture& target, const Rect& area, Color color);
  // Sends every recorded draw to the GPU.
  void flush();

  // The built-in image program for a filter and address mode.
  const Program* imageProgram(Filter filter, Address address) const {
    return imagePrograms_[static_cast<int>(filter) * 2 + static_cast<int>(address)].get();
  }
  base::Result<std::unique_ptr<Program>> buildProgram(std::string_view userSource);
  void deleteProgram(std::unique_ptr<Program> p);

  // Draws a storage's pixels into the default framebuffer over `dest` (window pixels,
  // top-left origin) of a drawable of the given size, with linear filtering.
  void present(const Storage& screen, int drawableWidth, int drawableHeight, const Rect& dest);

 private:
  Texture* newTexture(int width, int height, int bytesPerTexel = 4);
  void deleteTexture(Texture* t);
  // Deletes a texture once the batch recorded so far, which may still use it, is sent.
  void retire(Texture* t);
  GLuint framebuffer(Texture& t);
  struct Bound;
  void bindTarget(const DrawState& st, Bound& bound);
  void applyState(const Command& c, Bound& bound);

  std::uint64_t generation_;
  std::thread::id thread_;
  int maxTextureSize_ = 0;
  int pageSize_ = 0;
  std::vector<std::unique_ptr<Texture>> pages_;
  std::vector<std::unique_ptr<Texture>> textures_;     // standalone textures
  std::vector<std::unique_ptr<Texture>> temporaries_;  // deleted after the next flush

  std::array<std::unique_ptr<Program>, 4> imagePrograms_;  // by filter x 2 + address
  std::unique_ptr<Program> mipmapProgram_;
  std::unique_ptr<Program> presentProgram_;
  GLuint customVertexShader_ = 0;
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
  GLuint ibo_ = 0;

  MaskPage* newMaskPage();

  batchBuffer<Vertex> vertices_;
  batchBuffer<std::uint32_t> indices_;
  std::vector<float> uniformPool_;
  batchBuffer<std::uint8_t> uploadPool_;
  std::vector<Command> commands_;

  // The coverage-mask atlas: a ring of pages, each batch starting on the page after the
  // last one the previous batch used, so that the GPU is rarely still reading a page
  // that is being rewritten.
  std::vector<std::unique_ptr<MaskPage>> maskPages_;
  std::size_t maskPage_ = 0;  // the page masks go to now

  // Mipmapped copies of image rectangles, least recently used first out.
  struct MipCopy {
    std::uint64_t serial = 0;   // the storage copied
    Rect area;                  // its rectangle relative to the storage
    std::uint64_t version = 0;  // the storage's version copied
    Texture* texture = nullptr;
    std::uint64_t used = 0;
  };
  std::vector<MipCopy> mipCopies_;
  std::uint64_t mipClock_ = 0;
  std::uint64_t nextSerial_ = 1;
  void dropMipCopy(std::size_t index);
};

// Draws a width x height coverage mask (rows of `stride` bytes) with its top-left at
// (x, y) in the target's coordinates, as white with that coverage tinted by the colour
// (premultiplied, source-over). The mask goes through the device's mask atlas, so that
// consecutive masks drawn into one target batch into one draw call.
//
// `cover`, when given, is a quadrilateral in target coordinates (corners in the order
// top-left, top-right, bottom-left, bottom-right of its own frame) outside which the mask
// has no coverage: only it is drawn, which spares the GPU the empty corners of a thin
// slanted shape's rectangle. Its pixels outside the mask sample no coverage, so the result
// is the same as drawing the whole rectangle.
void drawCoverage(Image& target, int x, int y, int width, int height, const std::uint8_t* alpha, std::size_t stride,
                  Color color, const std::array<Point, 4>* cover = nullptr);

// Records the draw of a width x height coverage mask as `drawCoverage` does and returns its
// room in the mask atlas (see `Device::stageMask`), into which the caller writes the
// coverage before its next call into the engine. Empty room (null bytes) when a side is
// larger than a page of the atlas or nothing can be drawn: then nothing is recorded.
MaskSlot stageCoverage(Image& target, int x, int y, int width, int height, Color color,
                       const std::array<Point, 4>* cover = nullptr);

// The device of the open window, or null.
Device* device();
void setDevice(Device* d);

// The device that owns a live storage or shader, checked against the current one.
Device* deviceFor(const Storage* s);

}  // namespace engine::detail

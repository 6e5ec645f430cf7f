// The GPU device: textures and atlas pages, the draw batch and its flush, programs and the
// final present into the window.
//
// Index of this file: counters and GL object helpers; shader sources; programs; device
// lifetime; storage; pixel transfer; mipmapped copies; the mask atlas; the batch; present.

#include <algorithm>
#include <cassert>
#include <cstring>

#include <fmt/core.h>

#include "engine/gpu_internal.h"

namespace engine::detail {

// ---- Counters and GL object helpers -----------------------------------------------------

namespace {

// Shared by every helper below: each GL object made adds one to glObjects and each deletion takes
// one away, and textureBytes follows every texture made or deleted.
Counters g_counters;
Device* g_device = nullptr;
// Each Device takes the next generation, so storage and shaders made by an earlier device no
// longer count as live once a new one exists.
std::uint64_t g_nextGeneration = 1;

// Largest number of vertices kept before the batch is sent on its own.
constexpr std::size_t maxBatchVertices = 1 << 20;
// Largest number of upload bytes kept in one batch; a larger upload goes at once.
constexpr std::size_t maxBatchUploadBytes = 64 << 20;
// Upload room kept between batches; a pool that grew past it is given back.
constexpr std::size_t keptUploadBytes = 16 << 20;
// Most mask pages one batch fills before it is sent to free them, and the fewest kept
// in the ring.
constexpr std::size_t maxMaskPages = 8;
// The ring wraps to its first page in flush only when it holds at least this many pages.
constexpr std::size_t minMaskPages = 2;
// Most mipmapped copies kept, and most bytes they may hold.
constexpr std::size_t maxMipCopies = 64;
constexpr std::int64_t maxMipBytes = 64 << 20;
// Capped in init by the GPU's largest texture side.
constexpr int preferredPageSize = 2048;

GLuint genTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  ++g_counters.glObjects;
  return id;
}
void deleteTextureName(GLuint id) {
  // Name 0 is skipped without changing the counter, so deleting a never-made object is harmless.
  if (!id) return;
  glDeleteTextures(1, &id);
  --g_counters.glObjects;
}
GLuint genFramebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  ++g_counters.glObjects;
  return id;
}
void deleteFramebuffer(GLuint id) {
  if (!id) return;
  glDeleteFramebuffers(1, &id);
  --g_counters.glObjects;
}
GLuint genBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  ++g_counters.glObjects;
  return id;
}
void deleteBuffer(GLuint id) {
  if (!id) return;
  glDeleteBuffers(1, &id);
  --g_counters.glObjects;
}
void deleteShaderObject(GLuint id) {
  if (!id) return;
  glDeleteShader(id);
  --g_counters.glObjects;
}
void deleteProgramObject(GLuint id) {
  if (!id) return;
  glDeleteProgram(id);
  --g_counters.glObjects;
}

std::string shaderLog(GLuint shader) {
  GLint n = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
  // At least one byte so the buffer is writable even when GL reports no log; the strlen trim then
  // cuts at the NUL GL wrote, and trailing newlines and spaces are removed.
  std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
  glGetShaderInfoLog(shader, n, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  return log;
}

std::string programLog(GLuint program) {
  GLint n = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
  std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
  glGetProgramInfoLog(program, n, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  return log;
}

base::Result<GLuint> compileShader(GLenum kind, std::initializer_list<std::string_view> parts) {
  GLuint id = glCreateShader(kind);
  ++g_counters.glObjects;
  std::vector<const GLchar*> ptrs;
  std::vector<GLint> lens;
  // Parts are passed as separate strings with explicit lengths, so the views need not end in a
  // NUL; GL joins them in order, which puts the #defines or the prelude in front of the body.
  for (auto p : parts) {
    ptrs.push_back(p.data());
    lens.push_back(static_cast<GLint>(p.size()));
  }
  glShaderSource(id, static_cast<GLsizei>(ptrs.size()), ptrs.data(), lens.data());
  glCompileShader(id);
  GLint ok = 0;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::string log = shaderLog(id);
    // A failed shader is deleted here; the caller gets only the log.
    deleteShaderObject(id);
    return base::failf("shader: compile: {}", log);
  }
  return id;
}

base::Result<GLuint> linkProgram(GLuint vs, GLuint fs) {
  GLuint id = glCreateProgram();
  ++g_counters.glObjects;
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  // Attribute locations are fixed before linking to match the vertex layout that init sets up for
  // slots 0 to 3.
  glBindAttribLocation(id, 0, "aDst");
  glBindAttribLocation(id, 1, "aSrc");
  glBindAttribLocation(id, 2, "aColor");
  glBindAttribLocation(id, 3, "aCustom");
  glLinkProgram(id);
  // Detached after linking, so the caller's later deletion of the shaders frees them while the
  // program keeps working.
  glDetachShader(id, vs);
  glDetachShader(id, fs);
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::string log = programLog(id);
    deleteProgramObject(id);
    return base::failf("shader: link: {}", log);
  }
  return id;
}

// ---- Shader sources ---------------------------------------------------------------------

constexpr std::string_view imageVertexSource = R"(#version 330 core
layout(location = 0) in vec2 aDst;
layout(location = 1) in vec2 aSrc;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aCustom;
uniform vec2 bw_viewSize;
out vec2 vSrc;
out vec4 vColor;
flat out vec4 vRegion;
void main() {
  vSrc = aSrc;
  vColor = aColor;
  vRegion = aCustom;
  gl_Position = vec4(aDst * 2.0 / bw_viewSize - 1.0, 0.0, 1.0);
}
)";

// The built-in image shader, compiled once per filter and address mode (the #defines are
// put in front). vRegion is the source's texel rectangle (x0, y0, x1, y1) in its texture, or
// x0 < 0 for a solid colour. Sampling is done by hand from texel fetches so that neither
// filter ever reads outside the region.
constexpr std::string_view imageFragmentSource = R"(
in vec2 vSrc;
in vec4 vColor;
flat in vec4 vRegion;
uniform sampler2D bw_texture;
out vec4 fragColor;
vec4 texel(ivec2 p, ivec2 lo, ivec2 hi) {
#if ADDRESS_ZERO
  if (any(lessThan(p, lo)) || any(greaterThan(p, hi))) return vec4(0.0);
#endif
  return texelFetch(bw_texture, clamp(p, lo, hi), 0);
}
void main() {
  if (vRegion.x < 0.0) {
    fragColor = vColor;
    return;
  }
#if MIPMAPS
  // A mipmapped copy that holds exactly the source: the sampler's trilinear filtering
  // picks the levels from the footprint of the pixel, clamped to the copy's edges.
  fragColor = texture(bw_texture, vSrc / vec2(textureSize(bw_texture, 0))) * vColor;
  return;
#endif
  ivec2 lo = ivec2(vRegion.xy);
  ivec2 hi = ivec2(vRegion.zw) - 1;
#if FILTER_LINEAR
  vec2 q = vSrc - 0.5;
  vec2 f = floor(q);
  vec2 t = q - f;
  ivec2 i = ivec2(f);
  vec4 c = mix(mix(texel(i, lo, hi), texel(i + ivec2(1, 0), lo, hi), t.x),
               mix(texel(i + ivec2(0, 1), lo, hi), texel(i + ivec2(1, 1), lo, hi), t.x), t.y);
#else
  vec4 c = texel(ivec2(floor(vSrc)), lo, hi);
#endif
  fragColor = c * vColor;
}
)";

constexpr std::string_view customVertexSource = R"(#version 330 core
layout(location = 0) in vec2 aDst;
layout(location = 1) in vec2 aSrc;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aCustom;
uniform vec2 bw_viewSize;
out vec2 bw_srcPos;
out vec4 bw_color;
out vec4 bw_custom;
void main() {
  bw_srcPos = aSrc;
  bw_color = aColor;
  bw_custom = aCustom;
  gl_Position = vec4(aDst * 2.0 / bw_viewSize - 1.0, 0.0, 1.0);
}
)";

// Put in front of every custom fragment source; `#line 1` makes compiler messages count
// the caller's lines.
constexpr std::string_view customPrelude = R"(#version 330 core
in vec2 bw_srcPos;
in vec4 bw_color;
in vec4 bw_custom;
out vec4 bw_fragColor;
uniform sampler2D bw_image0;
uniform sampler2D bw_image1;
uniform sampler2D bw_image2;
uniform sampler2D bw_image3;
uniform vec4 bw_srcRegion[4];
uniform vec2 bw_dstOffset;
uniform vec4 bw_dstRegion;
vec4 bw_at(sampler2D s, vec4 r, vec2 p) {
  if (p.x < 0.0 || p.y < 0.0 || p.x >= r.z || p.y >= r.w) return vec4(0.0);
  return texelFetch(s, ivec2(floor(p)) + ivec2(r.xy), 0);
}
vec4 bw_unsafeAt(sampler2D s, vec4 r, vec2 p) {
  if (r.z < 1.0 || r.w < 1.0) return vec4(0.0);
  ivec2 q = ivec2(clamp(floor(p), vec2(0.0), r.zw - 1.0));
  return texelFetch(s, q + ivec2(r.xy), 0);
}
vec4 imageSrc0At(vec2 p) { return bw_at(bw_image0, bw_srcRegion[0], p); }
vec4 imageSrc1At(vec2 p) { return bw_at(bw_image1, bw_srcRegion[1], p); }
vec4 imageSrc2At(vec2 p) { return bw_at(bw_image2, bw_srcRegion[2], p); }
vec4 imageSrc3At(vec2 p) { return bw_at(bw_image3, bw_srcRegion[3], p); }
vec4 imageSrc0UnsafeAt(vec2 p) { return bw_unsafeAt(bw_image0, bw_srcRegion[0], p); }
vec4 imageSrc1UnsafeAt(vec2 p) { return bw_unsafeAt(bw_image1, bw_srcRegion[1], p); }
vec4 imageSrc2UnsafeAt(vec2 p) { return bw_unsafeAt(bw_image2, bw_srcRegion[2], p); }
vec4 imageSrc3UnsafeAt(vec2 p) { return bw_unsafeAt(bw_image3, bw_srcRegion[3], p); }
vec2 imageSrc0Size() { return bw_srcRegion[0].zw; }
vec2 imageSrc1Size() { return bw_srcRegion[1].zw; }
vec2 imageSrc2Size() { return bw_srcRegion[2].zw; }
vec2 imageSrc3Size() { return bw_srcRegion[3].zw; }
vec2 imageSrc0Origin() { return vec2(0.0); }
vec2 imageSrc1Origin() { return vec2(0.0); }
vec2 imageSrc2Origin() { return vec2(0.0); }
vec2 imageSrc3Origin() { return vec2(0.0); }
vec2 imageDstOrigin() { return bw_dstRegion.xy; }
vec2 imageDstSize() { return bw_dstRegion.zw; }
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom);
void main() { bw_fragColor = fragment(gl_FragCoord.xy - bw_dstOffset, bw_srcPos, bw_color, bw_custom); }
#line 1
)";

constexpr std::string_view presentVertexSource = R"(#version 330 core
uniform vec4 bw_dest;
uniform vec4 bw_src;
out vec2 vUv;
void main() {
  vec2 c = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  gl_Position = vec4(mix(bw_dest.xy, bw_dest.zw, c), 0.0, 1.0);
  vUv = mix(bw_src.xy, bw_src.zw, c);
}
)";

constexpr std::string_view presentFragmentSource = R"(#version 330 core
in vec2 vUv;
uniform sampler2D bw_texture;
out vec4 fragColor;
void main() { fragColor = texture(bw_texture, vUv); }
)";

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

Counters& counters() { return g_counters; }
Device* device() { return g_device; }
void setDevice(Device* d) { g_device = d; }

// Live only while not released and made by the device that exists now; a storage from a destroyed
// device fails the generation check.
bool Storage::live() const { return !released && g_device && generation == g_device->generation(); }
bool ShaderNode::live() const { return program && g_device && generation == g_device->generation(); }

Device* deviceFor(const Storage* s) { return s && s->live() ? g_device : nullptr; }

// ---- Programs ---------------------------------------------------------------------------

base::Result<std::unique_ptr<Program>> Device::buildProgram(std::string_view userSource) {
  // The shared custom vertex shader is linked with the prelude plus the caller's body; the
  // fragment shader is deleted right after, as the program keeps what it needs.
  auto fs = compileShader(GL_FRAGMENT_SHADER, {customPrelude, userSource});
  if (!fs) return std::unexpected(fs.error());
  auto id = linkProgram(customVertexShader_, *fs);
  deleteShaderObject(*fs);
  if (!id) return std::unexpected(id.error());
  auto p = std::make_unique<Program>();
  p->id = *id;
  GLint count = 0;
  glGetProgramiv(p->id, GL_ACTIVE_UNIFORMS, &count);
  // User uniforms are laid out one after another in GL's order of active uniforms; for example
  // float a then vec3 b[2] gives a offset 0, b offset 1, and 7 user floats in all.
  for (GLint i = 0; i < count; ++i) {
    char name[256];
    GLsizei len = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p->id, static_cast<GLuint>(i), sizeof name, &len, &size, &type, name);
    std::string n(name, static_cast<std::size_t>(len));
    // Uniforms named with the engine's bw_ prefix, or GL's own gl_ ones, are filled by the engine
    // and take no room in the user block.
    if (startsWith(n, "bw_") || startsWith(n, "gl_")) continue;
    // GL names an array by its first element, "b[0]"; the suffix is cut so the name matches how
    // the caller wrote it.
    if (n.size() > 3 && n.ends_with("[0]")) n.resize(n.size() - 3);
    int components = 0;
    switch (type) {
      case GL_FLOAT:
        components = 1;
        break;
      case GL_FLOAT_VEC2:
        components = 2;
        break;
      case GL_FLOAT_VEC3:
        components = 3;
        break;
      case GL_FLOAT_VEC4:
        components = 4;
        break;
      default:
        // Any type other than float or float vectors fails the whole build, and the program object
        // is deleted.
        deleteProgramObject(p->id);
        return base::failf("shader: uniform {} has an unsupported type (use float, vec2, vec3, vec4 or arrays of them)",
                           n);
    }
    UniformSlot slot;
    slot.name = n;
    slot.location = glGetUniformLocation(p->id, n.c_str());
    slot.components = components;
    // A non-array uniform reports size 1; an array reports its length, which multiplies the floats
    // it takes.
    slot.arraySize = std::max(size, 1);
    slot.offset = p->userFloats;
    p->userFloats += static_cast<std::uint32_t>(components * slot.arraySize);
    p->uniforms.push_back(std::move(slot));
  }
  p->viewSize = glGetUniformLocation(p->id, "bw_viewSize");
  p->srcRegion = glGetUniformLocation(p->id, "bw_srcRegion");
  p->dstOffset = glGetUniformLocation(p->id, "bw_dstOffset");
  p->dstRegion = glGetUniformLocation(p->id, "bw_dstRegion");
  // The four samplers are tied to texture units 0 to 3 once; applyState only binds textures to
  // those units.
  glUseProgram(p->id);
  for (int unit = 0; unit < 4; ++unit) {
    const std::string sampler = fmt::format("bw_image{}", unit);
    glUniform1i(glGetUniformLocation(p->id, sampler.c_str()), unit);
  }
  glUseProgram(0);
  return p;
}

void Device::deleteProgram(std::unique_ptr<Program> p) {
  if (!p) return;
  // Recorded draws that use the program run before it is deleted.
  flush();
  deleteProgramObject(p->id);
}

// ---- Device lifetime --------------------------------------------------------------------

Device::Device() : generation_(g_nextGeneration++), thread_(std::this_thread::get_id()) {}

base::Status Device::init() {
  // A GPU reporting no texture size makes init fail before anything is allocated.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  if (maxTextureSize_ <= 0) return base::failf("engine: the GPU reports no texture size");
  pageSize_ = std::min(preferredPageSize, maxTextureSize_);

  auto vs = compileShader(GL_VERTEX_SHADER, {imageVertexSource});
  if (!vs) return std::unexpected(vs.error());
  // The four filter and address programs, then the mipmap program.
  for (int variant = 0; variant < 5; ++variant) {
    {
      // Variants 0 to 3 give (filter, address) = (0,0), (0,1), (1,0), (1,1); variant 4 gives
      // mipmaps = 1 with both other defines 0.
      const int filter = variant / 2 % 2, address = variant % 2, mipmaps = variant == 4;
      const std::string defines =
          fmt::format("#version 330 core\n#define FILTER_LINEAR {}\n#define ADDRESS_ZERO {}\n#define MIPMAPS {}\n",
                      filter, address, mipmaps);
      auto fs = compileShader(GL_FRAGMENT_SHADER, {defines, imageFragmentSource});
      if (!fs) {
        // On any failure the shared vertex shader is deleted before returning, so it is not left
        // counted.
        deleteShaderObject(*vs);
        return std::unexpected(fs.error());
      }
      auto prog = linkProgram(*vs, *fs);
      deleteShaderObject(*fs);
      if (!prog) {
        deleteShaderObject(*vs);
        return std::unexpected(prog.error());
      }
      auto p = std::make_unique<Program>();
      p->id = *prog;
      p->builtin = true;
      p->viewSize = glGetUniformLocation(*prog, "bw_viewSize");
      glUseProgram(*prog);
      glUniform1i(glGetUniformLocation(*prog, "bw_texture"), 0);
      if (mipmaps) {
        mipmapProgram_ = std::move(p);
      } else {
        // The slot index is filter * 2 + address, so nearest/clamp is 0 and linear/zero is 3.
        imagePrograms_[static_cast<std::size_t>(filter * 2 + address)] = std::move(p);
      }
    }
  }
  // The five linked programs keep the vertex code; the shader object itself is no longer needed.
  deleteShaderObject(*vs);

  auto cvs = compileShader(GL_VERTEX_SHADER, {customVertexSource});
  if (!cvs) return std::unexpected(cvs.error());
  // Kept for the device's lifetime, as buildProgram links every custom program with it; the
  // destructor deletes it.
  customVertexShader_ = *cvs;

  auto pvs = compileShader(GL_VERTEX_SHADER, {presentVertexSource});
  if (!pvs) return std::unexpected(pvs.error());
  auto pfs = compileShader(GL_FRAGMENT_SHADER, {presentFragmentSource});
  if (!pfs) {
    deleteShaderObject(*pvs);
    return std::unexpected(pfs.error());
  }
  auto pprog = linkProgram(*pvs, *pfs);
  deleteShaderObject(*pvs);
  deleteShaderObject(*pfs);
  if (!pprog) return std::unexpected(pprog.error());
  presentProgram_ = std::make_unique<Program>();
  presentProgram_->id = *pprog;
  glUseProgram(*pprog);
  glUniform1i(glGetUniformLocation(*pprog, "bw_texture"), 0);
  glUseProgram(0);

  glGenVertexArrays(1, &vao_);
  ++g_counters.glObjects;
  vbo_ = genBuffer();
  ibo_ = genBuffer();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The element buffer binding is stored in the vertex array, so flush can fill indices with only
  // the array bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  // One vertex is 48 bytes: destination at byte 0, source at 8, colour at 16 and custom data at
  // 32, as the attribute pointers below assume.
  static_assert(sizeof(Vertex) == 12 * sizeof(float));
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(8 * sizeof(float)));
  glBindVertexArray(0);
  // Pixel rows are packed with no padding, so RGBA rows of any width and 1-byte mask rows move as
  // they lie in memory.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  return base::ok();
}

Device::~Device() {
  // The context is still current: every GL object the device made goes now, including
  // the textures of images whose owners are still alive (they become empty).
  commands_.clear();
  // Every list is emptied, so storage still pointing at these textures finds them gone, and its
  // generation check fails too.
  for (auto* list : {&pages_, &textures_, &temporaries_}) {
    for (auto& t : *list) {
      deleteFramebuffer(t->fbo);
      deleteTextureName(t->id);
      g_counters.textureBytes -= t->bytes();
    }
    list->clear();
  }
  for (auto& p : imagePrograms_) {
    if (p) deleteProgramObject(p->id);
  }
  if (mipmapProgram_) deleteProgramObject(mipmapProgram_->id);
  if (presentProgram_) deleteProgramObject(presentProgram_->id);
  deleteShaderObject(customVertexShader_);
  deleteBuffer(vbo_);
  deleteBuffer(ibo_);
  if (vao_) {
    glDeleteVertexArrays(1, &vao_);
    --g_counters.glObjects;
  }
}

void Device::checkThread() const {
  // Checked only in builds with assertions; every GL call must come from the thread that made the
  // device.
  assert(std::this_thread::get_id() == thread_ && "engine: GPU call off the game-loop thread");
}

// ---- Storage ----------------------------------------------------------------------------

Texture* Device::newTexture(int width, int height, int bytesPerTexel) {
  // Every new texture starts in textures_; callers that need a page or a temporary move it from
  // there.
  auto t = std::make_unique<Texture>();
  t->id = genTexture();
  t->width = width;
  t->height = height;
  t->bytesPerTexel = bytesPerTexel;
  glBindTexture(GL_TEXTURE_2D, t->id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (bytesPerTexel == 1) {
    // Coverage: one byte per texel, read by the image shader as white with that coverage.
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // One-byte coverage uses GL_R8, with the swizzle making every channel read that coverage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  // Counted at creation; every path that deletes the texture subtracts the same bytes.
  g_counters.textureBytes += t->bytes();
  Texture* raw = t.get();
  textures_.push_back(std::move(t));
  return raw;
}

void Device::deleteTexture(Texture* t) {
  // Deletes at once, wherever the texture is listed; a pointer in no list is left alone.
  for (auto* list : {&pages_, &textures_, &temporaries_}) {
    auto it = std::find_if(list->begin(), list->end(), [t](const auto& p) { return p.get() == t; });
    if (it == list->end()) continue;
    deleteFramebuffer(t->fbo);
    deleteTextureName(t->id);
    g_counters.textureBytes -= t->bytes();
    list->erase(it);
    return;
  }
}

// Retiring defers the deletion to the end of the next flush, after every recorded command that may
// still read the texture.
void Device::retire(Texture* t) {
  for (auto* list : {&pages_, &textures_}) {
    auto it = std::find_if(list->begin(), list->end(), [t](const auto& p) { return p.get() == t; });
    if (it == list->end()) continue;
    temporaries_.push_back(std::move(*it));
    list->erase(it);
    return;
  }
}

GLuint Device::framebuffer(Texture& t) {
  // Made on first use and kept with the texture; it is bound only when newly made.
  if (!t.fbo) {
    t.fbo = genFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id, 0);
  }
  return t.fbo;
}

void Device::clear(Texture& target, const Rect& area, Color color) {
  checkThread();
  // An empty area records nothing.
  if (area.empty()) return;
  Command c;
  c.kind = Command::Kind::Clear;
  c.state.target = &target;
  c.state.scissor = area;
  c.color = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
  // Non-draw commands record the index position only; flush handles them by kind and draws
  // nothing.
  c.firstIndex = static_cast<std::uint32_t>(indices_.size());
  commands_.push_back(c);
}

base::Result<std::shared_ptr<Storage>> Device::allocate(int width, int height, ImageKind kind) {
  checkThread();
  if (width < 0 || height < 0) return base::failf("engine: image size {}x{} is negative", width, height);
  if (width > maxTextureSize_ || height > maxTextureSize_) {
    return base::failf("engine: image size {}x{} exceeds the GPU's largest texture side {}", width, height,
                       maxTextureSize_);
  }
  auto s = std::make_shared<Storage>();
  s->width = width;
  s->height = height;
  s->kind = kind;
  s->generation = generation_;
  s->serial = nextSerial_++;
  // A zero-sized image gets a serial and generation but no texture.
  if (width == 0 || height == 0) return s;
  // Small managed images share atlas pages; with a 2048 page side, any side up to 1024 qualifies.
  if (kind == ImageKind::Managed && width <= pageSize_ / 2 && height <= pageSize_ / 2) {
    for (auto& page : pages_) {
      if (auto* slot = page->packer->allocate(width, height)) {
        s->texture = page.get();
        s->slot = slot;
        break;
      }
    }
    if (!s->texture) {
      Texture* page = newTexture(pageSize_, pageSize_);
      // Move it from the standalone list to the pages.
      auto it = std::find_if(textures_.begin(), textures_.end(), [page](const auto& p) { return p.get() == page; });
      pages_.push_back(std::move(*it));
      textures_.erase(it);
      page->packer = std::make_unique<Packer>(pageSize_, pageSize_);
      s->texture = page;
      // A fresh page has room for any image up to half its side, so this allocation is expected to
      // succeed.
      s->slot = page->packer->allocate(width, height);
    }
    const Rect r = Packer::rect(s->slot);
    s->x = r.x0;
    s->y = r.y0;
    ++s->texture->residents;
  } else {
    s->texture = newTexture(width, height);
  }
  // A new image starts transparent; this also clears what a slot's previous owner left, after that
  // owner's recorded draws.
  clear(*s->texture, Rect::ofSize(s->x, s->y, width, height), Color{});
  return s;
}

void Device::release(Storage& s) {
  // Release runs once; storage of an older device is only marked, as its textures are already
  // gone.
  if (s.released) return;
  s.released = true;
  if (!s.texture || s.generation != generation_) return;
  checkThread();
  // Walks backwards so erasing an entry does not skip the next one.
  for (std::size_t i = mipCopies_.size(); i-- > 0;) {
    if (mipCopies_[i].serial == s.serial) dropMipCopy(i);
  }
  Texture* t = s.texture;
  if (s.slot) {
    // The freed rectangle is cleared through the batch by its next owner, after any
    // recorded draw that still reads it.
    t->packer->free(s.slot);
    s.slot = nullptr;
    // An emptied page is retired only if it is not the first page and others remain, so at least
    // one page is always kept.
    if (--t->residents == 0 && pages_.size() > 1 && pages_.front().get() != t) retire(t);
  } else {
    retire(t);
  }
  s.texture = nullptr;
}

void Device::isolate(Storage& s) {
  if (!s.slot) return;
  // Recorded draws into the page land before its pixels are copied out.
  flush();
  Texture* page = s.texture;
  Texture* own = newTexture(s.width, s.height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(*page));
  glBindTexture(GL_TEXTURE_2D, own->id);
  // Copies from the page's framebuffer, bound just above, into the new texture's level 0.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.x, s.y, s.width, s.height);
  page->packer->free(s.slot);
  s.slot = nullptr;
  s.texture = own;
  s.x = 0;
  s.y = 0;
  // The batch was flushed above and nothing was recorded since, so the empty page can go at once.
  if (--page->residents == 0 && pages_.size() > 1 && pages_.front().get() != page) deleteTexture(page);
}

Texture* Device::snapshot(const Texture& from, const Rect& area) {
  // The copy is a temporary: it lives until the end of the next flush, so it serves draws recorded
  // in this batch only.
  flush();
  Texture* copy = newTexture(area.width(), area.height());
  auto it = std::find_if(textures_.begin(), textures_.end(), [copy](const auto& p) { return p.get() == copy; });
  temporaries_.push_back(std::move(*it));
  textures_.erase(it);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(const_cast<Texture&>(from)));
  glBindTexture(GL_TEXTURE_2D, copy->id);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, area.x0, area.y0, area.width(), area.height());
  return copy;
}

// ---- Pixel transfer ---------------------------------------------------------------------

std::span<std::uint8_t> Device::stageUpload(Storage& s, const Rect& area) {
  checkThread();
  const std::size_t n = static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
  if (n == 0 || !s.texture) return {};
  // An upload that would push the pool past 64 MB sends the batch first; into an empty pool even a
  // larger upload is taken whole.
  if (!uploadPool_.empty() && uploadPool_.size() + n > maxBatchUploadBytes) flush();
  // A new version makes any mipmapped copy of this storage stale, so mipmaps rebuilds it.
  ++s.version;
  Command c;
  c.kind = Command::Kind::Upload;
  c.state.target = s.texture;
  c.state.scissor = area;
  c.firstIndex = static_cast<std::uint32_t>(indices_.size());
  c.uploadOffset = uploadPool_.size();
  commands_.push_back(c);
  // The caller writes the pixels into the returned room; flush sends them with glTexSubImage2D
  // when it reaches this command.
  return std::span<std::uint8_t>(uploadPool_.grow(n), n);
}

void Device::upload(Storage& s, const Rect& area, std::span<const std::uint8_t> rgba) {
  std::span<std::uint8_t> room = stageUpload(s, area);
  std::copy_n(rgba.begin(), std::min(rgba.size(), room.size()), room.begin());
}

// ---- Mipmapped copies -------------------------------------------------------------------

void Device::dropMipCopy(std::size_t index) {
  // Retired rather than deleted, since a recorded Mipmaps command or draw may still use it.
  retire(mipCopies_[index].texture);
  mipCopies_.erase(mipCopies_.begin() + static_cast<std::ptrdiff_t>(index));
}

Texture* Device::mipmaps(const Storage& s, const Rect& area) {
  checkThread();
  if (!s.texture || area.empty()) return nullptr;
  // The cache key is the area relative to the storage, so it stays valid when the storage moves,
  // for example out of an atlas page.
  const Rect own{area.x0 - s.x, area.y0 - s.y, area.x1 - s.x, area.y1 - s.y};
  ++mipClock_;
  MipCopy* copy = nullptr;
  for (MipCopy& m : mipCopies_) {
    if (m.serial == s.serial && m.area == own) copy = &m;
  }
  // An unchanged version reuses the copy with no new command; only its last-use time moves.
  if (copy && copy->version == s.version) {
    copy->used = mipClock_;
    return copy->texture;
  }
  if (!copy) {
    // Four bytes per texel plus a third for the smaller levels; a 256x256 area counts as 349525
    // bytes.
    const std::int64_t bytes = std::int64_t{area.width()} * area.height() * 4 * 4 / 3;
    auto total = [this] {
      std::int64_t n = 0;
      for (const MipCopy& m : mipCopies_) n += m.texture->bytes();
      return n;
    };
    // Least recently used copies go first, until there is room for one more under both the count
    // and the byte limit.
    while (!mipCopies_.empty() && (mipCopies_.size() >= maxMipCopies || total() + bytes > maxMipBytes)) {
      auto oldest = std::min_element(mipCopies_.begin(), mipCopies_.end(),
                                     [](const MipCopy& a, const MipCopy& b) { return a.used < b.used; });
      dropMipCopy(static_cast<std::size_t>(oldest - mipCopies_.begin()));
    }
    Texture* t = newTexture(area.width(), area.height());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // The byte count is taken out and put back around the flag, so the counter follows the
    // texture's changed size.
    g_counters.textureBytes -= t->bytes();
    t->mipmapped = true;
    g_counters.textureBytes += t->bytes();
    mipCopies_.push_back(MipCopy{s.serial, own, 0, t, 0});
    copy = &mipCopies_.back();
  }
  copy->version = s.version;
  copy->used = mipClock_;
  Command c;
  c.kind = Command::Kind::Mipmaps;
  // Each rebuild records a copy of the area from the source texture, then mipmap generation, run
  // in order within the batch.
  c.state.target = copy->texture;
  c.state.scissor = area;
  c.source = s.texture;
  c.firstIndex = static_cast<std::uint32_t>(indices_.size());
  commands_.push_back(c);
  return copy->texture;
}

// ---- The mask atlas ---------------------------------------------------------------------

MaskPage* Device::newMaskPage() {
  auto p = std::make_unique<MaskPage>();
  p->texture = newTexture(maskPageSide, maskPageSide, 1);
  // Staging starts zeroed, and flush zeroes the used part again, so room handed out always reads
  // as empty coverage.
  p->staging.assign(static_cast<std::size_t>(maskPageSide) * maskPageSide, 0);
  maskPages_.push_back(std::move(p));
  return maskPages_.back().get();
}

MaskSlot Device::stageMask(int width, int height) {
  checkThread();
  // Sizes that are zero, negative or larger than a page get an empty slot.
  if (width <= 0 || height <= 0 || width > maskPageSide || height > maskPageSide) return {};
  // The mask's draw must join this batch: a batch that is sent between the two would free
  // the page under it.
  if (!vertices_.empty() && vertices_.size() + 4 > maxBatchVertices) flush();
  // An index past the end means the ring has moved beyond its last page, so a new page is made
  // there.
  if (maskPage_ >= maskPages_.size()) {
    maskPage_ = maskPages_.size();
    newMaskPage();
  }
  // Shelf packing: masks go left to right along the open shelf; a mask that does not fit
  // opens a new shelf below, and one that does not fit below goes to the next page.
  // Masks start on whole words of their rows, as Cairo draws into them in place.
  MaskPage* page = maskPages_[maskPage_].get();
  // The cursor rounds up to a multiple of 4; a cursor at 5 places the mask at 8.
  int x = (page->cursorX + 3) & ~3, y = page->shelfY;
  if (x + width > maskPageSide) {
    x = 0;
    y = page->shelfY + page->shelfHeight;
  }
  if (y + height > maskPageSide) {
    std::size_t used = 0;
    // Only pages holding masks of this batch count against the limit.
    for (const auto& p : maskPages_) used += p->empty() ? 0 : 1;
    if (used >= maxMaskPages) {
      // Sending the batch empties every page and advances maskPage_; if that runs past the end it
      // wraps to 0 here.
      flush();  // frees every page; the ring has turned to its next page
      if (maskPage_ >= maskPages_.size()) maskPage_ = 0;
      page = maskPages_[maskPage_].get();
    } else {
      maskPage_ = (maskPage_ + 1) % maskPages_.size();
      page = maskPages_[maskPage_].get();
      // The next page in the ring is in use by this batch, so a new page is added instead.
      if (!page->empty()) {
        maskPage_ = maskPages_.size();
        page = newMaskPage();
      }
    }
    x = 0;
    y = 0;
  }
  if (y != page->shelfY) {
    page->shelfY = y;
    page->shelfHeight = 0;
  }
  page->cursorX = x + width;
  page->shelfHeight = std::max(page->shelfHeight, height);
  const Rect region = Rect::ofSize(x, y, width, height);
  // The width rounds up to 4 as well (5 becomes 8), so the dirty area covers every byte the caller
  // may write.
  const Rect padded = Rect::ofSize(x, y, (width + 3) & ~3, height);  // all its room may be written
  page->dirty = page->dirty.empty() ? padded
                                    : Rect{std::min(page->dirty.x0, padded.x0), std::min(page->dirty.y0, padded.y0),
                                           std::max(page->dirty.x1, padded.x1), std::max(page->dirty.y1, padded.y1)};
  // One MaskPage command per page per batch, placed before the first draw that reads it; at flush
  // it uploads the page's dirty area as it is by then, so later masks on the page are included.
  if (!page->recorded) {
    Command c;
    c.kind = Command::Kind::MaskPage;
    c.maskPage = page;
    c.firstIndex = static_cast<std::uint32_t>(indices_.size());
    commands_.push_back(c);
    page->recorded = true;
  }
  const std::size_t stride = static_cast<std::size_t>(maskPageSide);
  // The pointer addresses the slot's top-left byte in staging, with rows maskPageSide bytes apart.
  return MaskSlot{page->texture->id, region,
                  page->staging.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x), stride};
}

base::Result<std::vector<std::uint8_t>> Device::download(const Storage& s, const Rect& area) {
  checkThread();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4);
  // An empty area returns an empty vector with no flush.
  if (area.empty()) return out;
  // Recorded commands run first so the read sees them.
  flush();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(*s.texture));
  glReadPixels(area.x0, area.y0, area.width(), area.height(), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  if (GLenum e = glGetError(); e != GL_NO_ERROR)
    return base::failf("engine: reading pixels failed (GL error {:#x})", e);
  return out;
}

// ---- The batch --------------------------------------------------------------------------

namespace {

bool sameFloats(std::span<const float> a, std::span<const float> b) {
  // Bytewise: 0.0 and -0.0 differ, so such blocks never merge.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

}  // namespace

DrawSpace Device::reserve(const DrawState& st, std::size_t vertexCount, std::size_t indexCount,
                          std::span<const float> uniforms) {
  checkThread();
  // A full batch is sent before reserving, so the new vertices start a fresh one.
  if (!vertices_.empty() && vertices_.size() + vertexCount > maxBatchVertices) flush();
  bool merged = false;
  if (!commands_.empty() && commands_.back().kind == Command::Kind::Draw) {
    Command& last = commands_.back();
    const DrawState& ls = last.state;
    // A solid draw (null program) goes with any built-in image draw.
    const bool lastBuiltin = !ls.program || ls.program->builtin;
    const bool nextBuiltin = !st.program || st.program->builtin;
    // A repeated draw's indices lie earlier in the batch: nothing joins it.
    const bool contiguous = std::size_t{last.firstIndex} + last.indexCount == indices_.size();
    bool fits = contiguous && ls.target == st.target && ls.scissor == st.scissor && ls.blend == st.blend;
    if (fits && lastBuiltin && nextBuiltin) {
      // Built-in draws merge when their programs agree or one is a solid draw, and likewise for
      // the unit-0 texture.
      fits = !ls.program || !st.program || ls.program == st.program;
      fits = fits && (!ls.textures[0] || !st.textures[0] || ls.textures[0] == st.textures[0]);
    } else if (fits) {
      // Custom programs merge only with the same program, textures and uniform block, compared
      // with the block stored for the previous command.
      fits = ls.program == st.program && ls.textures == st.textures &&
             sameFloats(std::span<const float>(uniformPool_).subspan(last.uniformOffset, uniforms.size()), uniforms);
    }
    if (fits) {
      // A merged command takes the program and texture of whichever draw has them, so solid draws
      // render with the image draw's program.
      if (!last.state.program) last.state.program = st.program;
      if (!last.state.textures[0]) last.state.textures[0] = st.textures[0];
      last.indexCount += static_cast<std::uint32_t>(indexCount);
      merged = true;
    }
  }
  if (!merged) {
    Command c;
    c.state = st;
    c.firstIndex = static_cast<std::uint32_t>(indices_.size());
    c.indexCount = static_cast<std::uint32_t>(indexCount);
    c.uniformOffset = static_cast<std::uint32_t>(uniformPool_.size());
    // Only a new command stores its uniform block; merged draws share the one already stored.
    uniformPool_.insert(uniformPool_.end(), uniforms.begin(), uniforms.end());
    commands_.push_back(c);
  }
  // The caller adds base to its indices, as they index the whole batch's vertex buffer; firstIndex
  // lets repeat draw the same indices again later.
  const std::size_t base = vertices_.size();
  const auto firstIndex = static_cast<std::uint32_t>(indices_.size());
  Vertex* vertices = vertices_.grow(vertexCount);
  std::uint32_t* indices = indices_.grow(indexCount);
  return DrawSpace{vertices, indices, static_cast<std::uint32_t>(base), firstIndex};
}

void Device::repeat(const DrawState& st, std::uint32_t firstIndex, std::size_t indexCount,
                    std::span<const float> uniforms) {
  checkThread();
  Command c;
  c.state = st;
  c.firstIndex = firstIndex;
  // Draws indices already in the batch; reserve never merges into such a command, as its indices
  // are not at the batch's end.
  c.indexCount = static_cast<std::uint32_t>(indexCount);
  c.uniformOffset = static_cast<std::uint32_t>(uniformPool_.size());
  uniformPool_.insert(uniformPool_.end(), uniforms.begin(), uniforms.end());
  commands_.push_back(c);
}

// What the GL context has bound during one flush.
struct Device::Bound {
  Texture* target = nullptr;
  // Start values no real state equals, so the first command binds everything.
  Rect scissor{-1, -1, -1, -1};
  const Program* program = nullptr;
  int blend = -1;
  std::array<GLuint, 4> textures{};
  bool texturesKnown = false;
};

void Device::bindTarget(const DrawState& st, Bound& b) {
  if (b.target != st.target) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(*st.target));
    // The viewport covers the whole target; the scissor limits drawing to the command's area.
    glViewport(0, 0, st.target->width, st.target->height);
    b.target = st.target;
    ++g_counters.targetSwitches;
  }
  if (b.scissor != st.scissor) {
    glScissor(st.scissor.x0, st.scissor.y0, st.scissor.width(), st.scissor.height());
    b.scissor = st.scissor;
  }
}

void Device::applyState(const Command& c, Bound& b) {
  const DrawState& st = c.state;
  bindTarget(st, b);
  // A solid draw with no program uses nearest/clamp, whose shader returns the vertex colour for a
  // negative region.
  const Program& p = st.program ? *st.program : *imageProgram(Filter::Nearest, Address::Clamp);
  if (b.program != &p) {
    glUseProgram(p.id);
    b.program = &p;
  }
  // Set on every draw, as the target can change while the program stays.
  glUniform2f(p.viewSize, static_cast<float>(st.target->width), static_cast<float>(st.target->height));
  if (b.blend != static_cast<int>(st.blend)) {
    switch (st.blend) {
      case Blend::SourceOver:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Source-over for premultiplied colour: the source is added as is and the destination is
        // scaled by one minus source alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case Blend::Copy:
        glDisable(GL_BLEND);
        break;
      case Blend::Max:
        glEnable(GL_BLEND);
        glBlendEquation(GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    }
    b.blend = static_cast<int>(st.blend);
  }
  for (std::size_t unit = 0; unit < 4; ++unit) {
    // Only units whose texture differs are rebound, and all four once the bindings are unknown.
    if (b.texturesKnown && b.textures[unit] == st.textures[unit]) continue;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, st.textures[unit]);
  }
  b.textures = st.textures;
  b.texturesKnown = true;
  glActiveTexture(GL_TEXTURE0);
  // Built-in programs take no uniform block.
  if (p.builtin) return;
  const float* block = uniformPool_.data() + c.uniformOffset;
  for (const UniformSlot& u : p.uniforms) {
    const float* v = block + u.offset;
    switch (u.components) {
      case 1:
        glUniform1fv(u.location, u.arraySize, v);
        break;
      case 2:
        glUniform2fv(u.location, u.arraySize, v);
        break;
      case 3:
        glUniform3fv(u.location, u.arraySize, v);
        break;
      default:
        glUniform4fv(u.location, u.arraySize, v);
        break;
    }
  }
  // After the user floats come 22 engine floats: four source regions (16), the destination offset
  // (2) and the destination region (4).
  const float* engineBlock = block + p.userFloats;
  glUniform4fv(p.srcRegion, 4, engineBlock);
  glUniform2fv(p.dstOffset, 1, engineBlock + 16);
  glUniform4fv(p.dstRegion, 1, engineBlock + 18);
}

void Device::flush() {
  if (commands_.empty()) return;
  checkThread();
  glBindVertexArray(vao_);
  // The whole batch's vertices and indices are sent once; every draw then reads them at its own
  // offset.
  if (!vertices_.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
                 indices_.data(), GL_STREAM_DRAW);
  }
  // Scissoring stays on through the batch, so a Clear touches only its area.
  glEnable(GL_SCISSOR_TEST);
  Bound bound;
  for (const Command& c : commands_) {
    switch (c.kind) {
      case Command::Kind::Draw:
        break;
      case Command::Kind::Clear:
        bindTarget(c.state, bound);
        glClearColor(c.color[0], c.color[1], c.color[2], c.color[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        continue;
      case Command::Kind::Upload: {
        const Rect& r = c.state.scissor;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, c.state.target->id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.width(), r.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        uploadPool_.data() + c.uploadOffset);
        // Unit 0's binding changed, so the tracked textures are no longer known.
        bound.texturesKnown = false;
        continue;
      }
      case Command::Kind::Mipmaps: {
        const Rect& r = c.state.scissor;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer(*c.source));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, c.state.target->id);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r.x0, r.y0, r.width(), r.height());
        glGenerateMipmap(GL_TEXTURE_2D);
        // The framebuffer and unit 0 changed, so both are bound anew before the next draw.
        bound.target = nullptr;
        bound.texturesKnown = false;
        continue;
      }
      case Command::Kind::MaskPage: {
        const MaskPage& page = *c.maskPage;
        const Rect& r = page.dirty;
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, page.texture->id);
        // The row length lets a sub-rectangle of the staging page go up with the page's stride.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, page.texture->width);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.width(), r.height(), GL_RED, GL_UNSIGNED_BYTE,
                        page.staging.data() + static_cast<std::size_t>(r.y0) * page.texture->width + r.x0);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        bound.texturesKnown = false;
        continue;
      }
    }
    applyState(c, bound);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(std::uintptr_t{c.firstIndex} * sizeof(std::uint32_t)));
    ++g_counters.drawCalls;
  }
  ++g_counters.flushes;
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  vertices_.clear();
  indices_.clear();
  uniformPool_.clear();
  // A pool that grew past 16 MB gives its memory back; a smaller one keeps it for the next batch.
  if (uploadPool_.capacity() > keptUploadBytes) {
    uploadPool_.release();
  } else {
    uploadPool_.clear();
  }
  commands_.clear();
  // Retired textures go only now, after every command that might read them has run.
  for (auto& t : temporaries_) {
    deleteFramebuffer(t->fbo);
    deleteTextureName(t->id);
    g_counters.textureBytes -= t->bytes();
  }
  temporaries_.clear();
  // Every mask recorded so far has been drawn: the pages are free again, and the next
  // batch starts on the page after the current one.
  bool masksUsed = false;
  for (auto& p : maskPages_) {
    masksUsed = masksUsed || !p->empty();
    // Room handed out is zero, so that shapes can be drawn straight into it.
    const std::size_t side = static_cast<std::size_t>(p->texture->width);
    // Only the dirty rectangle is zeroed, as the rest of the staging page was never handed out.
    for (int row = p->dirty.y0; row < p->dirty.y1; ++row) {
      std::memset(p->staging.data() + static_cast<std::size_t>(row) * side + static_cast<std::size_t>(p->dirty.x0), 0,
                  static_cast<std::size_t>(p->dirty.width()));
    }
    p->shelfY = p->shelfHeight = p->cursorX = 0;
    p->dirty = Rect{};
    p->recorded = false;
  }
  // The ring moves on one page; past its end a new page is made unless at least two exist, then it
  // wraps to 0. With pages 0 and 1 in use on 1, the next batch starts on 0.
  if (masksUsed) {
    ++maskPage_;
    if (maskPage_ >= maskPages_.size() && maskPages_.size() >= minMaskPages) maskPage_ = 0;
  }
}

// ---- Present ----------------------------------------------------------------------------

void Device::present(const Storage& screen, int drawableWidth, int drawableHeight, const Rect& dest) {
  checkThread();
  // Recorded work lands on the screen's storage before it is drawn into the window.
  flush();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 1);
  // The whole window is cleared to opaque black, so anything outside dest stays black.
  glClear(GL_COLOR_BUFFER_BIT);
  if (!screen.texture || dest.empty() || drawableWidth <= 0 || drawableHeight <= 0) return;
  const Texture& t = *screen.texture;
  const float dw = static_cast<float>(drawableWidth), dh = static_cast<float>(drawableHeight);
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  glUseProgram(presentProgram_->id);
  // Window rows count up from the bottom; the screen's top row goes to the top.
  glUniform4f(glGetUniformLocation(presentProgram_->id, "bw_dest"), dest.x0 / dw * 2 - 1, 1 - dest.y0 / dh * 2,
              dest.x1 / dw * 2 - 1, 1 - dest.y1 / dh * 2);
  // The source rectangle uses the storage's offset in its texture, so a screen living on an atlas
  // page presents only its own area.
  glUniform4f(glGetUniformLocation(presentProgram_->id, "bw_src"), screen.x / tw, screen.y / th,
              (screen.x + screen.width) / tw, (screen.y + screen.height) / th);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glBindVertexArray(vao_);
  // The vertex shader makes the four corners from gl_VertexID alone, so the empty vertex array
  // feeds no attributes.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(0);
  ++g_counters.drawCalls;
}

}  // namespace engine::detail

// Custom shaders and their uniform values.

#include "engine/shader.h"

#include <algorithm>

#include "engine/gpu_internal.h"

namespace engine {

// ---- Uniforms -----------------------------------------------------------------------------

void Uniforms::set(std::string_view name, float value) { set(name, std::span<const float>(&value, 1)); }

void Uniforms::set(std::string_view name, std::initializer_list<float> values) {
  set(name, std::span<const float>(values.begin(), values.size()));
}

// The search is linear by name. A value list of the same length is overwritten in place. For a new
// length, the old block is removed, entries stored after it shift down, and the name is appended
// at the end. Example: a at (offset 0, count 2) and b at (2, 3); setting a to one value moves b to
// offset 0 and puts a at (3, 1).
void Uniforms::set(std::string_view name, std::span<const float> values) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
  if (it != entries_.end() && it->count == values.size()) {
    std::copy(values.begin(), values.end(), values_.begin() + it->offset);
    return;
  }
  if (it != entries_.end()) {
    // A new length: drop the old values and append the new ones at the end.
    const std::uint32_t off = it->offset, n = it->count;
    values_.erase(values_.begin() + off, values_.begin() + off + n);
    for (Entry& e : entries_) {
      if (e.offset > off) e.offset -= n;
    }
    entries_.erase(it);
  }
  entries_.push_back(
      Entry{std::string(name), static_cast<std::uint32_t>(values_.size()), static_cast<std::uint32_t>(values.size())});
  values_.insert(values_.end(), values.begin(), values.end());
}

void Uniforms::clear() {
  entries_.clear();
  values_.clear();
}

// Returns the values of the first entry with this name; set keeps at most one entry per name.
std::span<const float> Uniforms::get(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.name == name) return std::span<const float>(values_).subspan(e.offset, e.count);
  }
  return {};
}

// ---- Shader -------------------------------------------------------------------------------

Shader::Shader() = default;
Shader::~Shader() { dispose(); }
// The moved-from Shader keeps a null node_, so its own dispose does nothing.
Shader::Shader(Shader&& o) noexcept : node_(std::move(o.node_)) {}
Shader& Shader::operator=(Shader&& o) noexcept {
  if (this != &o) {
    // The shader held before is released before the other one's node is taken over.
    dispose();
    node_ = std::move(o.node_);
  }
  return *this;
}

// Needs an open device and runs its thread check first. The program is built before any node
// exists, so a failed build leaves no node and does not change the shader counter.
base::Result<Shader> Shader::compile(std::string_view source) {
  detail::Device* d = detail::device();
  if (!d) return base::failf("engine: no window is open to compile shaders in");
  d->checkThread();
  auto program = d->buildProgram(source);
  if (!program) return std::unexpected(program.error());
  Shader s;
  s.node_ = std::make_unique<detail::ShaderNode>();
  s.node_->program = std::move(*program);
  // The device's generation is recorded with the program.
  s.node_->generation = d->generation();
  ++detail::counters().shaders;
  return s;
}

bool Shader::valid() const { return node_ && node_->live(); }

void Shader::dispose() {
  if (!node_) return;
  --detail::counters().shaders;
  // The counter drops whenever a node exists, while the program is handed back to the device only
  // when live() holds.
  if (node_->live()) detail::device()->deleteProgram(std::move(node_->program));
  node_.reset();
}

}  // namespace engine

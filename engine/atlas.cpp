/*
 * Implements the atlas page packer as a tree of Node rectangles. allocate descends from the root
 * to the first leaf that fits, and splits it until one leaf matches the request exactly; that leaf
 * is marked used. free clears the mark and collapses each parent whose two children are both free
 * leaves. Only leaves are ever marked used; inner nodes just cover their children.
 */
#include "engine/atlas_internal.h"

#include <cassert>

namespace engine::detail {

struct Packer::Node {
  Rect r;
  bool used = false;
  Node* parent = nullptr;
  std::unique_ptr<Node> a;
  std::unique_ptr<Node> b;
  bool leaf() const { return !a; }
};

namespace {

// Searches depth-first with child a before b, so the first fit in tree order wins. Example on an
// empty 64x64 page asking for 10x10: the leftovers are 54 and 54, which gives a 10x64 strip; that
// strip then splits into 10x10 (returned) and 10x54.
Packer::Node* allocateIn(Packer::Node* n, int w, int h) {
  if (n->used || n->r.width() < w || n->r.height() < h) return nullptr;
  if (!n->leaf()) {
    if (auto* got = allocateIn(n->a.get(), w, h)) return got;
    return allocateIn(n->b.get(), w, h);
  }
  const int restW = n->r.width() - w, restH = n->r.height() - h;
  if (restW == 0 && restH == 0) {
    n->used = true;
    return n;
  }
  // Split off the longer leftover as a whole strip; the requested rectangle then sits at
  // the top-left of the first child and is split again there when needed.
  auto first = std::make_unique<Packer::Node>();
  auto second = std::make_unique<Packer::Node>();
  if (restW >= restH) {
    first->r = Rect{n->r.x0, n->r.y0, n->r.x0 + w, n->r.y1};
    second->r = Rect{n->r.x0 + w, n->r.y0, n->r.x1, n->r.y1};
  } else {
    first->r = Rect{n->r.x0, n->r.y0, n->r.x1, n->r.y0 + h};
    second->r = Rect{n->r.x0, n->r.y0 + h, n->r.x1, n->r.y1};
  }
  first->parent = n;
  second->parent = n;
  n->a = std::move(first);
  n->b = std::move(second);
  return allocateIn(n->a.get(), w, h);
}

bool freeLeaf(const Packer::Node* n) { return n->leaf() && !n->used; }

}  // namespace

Packer::Packer(int width, int height) : root_(std::make_unique<Node>()) { root_->r = Rect{0, 0, width, height}; }
Packer::~Packer() = default;

Packer::Node* Packer::allocate(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  return allocateIn(root_.get(), width, height);
}

void Packer::free(Node* node) {
  assert(node && node->used && node->leaf());
  node->used = false;
  // Walks upward while both children of p are unused leaves. Resetting them destroys node itself.
  // p, now a free leaf, may then let its own parent merge.
  for (Node* p = node->parent; p && freeLeaf(p->a.get()) && freeLeaf(p->b.get()); p = p->parent) {
    p->a.reset();
    p->b.reset();
  }
}

Rect Packer::rect(const Node* node) { return node->r; }

bool Packer::empty() const { return freeLeaf(root_.get()); }

}  // namespace engine::detail

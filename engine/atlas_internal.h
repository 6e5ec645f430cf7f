#pragma once
// Internal: the rectangle packer behind managed images' shared atlas pages. Pure CPU logic.
//
// A page is a binary tree of rectangles: allocating splits a free leaf into the requested
// rectangle and the rest (one split across each axis, the longer leftover first), and
// freeing merges siblings back into their parent while both are free, so a page that
// empties returns to one free rectangle.

#include <memory>

#include "engine/types.h"

namespace engine::detail {

class Packer {
 public:
  struct Node;

  Packer(int width, int height);
  ~Packer();
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;

  // A free rectangle of exactly width x height, or null when none fits. Sides must be >= 1.
  Node* allocate(int width, int height);
  // Returns a rectangle handed out by `allocate` of this packer.
  void free(Node* node);
  static Rect rect(const Node* node);
  // True when nothing is allocated.
  bool empty() const;

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace engine::detail

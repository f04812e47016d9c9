#pragma once
// Pools of HUD pieces: copies of one template node of the HUD's canvas, reused instead of made
// and destroyed while views come and go.
//
// HudPiecePool hands out the piece put back last (LIFO) and makes a new copy only when none is
// free. HudPiecePoolFixedSize makes all its copies at once and hands them out in turn, whatever
// the piece handed out last time is still doing (the gold pop-ups: the 16th pop-up of a ring of
// 15 reuses the first label).
//
// Pieces live in the canvas, which owns them; the pools keep weak handles, so a piece destroyed
// with its parent is dropped from the free list instead of being handed out again. Main thread
// only.

#include <cstddef>
#include <vector>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class HudPiecePool {
 public:
  using Node = Platform::Canvas::Node;

  // Deactivates the template and makes `initialSize` inactive copies under its parent.
  HudPiecePool(Node& prototype, std::size_t initialSize);

  // A free piece as it was put back (inactive, under the parent it had; `parent` is not applied
  // to it), else a new inactive copy of the template under `parent`, or under the template's
  // parent when none is given. Callers activate and place the piece. Throws std::logic_error when
  // the template has been destroyed and no piece is free.
  Node& Allocate(Node* parent = nullptr);
  // Deactivates the piece and puts it on the free list.
  void Deallocate(Node& piece);

  std::size_t FreeCount() const noexcept { return m_objects.size(); }
  Node* Prototype() const noexcept { return m_prototype.Get(); }

 private:
  Node& MakeCopy(Node* parent);

  Platform::Canvas::NodeHandle m_prototype;
  std::vector<Platform::Canvas::NodeHandle> m_objects;
};

class HudPiecePoolFixedSize {
 public:
  using Node = Platform::Canvas::Node;

  // Makes `size` copies of the template under its parent, each deactivated. Throws
  // std::invalid_argument for a size of 0.
  HudPiecePoolFixedSize(Node& prototype, std::size_t size);

  // The next piece of the ring, activated. Null when that piece has been destroyed (with its
  // parent); the ring still moves on.
  Node* GetOne();

  std::size_t Size() const noexcept { return m_objects.size(); }
  std::size_t Pointer() const noexcept { return m_pointer; }
  Node* Piece(std::size_t index) const { return m_objects.at(index).Get(); }

 private:
  std::vector<Platform::Canvas::NodeHandle> m_objects;
  std::size_t m_pointer = 0;
};

}  // namespace VORN::Engine::QVBridge

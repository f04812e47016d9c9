/*
 * Reuses copies of a template node in two ways. HudPiecePool keeps a stack of free pieces that
 * Allocate takes from and Deallocate refills; pieces in use are not tracked. HudPiecePoolFixedSize
 * keeps handles to its whole ring and only moves an index, so nothing is put back.
 */
#include "Engine/Ui/Hud/HudPiecePool.h"

#include <stdexcept>

namespace VORN::Engine::QVBridge {

namespace {

Platform::Canvas::Node& ParentOf(Platform::Canvas::Node& node) {
  // The canvas root has no parent; a template at the root copies under the root itself.
  return node.Parent() != nullptr ? *node.Parent() : node;
}

}  // namespace

HudPiecePool::HudPiecePool(Node& prototype, std::size_t initialSize) : m_prototype(prototype.Handle()) {
  prototype.SetActive(false);
  m_objects.reserve(initialSize);
  for (std::size_t i = 0; i < initialSize; ++i) m_objects.push_back(MakeCopy(nullptr).Handle());
}

HudPiecePool::Node& HudPiecePool::MakeCopy(Node* parent) {
  Node* prototype = m_prototype.Get();
  if (prototype == nullptr) throw std::logic_error("the HUD piece template has been destroyed");
  // The copy is inactive because the template is.
  return prototype->OwnerCanvas().Instantiate(*prototype, parent != nullptr ? *parent : ParentOf(*prototype));
}

HudPiecePool::Node& HudPiecePool::Allocate(Node* parent) {
  // Handles of destroyed pieces are discarded on the way, so FreeCount may count pieces that can
  // no longer be handed out.
  while (!m_objects.empty()) {
    Node* piece = m_objects.back().Get();
    m_objects.pop_back();
    if (piece != nullptr) return *piece;
  }
  return MakeCopy(parent);
}

// A piece must be put back once per Allocate, as the list is not searched for duplicates.
void HudPiecePool::Deallocate(Node& piece) {
  piece.SetActive(false);
  m_objects.push_back(piece.Handle());
}

HudPiecePoolFixedSize::HudPiecePoolFixedSize(Node& prototype, std::size_t size) {
  if (size == 0) throw std::invalid_argument("a fixed-size HUD piece pool needs at least one piece");
  m_objects.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    Node& copy = prototype.OwnerCanvas().Instantiate(prototype, ParentOf(prototype));
    copy.SetActive(false);
    m_objects.push_back(copy.Handle());
  }
}

HudPiecePoolFixedSize::Node* HudPiecePoolFixedSize::GetOne() {
  // The wrap happens on entry, so the index may equal the size between calls: with 15 pieces it is
  // 15 after the 15th call, and the 16th starts again at 0.
  if (m_pointer == m_objects.size()) m_pointer = 0;
  Node* piece = m_objects[m_pointer].Get();
  ++m_pointer;
  if (piece != nullptr) piece->SetActive(true);
  return piece;
}

}  // namespace VORN::Engine::QVBridge

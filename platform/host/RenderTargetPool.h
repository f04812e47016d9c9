#pragma once
// Temporary render targets borrowed for the length of one pass and handed back: a released
// target waits in the pool and the next request of the same description takes it again, so a
// pass run every showing makes its scratch targets once. The pool owns every target it made and
// destroys them with itself (or on Clear), so it must not outlive its renderer. Main thread only.

#include <vector>

#include "platform/host/Renderer.h"

namespace VORN::Platform::Host {

class RenderTargetPool {
 public:
  explicit RenderTargetPool(Renderer& renderer) noexcept : m_renderer(renderer) {}
  ~RenderTargetPool() { Clear(); }
  RenderTargetPool(const RenderTargetPool&) = delete;
  RenderTargetPool& operator=(const RenderTargetPool&) = delete;

  // A free target of exactly `desc` (the first released), else a new one; 0 when the renderer
  // refuses the description.
  RenderTargetId Get(const RenderTargetDesc& desc);
  // Hands a borrowed target back. Ids the pool did not lend (0 included) are ignored.
  void Release(RenderTargetId target);
  // Destroys every target the pool made, free or borrowed.
  void Clear();

  std::size_t FreeCount() const noexcept;
  std::size_t Count() const noexcept { return m_entries.size(); }

 private:
  struct Entry {
    RenderTargetId Target = 0;
    RenderTargetDesc Desc;
    bool Borrowed = false;
  };
  Renderer& m_renderer;
  std::vector<Entry> m_entries;  // in the order they were made
};

}  // namespace VORN::Platform::Host

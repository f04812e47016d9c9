/*
 * Keeps a list of targets with a borrowed flag, searched from the front, so a request reuses a
 * free match before asking the renderer for a new one.
 */
#include "platform/host/RenderTargetPool.h"

#include <algorithm>

namespace VORN::Platform::Host {

RenderTargetId RenderTargetPool::Get(const RenderTargetDesc& desc) {
  for (Entry& entry : m_entries) {
    if (!entry.Borrowed && entry.Desc == desc) {
      entry.Borrowed = true;
      return entry.Target;
    }
  }
  const RenderTargetId target = m_renderer.CreateRenderTarget(desc);
  // A refused request is not recorded, so the same description is tried again next time.
  if (target != 0) m_entries.push_back({target, desc, true});
  return target;
}

void RenderTargetPool::Release(RenderTargetId target) {
  for (Entry& entry : m_entries) {
    if (entry.Target == target && target != 0) entry.Borrowed = false;
  }
}

// Ids still lent out become invalid here.
void RenderTargetPool::Clear() {
  for (const Entry& entry : m_entries) m_renderer.DestroyRenderTarget(entry.Target);
  m_entries.clear();
}

std::size_t RenderTargetPool::FreeCount() const noexcept {
  return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return !e.Borrowed; }));
}

}  // namespace VORN::Platform::Host

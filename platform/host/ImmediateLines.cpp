/*
 * Gathers vertices for line drawing into lists opened by Begin and closed by End, and hands out
 * materials stamped with the renderer's serial.
 */
#include "platform/host/Renderer.h"

namespace VORN::Platform::Host {

std::optional<LineMaterial> ImmediateLines::CreateMaterial(std::string_view shader) const {
  if (!m_renderer || shader != CameraLineShader || !m_renderer->HasShader(shader)) return std::nullopt;
  return LineMaterial{CameraLineShader, m_renderer->Serial()};
}

void ImmediateLines::Begin(const LineMaterial& material) {
  // A list left open is closed first, so its odd vertex cannot shift this one's pairs.
  if (m_inList) End();
  if (!Accepts(material)) return;  // a material of another renderer draws nothing here
  m_inList = true;
  m_listStart = m_vertices.size();
}

void ImmediateLines::End() {
  if (!m_inList) return;
  m_inList = false;
  if ((m_vertices.size() - m_listStart) % 2 != 0) m_vertices.pop_back();
}

void ImmediateLines::Clear() noexcept {
  m_vertices.clear();
  m_inList = false;
  m_listStart = 0;
}

}  // namespace VORN::Platform::Host

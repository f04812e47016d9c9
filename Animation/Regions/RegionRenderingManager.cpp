#include "Animation/Regions/RegionRenderingManager.h"

#include <algorithm>
#include <span>

#include "platform/device/Device.h"

namespace VORN::Engine::Presentation {

RegionRenderingManager::RegionRenderingManager(Platform::Host::Renderer& renderer) : m_renderer(&renderer) {}

RegionRenderingManager::~RegionRenderingManager() = default;

void RegionRenderingManager::Init() {
  m_useInstancing = Platform::Device::Facts().SupportsInstancing;
  // The quad's data is always dropped from memory once uploaded; no batch mesh is needed.
  m_meshes.Make(*m_renderer, true, 0);
  m_regionMaterial = Platform::Host::Material(std::string(RegionShader));
  m_regionMaterial.SetInstancingEnabled(m_useInstancing);
  if (m_useInstancing) {
    m_regionMaterial.EnableKeyword(Platform::Host::InstancingKeyword);
  } else {
    m_regionMaterial.DisableKeyword(Platform::Host::InstancingKeyword);
  }
  m_renderingMatrices.clear();
  m_isInited = true;
}

void RegionRenderingManager::AddMatrices(Vector3 position, Vector3 scale) {
  m_renderingMatrices.push_back(TranslationScale(position + Vector3{0.0f, HeightOffset, 0.0f}, scale));
}

void RegionRenderingManager::Update() {
  if (!m_isInited || m_renderingMatrices.empty()) return;
  const std::span<const Matrix4> all(m_renderingMatrices);
  if (m_useInstancing) {
    const auto limit = static_cast<std::size_t>(Platform::Host::MaxInstancesPerDraw);
    for (std::size_t first = 0; first < all.size(); first += limit) {
      m_renderer->DrawMeshInstanced(QuadMesh(), m_regionMaterial, Platform::Host::DrawPass::Main,
                                    all.subspan(first, std::min(limit, all.size() - first)), m_noProperties);
    }
  } else {
    for (const Matrix4& matrix : all)
      m_renderer->DrawMesh(QuadMesh(), m_regionMaterial, Platform::Host::DrawPass::Main, matrix, m_noProperties);
  }
}

}  // namespace VORN::Engine::Presentation

/*
 * Captures the screen into a full-size and a half-size target, blurs the smaller one with repeated
 * pairs of blits, and gives both textures to the material that Draw places in front of the camera.
 * The texture and blend setters and the capture run Init first, which does its work once. A
 * capture can complete at once or later; in the later case its callback assigns the textures
 * itself. Disabling drops targets and images, after which Draw has nothing to show until an image
 * is set again.
 */
#include "Animation/Blur/BackgroundQuad.h"

namespace VORN::ZQ_AnimationSystem {

Host::MeshData BackgroundQuad::QuadMeshData() {
  Host::MeshData data;
  data.Positions = {{-0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}};
  data.Uv0 = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
  // The triangles share the diagonal between corners 1 and 2 and are wound the same way, so both
  // face the same side.
  data.Indices = {0, 1, 2, 3, 2, 1};
  return data;
}

BackgroundQuad::BackgroundQuad(BlurServices services)
    : m_services(std::move(services)), m_alive(std::make_shared<bool>(true)) {}

// A waiting capture holds a plain pointer to this object, so the shared flag is cleared first to
// mark it as gone.
BackgroundQuad::~BackgroundQuad() {
  *m_alive = false;
  ReleaseTargets();
  // Only the mesh Init made is destroyed; one assigned to QuadMesh from outside stays its owner's.
  if (m_services.Renderer) m_services.Renderer->DestroyMesh(m_ownMesh);
}

void BackgroundQuad::Init() {
  if (m_isInit) return;
  m_isInit = true;
  // Recorded once, and Draw depends on it, so the main camera must exist when Init first runs.
  m_hasCamera = m_services.MainCamera && m_services.MainCamera() != nullptr;
  m_blurMat = MakeBlurMaterial();
  if (!BackgroundMat) BackgroundMat.emplace(std::string(BackgroundShader));
  if (QuadMesh == 0 && m_services.Renderer) {
    m_ownMesh = m_services.Renderer->CreateMesh(QuadMeshData());
    QuadMesh = m_ownMesh;
  }
}

void BackgroundQuad::SetTexture(Host::TextureId texture) {
  Init();
  // Draw tests this field, not the material, to decide whether there is something to show.
  BackgroundImage = texture;
  BackgroundMat->SetTexture("_MainTex", texture);
}

void BackgroundQuad::SetBlend(float blendValue) {
  Init();
  BackgroundMat->SetFloat("_BlendValue", blendValue);
}

void BackgroundQuad::SetBlurScreenAsTexture() {
  Init();
  // Cleared first so that, if there is no renderer, the return below leaves Draw with no image.
  BackgroundImage = 0;
  BackgroundBlurImage = 0;
  RenderToTarget();
  if (!m_services.Renderer) return;
  BackgroundImage = m_services.Renderer->RenderTargetTexture(m_targetTexture);
  BackgroundBlurImage = m_services.Renderer->RenderTargetTexture(m_blurTexture);
  BackgroundMat->SetTexture("_MainTex", BackgroundImage);
  BackgroundMat->SetTexture("_SecondTex", BackgroundBlurImage);
}

void BackgroundQuad::RenderToTarget() {
  Init();
  // A capture that waits (with the UI, before the camera's next render; without it, for the
  // next render into the off-screen target) runs after the images were taken above: it shows
  // its result itself, or the first showing would stay empty.
  CaptureForBlur(m_services, BlurUI, m_alive, [this](Host::RenderTargetId source, bool deferred) {
    RenderToTargetCall(source);
    // A quad disabled while the capture was waiting must keep its images at 0.
    if (deferred && m_enabled && m_services.Renderer) {
      BackgroundImage = m_services.Renderer->RenderTargetTexture(m_targetTexture);
      BackgroundBlurImage = m_services.Renderer->RenderTargetTexture(m_blurTexture);
      BackgroundMat->SetTexture("_MainTex", BackgroundImage);
      BackgroundMat->SetTexture("_SecondTex", BackgroundBlurImage);
    }
  });
}

void BackgroundQuad::RenderToTargetCall(Host::RenderTargetId source) {
  PostEffects* postEffects = m_services.FindPostEffects ? m_services.FindPostEffects() : nullptr;
  if (!postEffects || !postEffects->UseTempRt() || source == 0) return;
  if (!m_services.Renderer || !m_services.Pool || !m_services.ScreenSize) return;
  Host::Renderer& renderer = *m_services.Renderer;
  const Host::ScreenSize screen = m_services.ScreenSize();
  const Host::RenderTargetDesc full{screen.Width, screen.Height};
  // A 1920 x 1080 screen gives 960 x 540. Integer division turns a side of 1 into 0, the case
  // handled below.
  const Host::RenderTargetDesc half{screen.Width / 2, screen.Height / 2};
  // An id of 0 means not created; existing targets are reused until ReleaseTargets.
  if (m_targetTexture == 0) m_targetTexture = renderer.CreateRenderTarget(full);
  if (m_blurTexture == 0) m_blurTexture = renderer.CreateRenderTarget(half);
  if (m_targetTexture == 0 || m_blurTexture == 0) {
    // A screen too small to halve (or too large for a texture): no half capture to show.
    ReleaseTargets();
    return;
  }
  const Host::RenderTargetId temporary = m_services.Pool->Get(half);
  renderer.Blit(source, m_targetTexture, nullptr, 0);
  renderer.Blit(source, m_blurTexture, nullptr, 0);
  // Each round blurs into the temporary target and back, so the result always ends in
  // m_blurTexture; BlurTimes = 2 makes four blits. Without a temporary target the half-size copy
  // stays unblurred.
  if (temporary != 0) {
    for (int i = 0; i < BlurTimes; ++i) {
      renderer.Blit(m_blurTexture, temporary, &m_blurMat, BlurFirstPass);
      renderer.Blit(temporary, m_blurTexture, &m_blurMat, BlurSecondPass);
    }
  }
  m_services.Pool->Release(temporary);
}

void BackgroundQuad::SetEnabled(bool enabled) {
  // Enabling a quad that is already enabled keeps its current capture.
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  if (!enabled) {
    ReleaseTargets();
    BackgroundImage = 0;
    BackgroundBlurImage = 0;
    if (BackgroundMat) {
      // The material must not go on referring to textures of the targets just released.
      BackgroundMat->SetTexture("_MainTex", 0);
      BackgroundMat->SetTexture("_SecondTex", 0);
    }
  }
}

void BackgroundQuad::Draw() {
  if (!m_enabled || BackgroundImage == 0 || QuadMesh == 0 || !BackgroundMat || !m_hasCamera) return;
  if (!m_services.Renderer || !m_services.MainCamera) return;
  const Host::Camera* camera = m_services.MainCamera();
  if (!camera) return;
  // With the camera at the origin, looking along +z with a near plane of 0.3, this is (0, 0, 0.3).
  const Platform::Vector3 at = camera->Position + camera->Forward() * camera->NearClipPlane;
  Host::Matrix4 matrix;
  matrix.At(0, 3) = at.x;
  matrix.At(1, 3) = at.y;
  matrix.At(2, 3) = at.z;
  m_services.Renderer->DrawMesh(QuadMesh, *BackgroundMat, Host::DrawPass::Main, matrix, {});
}

void BackgroundQuad::ReleaseTargets() {
  if (!m_services.Renderer) return;
  m_services.Renderer->DestroyRenderTarget(m_targetTexture);
  m_services.Renderer->DestroyRenderTarget(m_blurTexture);
  // Zeroed so that the next capture creates new targets instead of drawing into destroyed ones.
  m_targetTexture = 0;
  m_blurTexture = 0;
}

}  // namespace VORN::ZQ_AnimationSystem

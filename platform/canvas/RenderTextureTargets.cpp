/*
 * Keeps a map from texture Id to what the renderer made for it: a render target, or an uploaded
 * picture. TargetFor creates and replaces targets, while TextureFor only looks them up but uploads
 * a picture on first use through PictureFor. Entries hold bare renderer ids that free nothing by
 * themselves, so each path that drops an entry calls Destroy first.
 */
#include "platform/canvas/RenderTextureTargets.h"

namespace VORN::Platform::Canvas {

RenderTextureTargets::~RenderTextureTargets() {
  for (const auto& [id, entry] : m_entries) Destroy(entry);
}

// Frees the renderer's side only, skipping ids of 0; the caller still has to erase the entry.
void RenderTextureTargets::Destroy(const Entry& entry) {
  if (entry.Picture != 0) m_renderer->DestroyTexture(entry.Picture);
  if (entry.Target != 0) m_renderer->DestroyRenderTarget(entry.Target);
}

Host::TextureId RenderTextureTargets::PictureFor(const std::shared_ptr<RenderTexture>& texture) {
  const auto it = m_entries.find(texture->Id);
  if (it != m_entries.end()) {
    // An expired weak pointer locks to null and so never equals the live texture, which keeps a
    // reused Id from returning another object's picture.
    if (it->second.Texture.lock() == texture) return it->second.Picture;
    Destroy(it->second);
    m_entries.erase(it);
  }
  const Host::ImageView view{texture->Width, texture->Height, *texture->Pixels};
  const Host::TextureId picture =
      view.IsValid() ? m_renderer->CreateTexture(view, texture->Bilinear ? Host::TextureFilter::Bilinear : Host::TextureFilter::Point) : 0;
  // Kept even when refused, so a refused picture is not offered to the renderer every frame.
  m_entries.emplace(texture->Id, Entry{texture, 0, DescriptionOf(*texture), picture});
  return picture;
}

Host::RenderTargetDesc RenderTextureTargets::DescriptionOf(const RenderTexture& texture) noexcept {
  Host::RenderTargetDesc desc;
  desc.Width = texture.Width;
  desc.Height = texture.Height;
  desc.Format = Host::RenderTargetFormat::Rgba8;
  // Requests of 1 to 16 bits become 16 and larger ones 24, so a change from 8 to 16 gives an equal
  // description and keeps the target.
  desc.DepthBits = texture.DepthBits <= 0 ? 0 : texture.DepthBits <= 16 ? 16 : 24;
  desc.Filter = texture.Bilinear ? Host::TextureFilter::Bilinear : Host::TextureFilter::Point;
  return desc;
}

Host::RenderTargetId RenderTextureTargets::TargetFor(const std::shared_ptr<RenderTexture>& texture) {
  if (!texture || texture->Pixels) return 0;
  const Host::RenderTargetDesc desc = DescriptionOf(*texture);
  const auto it = m_entries.find(texture->Id);
  if (it != m_entries.end()) {
    // The same Id over another texture object, or one changed in place: the old target goes.
    if (it->second.Desc == desc && it->second.Texture.lock() == texture) return it->second.Target;
    Destroy(it->second);
    m_entries.erase(it);
  }
  const Host::RenderTargetId target = m_renderer->CreateRenderTarget(desc);
  // A refusal leaves no entry, so the next call asks the renderer again.
  if (target == 0) return 0;
  m_entries.emplace(texture->Id, Entry{texture, target, desc});
  return target;
}

Host::TextureId RenderTextureTargets::TextureFor(const std::shared_ptr<RenderTexture>& texture) {
  if (!texture) return 0;
  if (texture->Pixels) return PictureFor(texture);
  const auto it = m_entries.find(texture->Id);
  // A description that no longer matches gives 0 here until TargetFor has remade the target.
  if (it == m_entries.end() || it->second.Picture != 0 || it->second.Desc != DescriptionOf(*texture) || it->second.Texture.lock() != texture) return 0;
  return m_renderer->RenderTargetTexture(it->second.Target);
}

void RenderTextureTargets::Collect() {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->second.Texture.expired()) {
      Destroy(it->second);
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace VORN::Platform::Canvas

/*
 * Wraps a decoded image as the host renderer's view of width, height and pixels, and creates a
 * texture from that view; point filtering is kept and other modes become bilinear.
 */
#include "Engine/Presentation/Textures/TextureUpload.h"

namespace VORN::Engine::Presentation {

Platform::Host::ImageView ViewOf(const QVBridge::Texture2D& texture) {
  return {texture.Width, texture.Height, texture.Pixels};
}

Platform::Host::TextureId UploadTexture(Platform::Host::Renderer& renderer, const QVBridge::Texture2D& texture) {
  const auto filter = texture.Filter == QVBridge::FilterMode::Point ? Platform::Host::TextureFilter::Point
                                                                    : Platform::Host::TextureFilter::Bilinear;
  return renderer.CreateTexture(ViewOf(texture), filter);
}

}  // namespace VORN::Engine::Presentation

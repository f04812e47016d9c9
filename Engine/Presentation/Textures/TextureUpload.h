#pragma once
// Decoded images (the level's custom images and the catalogue's sprites, decoded by the loader's
// media decoders) become textures of the host renderer.

#include "Engine/Data/Loading/CustomMedia.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Presentation {

// A view of the texture's pixels as the host layer takes them (RGBA rows from the top).
Platform::Host::ImageView ViewOf(const QVBridge::Texture2D& texture);
// The renderer's texture of a decoded image, filtered as the image asks (trilinear is drawn
// bilinear); 0 when the renderer refuses it (empty, or larger than it takes).
Platform::Host::TextureId UploadTexture(Platform::Host::Renderer& renderer, const QVBridge::Texture2D& texture);

}  // namespace VORN::Engine::Presentation

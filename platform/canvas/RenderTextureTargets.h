#pragma once
// The renderer's targets behind a canvas's render textures: one colour target (with a depth
// buffer when the texture asks for one: 16 bits up to 16 asked, else 24) per RenderTexture Id,
// made on first use by whoever draws into it, sampled with point or bilinear filtering as the
// texture says. A picture texture (one with its own pixels) gets a plain texture of them instead,
// uploaded on first use, and never a target. Textures are tracked weakly: Collect destroys the target of every texture that
// is gone, and a texture whose size, depth or filter no longer matches its target gets a new one.
//
// Ownership: the targets are the renderer's and this class's; the renderer must outlive it.
// Lookups go by Id in a sorted map, so nothing depends on addresses. Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/canvas/CanvasDrawer.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/host/Renderer.h"

namespace VORN::Platform::Canvas {

class RenderTextureTargets final : public RenderTextureSource {
 public:
  explicit RenderTextureTargets(Host::Renderer& renderer) noexcept : m_renderer(&renderer) {}
  ~RenderTextureTargets() override;
  RenderTextureTargets(const RenderTextureTargets&) = delete;
  RenderTextureTargets& operator=(const RenderTextureTargets&) = delete;

  // The texture's target, made now if it has none; 0 when the renderer refuses the size (a
  // side below 1 or above its largest) and for a picture.
  Host::RenderTargetId TargetFor(const std::shared_ptr<RenderTexture>& texture);
  // The colour texture of the texture's target when one has been made (something drew into
  // it), else 0: a raw image then shows its colour, never undrawn pixels. A picture's uploaded
  // texture (0 when the renderer refuses it).
  Host::TextureId TextureFor(const std::shared_ptr<RenderTexture>& texture) override;
  // True for a target (a camera draws its rows from the bottom), false for a picture.
  bool RowsFromBottom(const std::shared_ptr<RenderTexture>& texture) override { return texture && !texture->Pixels; }
  // Destroys the targets of textures that are gone.
  void Collect();

  std::size_t Count() const noexcept { return m_entries.size(); }

  // The target a texture asks for.
  static Host::RenderTargetDesc DescriptionOf(const RenderTexture& texture) noexcept;

 private:
  struct Entry {
    std::weak_ptr<RenderTexture> Texture;
    Host::RenderTargetId Target = 0;
    Host::RenderTargetDesc Desc;
    Host::TextureId Picture = 0;  // a picture's texture (then there is no target)
  };
  void Destroy(const Entry& entry);
  Host::TextureId PictureFor(const std::shared_ptr<RenderTexture>& texture);
  Host::Renderer* m_renderer;
  std::map<std::uint64_t, Entry> m_entries;  // by RenderTexture::Id
};

}  // namespace VORN::Platform::Canvas

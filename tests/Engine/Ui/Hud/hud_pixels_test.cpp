// The HUD in real pixels from the headless GL backend: the sample's HUD asset on the HUD
// presenter's canvas, drawn over the frame as `vorn play` draws it: the gold counter's text
// shows inside the rectangle its node has, and nowhere else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/assets/AssetCatalog.h"
#include "Engine/Host/HudPresenter.h"
#include "platform/host/egl/EglBackend.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {
namespace {

constexpr int Width = 1334;
constexpr int Height = 750;

// Pixels of two frames that differ, inside and outside a screen rectangle.
std::pair<int, int> Changed(const Platform::Host::Image& a, const Platform::Host::Image& b, const Platform::Canvas::Rect& rect) {
  int inside = 0, outside = 0;
  for (int y = 0; y < a.Height; ++y)
    for (int x = 0; x < a.Width; ++x) {
      const Platform::Host::Rgba8 p = a.AtScreen(x, y), q = b.AtScreen(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) < 24) continue;
      const bool in = x >= rect.X && x < rect.X + rect.Width && y >= rect.Y && y < rect.Y + rect.Height;
      ++(in ? inside : outside);
    }
  return {inside, outside};
}

TEST(HudPixels, TheGoldCounterDrawsItsTextInsideItsRectangle) {
  RegisterMediaAssetTypes();
  const auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR);
  auto backend = Platform::Host::EglBackend::Create({Platform::Host::ScreenSize{Width, Height}, {}, std::nullopt});
  Platform::Host::Renderer& renderer = backend->GetRenderer();
  HudPresenter presenter(renderer);
  Platform::Canvas::Canvas& canvas = presenter.Canvas();
  canvas.SetScreenSize({static_cast<float>(Width), static_cast<float>(Height)});
  const auto asset = HudAsset::Load(*catalog, canvas.Root(), [&renderer](const Platform::Host::ImageView& image) {
    return renderer.CreateTexture(image, Platform::Host::TextureFilter::Bilinear);
  });
  Animation::Tweening::TweenEngine tweens;
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  UiManager::Setup setup;
  setup.Canvas = &canvas;
  setup.Asset = asset.get();
  setup.Tweens = &tweens;
  setup.Preferences = &preferences;
  UiManager hub(setup);

  Platform::Canvas::Node* gold = asset->Reference("m_goldText");
  ASSERT_NE(gold, nullptr);
  Platform::Canvas::Text* label = gold->FirstTextInChildren(true);
  ASSERT_NE(label, nullptr);
  // Two frames each: the first puts new glyphs into the atlas, the second draws them steadily.
  const auto draw = [&] {
    for (int i = 0; i < 2; ++i) {
      renderer.BeginFrame(Width, Height, Platform::Host::Colors::Black);
      presenter.Render(Width, Height);
      renderer.EndFrame();
    }
    Platform::Host::Image frame;
    EXPECT_TRUE(renderer.ReadPixels(frame));
    return frame;
  };
  // The label's screen rectangle, from its node's placement.
  const Platform::Canvas::Rect local = gold->LocalRect();
  const Platform::Canvas::Affine2D toScreen = gold->LocalToScreen();
  const Platform::Vector2 low = toScreen.Apply({local.X, local.Y});
  const Platform::Vector2 high = toScreen.Apply({local.X + local.Width, local.Y + local.Height});
  const Platform::Canvas::Rect inside{low.x, low.y, high.x - low.x, high.y - low.y};

  label->Value.clear();
  const Platform::Host::Image empty = draw();
  label->Value = "1234";
  const Platform::Host::Image shown = draw();
  const auto [in, out] = Changed(empty, shown, inside);
  EXPECT_GT(in, 200) << "the digits show inside the label's rectangle";
  EXPECT_EQ(out, 0) << "and nowhere else";

}

}  // namespace
}  // namespace VORN::Engine::QVBridge

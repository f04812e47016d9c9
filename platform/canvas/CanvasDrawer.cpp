#include "platform/canvas/CanvasDrawer.h"

namespace VORN::Platform::Canvas {

namespace {

Host::Color Times(Host::Color a, Host::Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

void CanvasDrawer::Draw(Canvas& canvas, UiDrawList& out) {
  // Buttons first: each puts its state colour on its target image, wherever that image is drawn.
  Walk::ForEachActive(canvas, m_stack, [](const Walk::Visit& v) {
    Node& node = *v.At;
    if (!node.ButtonComponent) return true;
    Button& button = *node.ButtonComponent;
    Node* target = button.Target.Get();
    if (target == nullptr) target = &node;
    if (target->ImageComponent) {
      target->ImageComponent->StateTint = button.StateColor(button.Interactable && v.Interactable);
    }
    return true;
  });

  TextDrawer* texts = canvas.Texts();
  const UiClip noClip;
  Walk::ForEachActive(canvas, m_stack, [&](const Walk::Visit& v) {
    if (v.Alpha <= 0.0f) return false;  // nothing below shows
    const Node& node = *v.At;
    if (node.ImageComponent && node.ImageComponent->Enabled) {
      const Image& image = *node.ImageComponent;
      ImageGeometry geometry;
      geometry.X = v.Local.X;
      geometry.Y = v.Local.Y;
      geometry.Width = v.Local.Width;
      geometry.Height = v.Local.Height;
      geometry.Sprite = image.Sprite.get();
      geometry.Tint = Times(image.Color, image.StateTint);
      geometry.Tint.a *= v.Alpha;
      geometry.Type = image.Type;
      geometry.Method = image.Method;
      geometry.FillOrigin = image.FillOrigin;
      geometry.FillAmount = image.FillAmount;
      geometry.FillClockwise = image.FillClockwise;
      geometry.FillCenter = image.FillCenter;
      geometry.PreserveAspect = image.PreserveAspect;
      geometry.Material = image.Grey ? UiMaterial::Grey : UiMaterial::Default;
      m_images->Append(geometry, v.ToScreen, noClip, out);
    }
    if (texts != nullptr && node.TextComponent && node.TextComponent->Enabled && !node.TextComponent->Value.empty()) {
      const Text& text = *node.TextComponent;
      texts->Append(text.Value, text.Style, v.Local.X, v.Local.Y, v.Local.Width, v.Local.Height, v.ToScreen, v.Alpha,
                    noClip, out);
    }
    return true;
  });
}

}  // namespace VORN::Platform::Canvas

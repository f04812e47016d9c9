/*
 * Draws the tree in two passes over the active nodes. The first writes display state into the
 * nodes (button tints and sprites, input field values, drop-down captions); the second reads it
 * and appends triangles. They cannot be merged, because a button may target an image that the walk
 * reaches before the button itself. Both passes reuse m_stack, and m_cuts holds the reverse masks
 * whose cut is still open during the second.
 */
#include "platform/canvas/CanvasDrawer.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas/EventSystem.h"

namespace VORN::Platform::Canvas {

namespace {

Host::Color Times(Host::Color a, Host::Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The node's rectangle as two screen triangles, uv from (u0, v0) at its bottom-left to (u1, v1)
// at its top-right.
void ScreenQuad(const Walk::Visit& v, float u0, float v0, float u1, float v1, Host::Color tint, UiVertex (&quad)[6]) {
  const Rect& r = v.Local;
  // Each corner is transformed on its own, so a rotated node gives a rotated quad rather than its
  // bounding box.
  const Vector2 bl = v.ToScreen.Apply({r.X, r.Y});
  const Vector2 br = v.ToScreen.Apply({r.X + r.Width, r.Y});
  const Vector2 tr = v.ToScreen.Apply({r.X + r.Width, r.Y + r.Height});
  const Vector2 tl = v.ToScreen.Apply({r.X, r.Y + r.Height});
  const UiVertex a{bl.x, bl.y, u0, v0, tint}, b{br.x, br.y, u1, v0, tint}, c{tr.x, tr.y, u1, v1, tint},
      d{tl.x, tl.y, u0, v1, tint};
  quad[0] = a, quad[1] = b, quad[2] = c, quad[3] = a, quad[4] = c, quad[5] = d;
}

// The search starts at the parent, so a node does not count as below itself.
bool IsBelow(const Node& node, const Node* ancestor) noexcept {
  for (const Node* at = node.Parent(); at != nullptr; at = at->Parent()) {
    if (at == ancestor) return true;
  }
  return false;
}

}  // namespace

void CanvasDrawer::Draw(Canvas& canvas, UiDrawList& out) {
  // An open drop-down list lies above the rest (or closes once its drop-down went away).
  KeepDropdownListOnTop(canvas);
  // Buttons first: each puts its state colour on its target image, wherever that image is drawn.
  // Input fields show their values in the same pass.
  Walk::ForEachActive(canvas, m_stack, [](const Walk::Visit& v) {
    Node& node = *v.At;
    if (node.InputComponent) ShowInputFieldValue(*node.InputComponent);
    if (node.DropdownComponent) ShowDropdownCaption(node);
    if (!node.ButtonComponent) return true;
    Button& button = *node.ButtonComponent;
    Node* target = button.Target.Get();
    if (target == nullptr) target = &node;
    if (target->ImageComponent) {
      // Both must hold: the button's own switch and the state the walk hands down for this node.
      const bool interactable = button.Interactable && v.Interactable;
      Image& image = *target->ImageComponent;
      if (button.Transition == Button::TransitionType::SpriteSwap) {
        // White leaves the image's own colour unchanged when the second pass multiplies the two,
        // and a null StateSprite makes it fall back to the normal sprite.
        image.StateTint = {1.0f, 1.0f, 1.0f, 1.0f};
        image.StateSprite = interactable ? nullptr : button.DisabledSprite;
      } else {
        image.StateTint = button.StateColor(interactable);
        // Drops a sprite left over from a time when the button used SpriteSwap.
        image.StateSprite = nullptr;
      }
    }
    return true;
  });

  TextDrawer* texts = canvas.Texts();
  m_cuts.clear();
  Walk::ForEachActive(canvas, m_stack, [&](const Walk::Visit& v) {
    const Node& node = *v.At;
    // Reverse masks whose subtree has ended give their cut back.
    while (!m_cuts.empty() && !IsBelow(node, m_cuts.back().Mask)) {
      // Innermost first, with the quad and clip of the matching Cut so that the same area is
      // restored. A node that follows two nested masks closes both before it draws. This comes
      // before the alpha test, so a fully transparent node closes them too.
      out.AddStencil(UiStencil::Uncut, m_cuts.back().Quad, m_cuts.back().Clip);
      m_cuts.pop_back();
    }
    // A reverse mask on such a node is skipped as well and cuts nothing.
    if (v.Alpha <= 0.0f) return false;  // nothing below shows
    const bool mask = node.MaskComponent && node.MaskComponent->Enabled;
    // ShowGraphic matters only while the mask is enabled; a node with a disabled mask or none
    // draws its images as usual.
    const bool graphic = !mask || node.MaskComponent->ShowGraphic;
    if (graphic && node.ImageComponent && node.ImageComponent->Enabled) {
      const Image& image = *node.ImageComponent;
      ImageGeometry geometry;
      geometry.X = v.Local.X;
      geometry.Y = v.Local.Y;
      geometry.Width = v.Local.Width;
      geometry.Height = v.Local.Height;
      geometry.Sprite = image.StateSprite ? image.StateSprite.get() : image.Sprite.get();
      geometry.Tint = Times(image.Color, image.StateTint);
      // Group alpha scales opacity only: an image alpha of 0.8, a state tint alpha of 0.5 and a
      // group alpha of 0.5 give 0.2.
      geometry.Tint.a *= v.Alpha;
      geometry.Type = image.Type;
      geometry.Method = image.Method;
      geometry.FillOrigin = image.FillOrigin;
      geometry.FillAmount = image.FillAmount;
      geometry.FillClockwise = image.FillClockwise;
      geometry.FillCenter = image.FillCenter;
      geometry.PreserveAspect = image.PreserveAspect;
      geometry.PixelsPerUnitMultiplier = image.PixelsPerUnitMultiplier;
      geometry.Material = image.Grey ? UiMaterial::Grey : UiMaterial::Default;
      m_images->Append(geometry, v.ToScreen, v.Clip, out);
    }
    if (graphic && node.RawImageComponent && node.RawImageComponent->Enabled) {
      const RawImage& raw = *node.RawImageComponent;
      Host::Color tint = raw.Material ? Times(raw.Color, raw.Material->Color) : raw.Color;
      tint.a *= v.Alpha;
      // Texture 0 makes the quad a plain fill of the tint.
      const Host::TextureId texture =
          raw.Texture && m_renderTextures != nullptr ? m_renderTextures->TextureFor(raw.Texture) : 0;
      if (tint.a > 0.0f && v.Local.Width != 0.0f && v.Local.Height != 0.0f) {
        UiVertex quad[6];
        // With the full rectangle (0, 0, 1, 1) a bottom-up target gets v from 1 to 0, a picture v
        // from 0 to 1.
        const Rect& uv = raw.UvRect;
        // The UI's texture coordinates run from the top row; a target's first row is its bottom.
        if (texture != 0 && m_renderTextures->RowsFromBottom(raw.Texture))
          ScreenQuad(v, uv.X, 1.0f - uv.Y, uv.X + uv.Width, 1.0f - (uv.Y + uv.Height), tint, quad);
        else
          ScreenQuad(v, uv.X, uv.Y, uv.X + uv.Width, uv.Y + uv.Height, tint, quad);
        out.Add(texture, UiMaterial::Default, quad, {}, v.Clip);
      }
    }
    // Text does not depend on ShowGraphic, which hides only the node's image and raw image.
    if (texts != nullptr && node.TextComponent && node.TextComponent->Enabled && !node.TextComponent->Value.empty()) {
      const Text& text = *node.TextComponent;
      // The margins shrink the rectangle the text is laid out in (never below nothing).
      const auto margin = [](float value) { return std::isfinite(value) ? value : 0.0f; };
      // A NaN or infinite margin counts as 0, so it cannot spoil the layout.
      const float left = margin(text.MarginLeft), right = margin(text.MarginRight);
      const float top = margin(text.MarginTop), bottom = margin(text.MarginBottom);
      // Left and bottom also move the origin, as y runs upwards; right and top only shrink the
      // size. Margins of 70 and 50 in a width of 100 would leave -20, which becomes 0.
      texts->Append(text.Value, text.Style, v.Local.X + left, v.Local.Y + bottom,
                    std::max(0.0f, v.Local.Width - left - right), std::max(0.0f, v.Local.Height - top - bottom),
                    v.ToScreen, v.Alpha, v.Clip, out);
    }
    // Comes after the node's own drawing, so the mask's graphic stays whole and only what follows
    // is cut.
    if (mask && node.MaskComponent->Reverse) {
      Cut cut{&node, {}, v.Clip};
      ScreenQuad(v, 0.0f, 0.0f, 1.0f, 1.0f, Host::Color{1.0f, 1.0f, 1.0f, 1.0f}, cut.Quad);
      out.AddStencil(UiStencil::Cut, cut.Quad, cut.Clip);
      // A mask that is not pushed here never gets an Uncut, which is how its cut lasts to the end
      // of the list.
      if (node.MaskComponent->OnlyAffectChildren) m_cuts.push_back(cut);
    }
    return true;
  });
  // Masks whose subtree ends the walk have no later node to close them. Without this their cuts
  // would also affect whatever is appended to `out` after this call.
  while (!m_cuts.empty()) {
    out.AddStencil(UiStencil::Uncut, m_cuts.back().Quad, m_cuts.back().Clip);
    m_cuts.pop_back();
  }
}

}  // namespace VORN::Platform::Canvas

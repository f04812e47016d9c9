#pragma once
// Triangles of a UI image: a sprite (or a plain tint) laid into a rectangle as one quad, nine
// slices, repeated tiles, or a partial fill (horizontal, vertical, radial over 90, 180 or 360
// degrees) from a chosen origin. The rectangle is in the element's local pixels; an affine
// transform takes it to screen pixels, so rotated and scaled elements come out right.

#include <cstdint>
#include <string>

#include "platform/canvas/CanvasDraw.h"

namespace VORN::Platform::Canvas {

// Local → screen: screen = (A x + C y + Tx, B x + D y + Ty).
struct Affine2D {
  float A = 1.0f;
  float B = 0.0f;
  float C = 0.0f;
  float D = 1.0f;
  float Tx = 0.0f;
  float Ty = 0.0f;
  constexpr Vector2 Apply(Vector2 p) const noexcept { return {A * p.x + C * p.y + Tx, B * p.x + D * p.y + Ty}; }
  // this ∘ inner: applies inner first.
  constexpr Affine2D operator*(const Affine2D& inner) const noexcept {
    return {A * inner.A + C * inner.B, B * inner.A + D * inner.B, A * inner.C + C * inner.D,
            B * inner.C + D * inner.D, A * inner.Tx + C * inner.Ty + Tx, B * inner.Tx + D * inner.Ty + Ty};
  }
};

// Local → 3D, for nodes turned out of the screen's plane: p' = M p + T, with M row-major. The
// canvas is seen straight on, without perspective: a point's screen position is its x and y,
// so Projected() is the screen map of the plane z = 0 of the local space.
struct Affine3D {
  float M[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float T[3] = {0.0f, 0.0f, 0.0f};
  // this ∘ inner: applies inner first.
  constexpr Affine3D operator*(const Affine3D& inner) const noexcept {
    Affine3D out;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) out.M[r][c] = M[r][0] * inner.M[0][c] + M[r][1] * inner.M[1][c] + M[r][2] * inner.M[2][c];
      out.T[r] = M[r][0] * inner.T[0] + M[r][1] * inner.T[1] + M[r][2] * inner.T[2] + T[r];
    }
    return out;
  }
  constexpr Affine2D Projected() const noexcept { return {M[0][0], M[1][0], M[0][1], M[1][1], T[0], T[1]}; }
  // A 2D map as the 3D map that keeps z (scaled by the map's size, so that a turn out of the
  // plane keeps the proportions it has in the plane).
  static Affine3D FromPlanar(const Affine2D& m, float zScale = 1.0f) noexcept {
    Affine3D out;
    out.M[0][0] = m.A, out.M[0][1] = m.C, out.M[1][0] = m.B, out.M[1][1] = m.D, out.M[2][2] = zScale;
    out.T[0] = m.Tx, out.T[1] = m.Ty;
    return out;
  }
};

// A named region of a texture. Sizes and borders are in the sprite's own pixels; a border is
// the part of each edge that nine-slicing keeps unscaled. uv (U0, V0) is the bottom-left.
struct UiSprite {
  std::string Name;
  Host::TextureId Texture = 0;
  float U0 = 0.0f, V0 = 0.0f, U1 = 1.0f, V1 = 1.0f;
  float Width = 0.0f, Height = 0.0f;
  float BorderLeft = 0.0f, BorderBottom = 0.0f, BorderRight = 0.0f, BorderTop = 0.0f;
  float PixelsPerUnit = 100.0f;
};

enum class ImageType : std::uint8_t { Simple, Sliced, Tiled, Filled };
enum class FillMethod : std::uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// Fill origins per method: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90
// 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; Radial180 0 bottom, 1 left, 2 top,
// 3 right; Radial360 0 bottom, 1 right, 2 top, 3 left.

struct ImageGeometry {
  float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f;  // the rectangle, local pixels
  const UiSprite* Sprite = nullptr;                        // none: the tint fills the rectangle
  Host::Color Tint{1.0f, 1.0f, 1.0f, 1.0f};
  ImageType Type = ImageType::Simple;
  FillMethod Method = FillMethod::Radial360;
  int FillOrigin = 0;
  float FillAmount = 1.0f;  // clamped to [0, 1]
  bool FillClockwise = true;
  bool FillCenter = true;       // sliced and tiled: draw the middle
  bool PreserveAspect = false;  // simple and filled: fit the sprite's aspect inside the rectangle
  float PixelsPerUnitMultiplier = 1.0f;
  UiMaterial Material = UiMaterial::Default;  // Default or Grey
};

// Appends the image's triangles (nothing for an empty rectangle, a zero fill or a zero alpha).
void AppendImageGeometry(const ImageGeometry& image, const Affine2D& toScreen, const UiClip& clip, UiDrawList& out);

}  // namespace VORN::Platform::Canvas

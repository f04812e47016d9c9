#include "platform/canvas/ImageGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace VORN::Platform::Canvas {

namespace {

// Past this many quads a tiled image is drawn as one stretched quad: a huge rectangle or a
// tiny sprite must not turn one image into millions of triangles.
constexpr double MaxTiledQuads = 16384.0;
// The canvas's reference pixels per unit: a sprite of 100 pixels per unit draws its borders and
// tiles at their pixel size.
constexpr float ReferencePixelsPerUnit = 100.0f;
constexpr float Pi = 3.14159265358979f;

bool Finite(float v) { return std::isfinite(v); }

// Collects triangles (already in screen pixels) in a small fixed buffer and hands them to the
// draw list a buffer at a time: the list merges consecutive appends into one batch, and the
// geometry itself never allocates.
class Emitter {
 public:
  Emitter(const ImageGeometry& image, const Affine2D& toScreen, const UiClip& clip, UiDrawList& out)
      : m_toScreen(toScreen),
        m_clip(clip),
        m_out(out),
        m_texture(image.Sprite ? image.Sprite->Texture : 0),
        // Images draw in Default or Grey; a text material makes no sense for a sprite.
        m_material(image.Material == UiMaterial::Grey ? UiMaterial::Grey : UiMaterial::Default),
        m_tint(image.Tint) {}
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Local point and uv.
  void Triangle(Vector2 p0, Vector2 t0, Vector2 p1, Vector2 t1, Vector2 p2, Vector2 t2) {
    if (m_count + 3 > m_buffer.size()) Flush();
    Put(p0, t0);
    Put(p1, t1);
    Put(p2, t2);
  }
  // An axis-aligned local quad from (x0, y0) to (x1, y1) with uv (u0, v0) to (u1, v1); nothing
  // when it has no area.
  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    if (!(x1 > x0) || !(y1 > y0)) return;
    Triangle({x0, y0}, {u0, v0}, {x1, y0}, {u1, v0}, {x1, y1}, {u1, v1});
    Triangle({x0, y0}, {u0, v0}, {x1, y1}, {u1, v1}, {x0, y1}, {u0, v1});
  }
  void Flush() {
    if (m_count == 0) return;
    m_out.Add(m_texture, m_material, std::span<const UiVertex>(m_buffer.data(), m_count), {}, m_clip);
    m_count = 0;
  }

 private:
  void Put(Vector2 p, Vector2 uv) {
    const Vector2 s = m_toScreen.Apply(p);
    m_buffer[m_count++] = UiVertex{s.x, s.y, uv.x, uv.y, m_tint};
  }

  const Affine2D& m_toScreen;
  const UiClip& m_clip;
  UiDrawList& m_out;
  Host::TextureId m_texture;
  UiMaterial m_material;
  Host::Color m_tint;
  std::array<UiVertex, 96> m_buffer{};
  std::size_t m_count = 0;
};

struct Rect {
  float X0, Y0, X1, Y1;
  float Width() const { return X1 - X0; }
  float Height() const { return Y1 - Y0; }
};

struct UvRect {
  float U0 = 0.0f, V0 = 0.0f, U1 = 1.0f, V1 = 1.0f;
};

UvRect OuterUv(const UiSprite* sprite) {
  if (!sprite) return {};
  return {sprite->U0, sprite->V0, sprite->U1, sprite->V1};
}

// The sprite's own pixels to the rectangle's: 1 at the reference density.
float PixelScale(const ImageGeometry& image) {
  const float density = image.Sprite ? image.Sprite->PixelsPerUnit * image.PixelsPerUnitMultiplier : 0.0f;
  return density > 0.0f && Finite(density) ? ReferencePixelsPerUnit / density : 1.0f;
}

// The rectangle shrunk, centred, to the sprite's aspect when asked and the sprite has one.
Rect Fitted(const ImageGeometry& image, Rect r) {
  const UiSprite* sprite = image.Sprite;
  if (!image.PreserveAspect || !sprite || !(sprite->Width > 0.0f) || !(sprite->Height > 0.0f)) return r;
  const float spriteRatio = sprite->Width / sprite->Height;
  const float rectRatio = r.Width() / r.Height();
  if (!Finite(spriteRatio) || !Finite(rectRatio)) return r;
  if (spriteRatio > rectRatio) {
    const float h = r.Width() / spriteRatio;
    const float y0 = r.Y0 + (r.Height() - h) * 0.5f;
    return {r.X0, y0, r.X1, y0 + h};
  }
  const float w = r.Height() * spriteRatio;
  const float x0 = r.X0 + (r.Width() - w) * 0.5f;
  return {x0, r.Y0, x0 + w, r.Y1};
}

void Simple(Emitter& emit, Rect r, UvRect uv) { emit.Quad(r.X0, r.Y0, r.X1, r.Y1, uv.U0, uv.V0, uv.U1, uv.V1); }

// One axis of a sliced or tiled image: a fixed border at each end and a middle that is either
// stretched (one segment) or repeated every `tile` pixels, the last repeat cut short.
struct Axis {
  float Pos[4];  // start, end of the low border, start of the high border, end
  float Uv[4];
  float Tile = 0.0f;  // 0: the middle stretches
  std::size_t Middle = 1;

  static Axis Make(float start, float end, float lowBorder, float highBorder, float uv0, float uv1,
                   float spriteSize, float scale, bool tiled) {
    Axis a;
    float low = lowBorder > 0.0f && Finite(lowBorder) ? lowBorder : 0.0f;
    float high = highBorder > 0.0f && Finite(highBorder) ? highBorder : 0.0f;
    // Borders wider than the sprite leave no middle: hold them to its size for the uv.
    const float size = spriteSize > 0.0f && Finite(spriteSize) ? spriteSize : 0.0f;
    if (low + high > size) low = high = 0.0f;
    const float uvLow = size > 0.0f ? low / size : 0.0f;
    const float uvHigh = size > 0.0f ? high / size : 0.0f;
    float drawnLow = low * scale;
    float drawnHigh = high * scale;
    // A rectangle narrower than its borders shrinks them in proportion.
    const float length = end - start;
    const float both = drawnLow + drawnHigh;
    if (both > length && both > 0.0f) {
      drawnLow *= length / both;
      drawnHigh *= length / both;
    }
    a.Pos[0] = start;
    a.Pos[1] = start + drawnLow;
    a.Pos[2] = end - drawnHigh;
    a.Pos[3] = end;
    a.Uv[0] = uv0;
    a.Uv[1] = uv0 + (uv1 - uv0) * uvLow;
    a.Uv[2] = uv1 - (uv1 - uv0) * uvHigh;
    a.Uv[3] = uv1;
    if (tiled) {
      const float tile = (size - low - high) * scale;
      const float middle = a.Pos[2] - a.Pos[1];
      if (tile > 0.0f && Finite(tile) && middle > 0.0f) {
        // A hair over a whole number of tiles is that number: no sliver from rounding.
        const double count = std::ceil(static_cast<double>(middle) / tile - 1e-4);
        a.Tile = tile;
        a.Middle = count <= MaxTiledQuads ? static_cast<std::size_t>(std::max(count, 1.0)) : 0;
      }
    }
    return a;
  }
  // Segments in order: the low border, the middle's, the high border.
  std::size_t Count() const { return Middle + 2; }
  bool TooMany() const { return Middle == 0; }
  void Segment(std::size_t k, float& p0, float& p1, float& t0, float& t1) const {
    if (k == 0 || k == Middle + 1) {
      const std::size_t i = k == 0 ? 0 : 2;
      p0 = Pos[i], p1 = Pos[i + 1], t0 = Uv[i], t1 = Uv[i + 1];
      return;
    }
    if (Tile == 0.0f) {
      p0 = Pos[1], p1 = Pos[2], t0 = Uv[1], t1 = Uv[2];
      return;
    }
    p0 = Pos[1] + Tile * static_cast<float>(k - 1);
    p1 = k == Middle ? Pos[2] : std::min(p0 + Tile, Pos[2]);
    t0 = Uv[1];
    t1 = Uv[1] + (Uv[2] - Uv[1]) * std::min((p1 - p0) / Tile, 1.0f);
  }
  bool IsMiddle(std::size_t k) const { return k != 0 && k != Middle + 1; }
};

void Grid(Emitter& emit, const ImageGeometry& image, Rect r, bool tiled) {
  const UiSprite& s = *image.Sprite;
  const float scale = PixelScale(image);
  const Axis x = Axis::Make(r.X0, r.X1, s.BorderLeft, s.BorderRight, s.U0, s.U1, s.Width, scale, tiled);
  const Axis y = Axis::Make(r.Y0, r.Y1, s.BorderBottom, s.BorderTop, s.V0, s.V1, s.Height, scale, tiled);
  // The borders add a few quads along the edges; the middle's repeats are what can explode.
  if (x.TooMany() || y.TooMany() || static_cast<double>(x.Middle) * static_cast<double>(y.Middle) > MaxTiledQuads) {
    Simple(emit, r, OuterUv(image.Sprite));
    return;
  }
  for (std::size_t j = 0; j < y.Count(); ++j) {
    float y0, y1, v0, v1;
    y.Segment(j, y0, y1, v0, v1);
    for (std::size_t i = 0; i < x.Count(); ++i) {
      if (!image.FillCenter && x.IsMiddle(i) && y.IsMiddle(j)) continue;
      float x0, x1, u0, u1;
      x.Segment(i, x0, x1, u0, u1);
      emit.Quad(x0, y0, x1, y1, u0, v0, u1, v1);
    }
  }
}

// The part of the unit square seen from `pivot` between the directions at `start` and
// `start + sweep` radians (sweep negative: clockwise), as a fan of exact triangles from the
// pivot through the square's corners in between.
void RadialFan(Emitter& emit, Rect r, UvRect uv, Vector2 pivot, float start, float sweep) {
  auto exit = [&](float angle) {
    // A ray along an edge through a pivot on that edge must not leave at once because its
    // angle's rounding tilts it a hair outwards: components that small count as zero.
    constexpr float Flat = 1e-5f;
    const float dx = std::cos(angle), dy = std::sin(angle);
    float t = 1e30f;
    if (dx > Flat) t = std::min(t, (1.0f - pivot.x) / dx);
    if (dx < -Flat) t = std::min(t, -pivot.x / dx);
    if (dy > Flat) t = std::min(t, (1.0f - pivot.y) / dy);
    if (dy < -Flat) t = std::min(t, -pivot.y / dy);
    return Vector2{std::clamp(pivot.x + dx * t, 0.0f, 1.0f), std::clamp(pivot.y + dy * t, 0.0f, 1.0f)};
  };
  // The fan's outer points: where the first ray leaves the square, the corners the sweep passes
  // (by their angle past the start), where the last ray leaves.
  std::array<Vector2, 6> points;
  std::array<float, 4> along{};
  std::size_t n = 0;
  points[n++] = exit(start);
  const Vector2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::array<Vector2, 4> passed;
  std::size_t m = 0;
  const float direction = sweep < 0.0f ? -1.0f : 1.0f;
  const float extent = std::abs(sweep);
  for (const Vector2& c : corners) {
    const float dx = c.x - pivot.x, dy = c.y - pivot.y;
    if (std::abs(dx) < 1e-6f && std::abs(dy) < 1e-6f) continue;
    float past = (std::atan2(dy, dx) - start) * direction;
    past = std::fmod(past, 2.0f * Pi);
    if (past < 0.0f) past += 2.0f * Pi;
    if (past <= 1e-5f || past >= extent - 1e-5f) continue;
    std::size_t k = m++;
    for (; k > 0 && along[k - 1] > past; --k) {
      along[k] = along[k - 1];
      passed[k] = passed[k - 1];
    }
    along[k] = past;
    passed[k] = c;
  }
  for (std::size_t k = 0; k < m; ++k) points[n++] = passed[k];
  points[n++] = exit(start + sweep);

  auto local = [&](Vector2 p) { return Vector2{r.X0 + p.x * r.Width(), r.Y0 + p.y * r.Height()}; };
  auto texel = [&](Vector2 p) { return Vector2{uv.U0 + p.x * (uv.U1 - uv.U0), uv.V0 + p.y * (uv.V1 - uv.V0)}; };
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const Vector2 a = points[k], b = points[k + 1];
    const float area = (a.x - pivot.x) * (b.y - pivot.y) - (a.y - pivot.y) * (b.x - pivot.x);
    if (std::abs(area) < 1e-9f) continue;
    emit.Triangle(local(pivot), texel(pivot), local(a), texel(a), local(b), texel(b));
  }
}

void Filled(Emitter& emit, const ImageGeometry& image, Rect r, UvRect uv, float amount) {
  const int origin = image.FillOrigin & 3;
  switch (image.Method) {
    case FillMethod::Horizontal: {
      const float w = r.Width() * amount, du = (uv.U1 - uv.U0) * amount;
      if (image.FillOrigin == 1) {
        emit.Quad(r.X1 - w, r.Y0, r.X1, r.Y1, uv.U1 - du, uv.V0, uv.U1, uv.V1);
      } else {
        emit.Quad(r.X0, r.Y0, r.X0 + w, r.Y1, uv.U0, uv.V0, uv.U0 + du, uv.V1);
      }
      return;
    }
    case FillMethod::Vertical: {
      const float h = r.Height() * amount, dv = (uv.V1 - uv.V0) * amount;
      if (image.FillOrigin == 1) {
        emit.Quad(r.X0, r.Y1 - h, r.X1, r.Y1, uv.U0, uv.V1 - dv, uv.U1, uv.V1);
      } else {
        emit.Quad(r.X0, r.Y0, r.X1, r.Y0 + h, uv.U0, uv.V0, uv.U1, uv.V0 + dv);
      }
      return;
    }
    case FillMethod::Radial90:
    case FillMethod::Radial180:
    case FillMethod::Radial360:
      break;
  }
  // Each origin's pivot, and the direction from which a counter-clockwise sweep covers the
  // square (a clockwise one starts from the far side of the range and turns back).
  Vector2 pivot{0.5f, 0.5f};
  float ccwStart = 0.0f;
  float range = 2.0f * Pi;
  if (image.Method == FillMethod::Radial90) {
    static constexpr Vector2 pivots[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};  // bottom-left, top-left, ...
    static constexpr float starts[4] = {0.0f, -0.5f * Pi, Pi, 0.5f * Pi};
    pivot = pivots[origin];
    ccwStart = starts[origin];
    range = 0.5f * Pi;
  } else if (image.Method == FillMethod::Radial180) {
    static constexpr Vector2 pivots[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};  // bottom, left, top, right
    static constexpr float starts[4] = {0.0f, -0.5f * Pi, Pi, 0.5f * Pi};
    pivot = pivots[origin];
    ccwStart = starts[origin];
    range = Pi;
  } else {
    // Radial360 starts at its origin's side (bottom, right, top, left) either way round.
    static constexpr float sides[4] = {-0.5f * Pi, 0.0f, 0.5f * Pi, Pi};
    const float sweep = range * amount;
    RadialFan(emit, r, uv, pivot, sides[origin], image.FillClockwise ? -sweep : sweep);
    return;
  }
  const float sweep = range * amount;
  if (image.FillClockwise) {
    RadialFan(emit, r, uv, pivot, ccwStart + range, -sweep);
  } else {
    RadialFan(emit, r, uv, pivot, ccwStart, sweep);
  }
}

}  // namespace

void AppendImageGeometry(const ImageGeometry& image, const Affine2D& toScreen, const UiClip& clip, UiDrawList& out) {
  if (!(image.Tint.a > 0.0f)) return;
  if (!Finite(image.X) || !Finite(image.Y) || !(image.Width > 0.0f) || !(image.Height > 0.0f) ||
      !Finite(image.Width) || !Finite(image.Height)) {
    return;
  }
  const Rect rect{image.X, image.Y, image.X + image.Width, image.Y + image.Height};
  Emitter emit(image, toScreen, clip, out);
  const UvRect uv = OuterUv(image.Sprite);
  switch (image.Type) {
    case ImageType::Simple:
      Simple(emit, Fitted(image, rect), uv);
      break;
    case ImageType::Sliced:
    case ImageType::Tiled: {
      const UiSprite* s = image.Sprite;
      const bool bordered =
          s && (s->BorderLeft > 0.0f || s->BorderBottom > 0.0f || s->BorderRight > 0.0f || s->BorderTop > 0.0f);
      // A sliced image without borders is a simple one.
      if (!s || (image.Type == ImageType::Sliced && !bordered)) {
        Simple(emit, rect, uv);
      } else {
        Grid(emit, image, rect, image.Type == ImageType::Tiled);
      }
      break;
    }
    case ImageType::Filled: {
      const float amount = std::isnan(image.FillAmount) ? 0.0f : std::clamp(image.FillAmount, 0.0f, 1.0f);
      if (amount > 0.0f) Filled(emit, image, Fitted(image, rect), uv, amount);
      break;
    }
  }
  emit.Flush();
}

}  // namespace VORN::Platform::Canvas

#pragma once
// The damage numbers and floating texts of the HUD: short-lived texts pinned to points of the
// world. Each shown text is a pooled copy of the hub's template for its kind ("Text" child of
// m_damageNumberTemplate, "text" child of m_floatingTextTemplate) that the hub's pass keeps at
// the screen point of its world point while its HUD animation runs; when the animation ends
// (completed or stopped) the copy goes back to its pool. While the presentation's animation
// time scale is 0 or below (the game is paused) the tweens of every live text stand still; they
// resume where they stopped.
//
// The hub calls Show through its ShowDamageNumber and ShowFloatingText, Update once a pass and
// Release when it goes. Pools start empty and grow to the largest number of texts alive at
// once; the live texts' slots are reused, so a steady stream of texts allocates nothing once
// the pool and the slots have grown. Live texts are visited in slot order (no order is
// promised). A template missing from the asset: Show does nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Ui/Hud/HudPiecePool.h"
#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/host/HostMath.h"

namespace VORN::Engine::QVBridge {

class UiManager;

// What the two controllers share: the pool, the live texts and their pinning and pausing.
class FloatingTextsBase {
 public:
  using Node = Platform::Canvas::Node;

  FloatingTextsBase(const FloatingTextsBase&) = delete;
  FloatingTextsBase& operator=(const FloatingTextsBase&) = delete;

  // Pins every live text to its point through the hub's camera and pauses or resumes their
  // tweens as the hub's presentation clock says (not paused without a bound game).
  void Update();
  // The same with the animation time scale given: paused while it is 0 or below.
  void Update(float animationTimeScale);
  // Stops every live text's tweens without completing them; their callbacks give the pieces
  // back. Safe to call more than once.
  void Release();

  std::size_t LiveCount() const noexcept { return m_liveCount; }
  HudPiecePool* Pool() const noexcept { return m_pool.get(); }
  // The text child of each live text, in slot order (for tests and tools).
  std::vector<Node*> LiveTexts() const;

 protected:
  struct Indicator {
    Platform::Vector3 Position;
    float Number = 0.0f;
    bool Pause = false;
    bool Live = false;
    Platform::Canvas::NodeHandle Root;
    Node* Rect = nullptr;           // the piece's own rectangle
    Node* TextTransform = nullptr;  // the animated child carrying the text
  };

  FloatingTextsBase(UiManager& manager, std::string_view templateField, std::string_view textChild);
  ~FloatingTextsBase();

  // Takes a piece and a slot; null (nothing shown) without a template or a text child.
  Indicator* Begin(Platform::Vector3 position);
  // Shows the piece, pins it at once and marks the slot live; the animation is the caller's.
  void Commit(Indicator& indicator);
  // The callback of an indicator's animation: hides the piece, gives it back, frees the slot.
  void Finish(std::size_t slot);
  std::size_t SlotOf(const Indicator& indicator) const noexcept {
    return static_cast<std::size_t>(&indicator - m_indicators.data());
  }
  void Place(Indicator& indicator);

  UiManager& m_manager;
  std::unique_ptr<HudPiecePool> m_pool;
  std::string m_textChild;
  std::vector<Indicator> m_indicators;  // slots; the free ones are listed in m_free
  std::vector<std::size_t> m_free;
  std::size_t m_liveCount = 0;
};

class DamageNumberController final : public FloatingTextsBase {
 public:
  static constexpr Platform::Host::Color PlayerColor{0.0f, 1.0f, 0.0f, 1.0f};  // player 1's damage
  static constexpr Platform::Host::Color OtherColor{1.0f, 0.0f, 0.0f, 1.0f};   // anyone else's

  explicit DamageNumberController(UiManager& manager);
  ~DamageNumberController();

  // "-{0:F1}" with `number`, green for player 1 and red for any other player id, rising from
  // the screen point of `position`.
  void Show(Platform::Vector3 position, float number, std::int32_t playerId);

  // Writes "-" and `number` with one decimal into `text` (which keeps its buffer): the number
  // format "F1" of Ui::NumberFormat (halves away from zero on the exact value, no minus sign on
  // a zero result), without the heap for every finite float.
  static void FormatAmount(float number, std::string& text);
};

class FloatingTextController final : public FloatingTextsBase {
 public:
  explicit FloatingTextController(UiManager& manager);
  ~FloatingTextController();

  // `content` unchanged, in the template's colour, at `position` plus the offsets added to x
  // (right), y (up) and z (front). Animation type 1 rises, any other pops; durations in seconds.
  void Show(Platform::Vector3 position, std::string_view content, double offsetRight, double offsetUp,
            double offsetFront, float stayDuration, std::int32_t animationType, float animationDuration);
};

}  // namespace VORN::Engine::QVBridge

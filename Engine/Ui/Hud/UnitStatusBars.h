#pragma once
// The small HUD elements that follow a unit on screen: health bars (creep, troop, hero, ship and
// health-with-mana kinds), the segmented dot bars of health or mana, text labels and speech
// bubbles. Each is the view of one unit status frame (see HudViews.h for the view contract): the
// hub makes it on the frame's first sight through UnitStatusViews, updates it once a pass and
// removes it in the first pass without the frame.
//
// Every view takes its scene object from one of the hub's pools at construction and gives it
// back in Remove (a speech bubble only once its hide animation has ended). The parts of an object
// are found by name anywhere below it ("fill", "shield", "ManaBackground/mana", "text", "empty",
// ...); a part the asset lacks is skipped. Screen points come from the hub's world camera; a
// point it cannot project leaves the object where it was. The views read the frame's views of
// the simulation only. Main thread only.

#include <cstdint>
#include <memory>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

class UnitHealthBarUi final : public UnitStatusFrameUi {
 public:
  enum class HealthBarType : std::uint8_t { CreepHealthBar = 0, TroopHealthBar = 1, HeroHealthBar = 2, ShipHealthBar = 3, HealthWithMana = 4 };

  // Takes a bar from the kind's pool, shows it at the hub's health-bar scale and finds its parts;
  // a text part starts at "0", shown only with `showText`.
  UnitHealthBarUi(UiManager& manager, HealthBarType kind, bool hideIfFull, bool showText);
  // A bar is made only for a live unit.
  static bool ShouldShow(Ui::UnitStatusFrame& frame);
  // The pool of a kind; null when the asset has no template for it.
  static HudPiecePool* SelectHealthBarPool(UiManager& manager, HealthBarType kind);

  // Not refreshed once the unit is dead (the hub drops the bar in this pass). Otherwise hides a
  // full bar when asked to, or places it over the unit's selection top and fills it: health and
  // health plus shield over the sum of both maxima, mana by the unit's mana fraction; the text
  // changes only with the whole number of health.
  void Update(Ui::UnitStatusFrame& frame) override;
  void Remove() override;

  Platform::Canvas::Node* Root() const noexcept { return m_root.Get(); }
  HealthBarType Kind() const noexcept { return m_kind; }
  bool HideIfFull() const noexcept { return m_hideIfFull; }

 private:
  HealthBarType m_kind;
  HudPiecePool* m_piecePool;
  Platform::Canvas::NodeHandle m_root, m_fill, m_shield, m_mana, m_text;
  bool m_hideIfFull;
  std::int32_t m_lastTextValue = 0;
};

// A bar whose rectangle "fill" covers the GetValue share of the length of its rectangle "empty".
class DotBarBase : public UnitStatusFrameUi {
 public:
  // Takes a bar from the dot-bar pool and shows it.
  explicit DotBarBase(UiManager& manager);
  // Places the bar the hub's damage-statistics height over the unit's selection top and sizes
  // the fill.
  void Update(Ui::UnitStatusFrame& frame) override;
  void Remove() override;
  // The filled share, 0 to 1.
  virtual float GetValue(Ui::UnitStatusFrame& frame) = 0;

  Platform::Canvas::Node* Root() const noexcept { return m_root.Get(); }

 private:
  Platform::Canvas::NodeHandle m_root, m_empty, m_fill;
};

class DotHealthBar final : public DotBarBase {
 public:
  using DotBarBase::DotBarBase;
  // Current over maximum health; 1 at or above the maximum.
  float GetValue(Ui::UnitStatusFrame& frame) override;
};

class DotManaBar final : public DotBarBase {
 public:
  using DotBarBase::DotBarBase;
  // Current over maximum mana; 1 at or above the maximum.
  float GetValue(Ui::UnitStatusFrame& frame) override;
};

// A text over the unit: the text of the frame's first update, kept while the view lives.
class UnitLabel final : public UnitStatusFrameUi {
 public:
  struct UnitLabelFrame {
    Platform::Canvas::NodeHandle Root;
    Platform::Canvas::NodeHandle Text;  // the node of the label's text
  };

  // Takes a label from the hub's label pool and keeps it hidden until the first update.
  explicit UnitLabel(UiManager& manager);
  // Places the label at the frame's attachment point plus its offset turned by the unit's
  // rotation.
  void Update(Ui::UnitStatusFrame& frame) override;
  void Remove() override;

  const UnitLabelFrame& Frame() const noexcept { return m_unitLabel; }
  bool Shown() const noexcept { return m_show; }

 private:
  UnitLabelFrame m_unitLabel;
  bool m_show = false;
};

// A bubble over the unit with the frame's text and, when it has one, its translated title.
class SpeechBubble final : public UnitStatusFrameUi {
 public:
  struct SpeechBubbleFrame {
    Platform::Canvas::NodeHandle Root;
    Platform::Canvas::NodeHandle Message;      // "Container/MaxWidth/Message"
    Platform::Canvas::NodeHandle Text;         // "Text" under Message
    Platform::Canvas::NodeHandle TitleObject;  // "Title" under Message
    Platform::Canvas::NodeHandle TitleText;    // the first text under TitleObject
    Platform::Canvas::NodeHandle MaxWidth;     // "Container/MaxWidth"
  };

  // Takes a bubble from the hub's bubble pool and keeps it hidden until the first update.
  explicit SpeechBubble(UiManager& manager);
  // The first update fills the bubble and plays its show animation; every update places it the
  // hub's speech-bubble height over the unit's selection top, moved by the turned offset.
  void Update(Ui::UnitStatusFrame& frame) override;
  // Plays the hide animation of a shown bubble; the bubble goes back to the pool when it ends.
  void Remove() override;

  const SpeechBubbleFrame& Frame() const noexcept { return m_speechBubble; }
  bool Shown() const noexcept { return m_show; }

 private:
  SpeechBubbleFrame m_speechBubble;
  bool m_show = false;
};

// The hub's default UnitStatusViews: the view of a frame by its kind; null for kinds these views
// do not cover (the selected-unit panel, damage statistics) and for a health bar of a dead unit
// or one whose pool the asset lacks.
std::unique_ptr<UnitStatusFrameUi> MakeUnitStatusView(UiManager& manager, Ui::UnitStatusFrame& frame,
                                                      UiManager::UnitStatusViewKind kind);

}  // namespace VORN::Engine::QVBridge

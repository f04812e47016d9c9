#pragma once
// BossStatusUi: the boss area of the HUD, one entry per boss unit a script put on show: its
// display name, a health bar and a health text. Mode 0 (unit status frames of TypeId 5) shows the
// health as a percentage, rounded up, from the entry template "Item" of the hub's boss-info
// panel; mode 1 (TypeId 11) shows current and maximum health from "Item2". The hub hands each
// list its frames every pass they exist, then calls FinishUpdate once a pass, which drops the
// entries whose frames did not come.
//
// Entries stack downwards from the panel's top and shrink as more bosses show (scale 2 / (n + 1)),
// never growing back while the level lasts. Entry objects are clones of the template, destroyed
// with their entry or with the list. Main thread only.

#include <cstdint>
#include <vector>

#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class BossStatusUi {
 public:
  using NodeHandle = Platform::Canvas::NodeHandle;

  // The handles of one cloned entry.
  struct BossInfoFrame {
    NodeHandle Root, Name, HealthFill, HealthText;
  };

  class BossStatusItem {
   public:
    // Names the boss and shows a full bar with "100%".
    BossStatusItem(UiManager& manager, const Ui::UnitStatusFrame& frame, BossInfoFrame info, bool showAbsoluteHealth);
    void Update(std::int32_t counter, Ui::UnitStatusFrame& frame);
    // Refreshed in the pass of `counter`.
    bool FinishUpdate(std::int32_t counter) const noexcept { return m_updateCounter == counter; }

    Platform::Ecs::Entity Entity;
    BossInfoFrame Info;

   private:
    std::int32_t m_updateCounter = 0;
    std::int32_t m_lastPercentage = 100;
    bool m_showAbsoluteHealth;
    NodeHandle m_parentRect;  // the full length of the bar
  };

  // Mode 0 is the percentage list, 1 the large list of absolute health.
  BossStatusUi(UiManager& manager, std::int32_t mode);
  ~BossStatusUi();
  BossStatusUi(const BossStatusUi&) = delete;
  BossStatusUi& operator=(const BossStatusUi&) = delete;

  // Refreshes the boss's entry, or makes one (and lays the list out again).
  void Update(Ui::UnitStatusFrame& frame);
  // Drops the entries not refreshed in the hub's current pass.
  void FinishUpdate();
  void AdjustPositions();

  const std::vector<BossStatusItem>& Items() const noexcept { return m_items; }
  float Scale() const noexcept { return m_scale; }

 private:
  UiManager& m_manager;
  bool m_useAbsoluteHealth;
  NodeHandle m_itemTemplate;
  std::vector<BossStatusItem> m_items;
  float m_scale = 1.0f;
};

}  // namespace VORN::Engine::QVBridge

#pragma once
// HeroStatusUi: the hero status slots of the HUD. A level script puts a hero in a slot by showing
// a unit status frame of TypeId 3 with a slot key; each slot is a copy of the hub's hero object
// ("InGamePage/Bottom/HeroArea") with a portrait button (health and mana fills, selection mark, affinity
// badge, respawn countdown), the hero's skill button (HeroSkillController) and a small health bar
// that floats over the hero in the world (a copy of the hub's hero health-bar object).
//
// The hub hands HeroStatusUi every hero unit status frame (TypeId 3) and every hero abilities
// frame (TypeId 2) of a pass, then calls FinishUpdate once. A slot is made on the first frame of
// its key and lives as long as the HUD; it binds to the first frame that reaches it, unbinds in
// the first pass without a frame of a living unit (starting the countdown the frame announced in
// RespawnDuration) and binds again when its hero is back. The countdown runs on the presentation's
// scaled time, so it holds while the game is paused.
//
// A slot keeps what it needs of its frame (instance id, unit, respawn time), never the frame
// itself: the UI state system removes a frame when its unit is gone, before the slot hears of it.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/Hud/UpgradableAbilityUi.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

// The handles on a slot's portrait ("Hero" and its children).
struct HeroStatusFrame {
  Platform::Canvas::NodeHandle Root;        // "Hero": the portrait button
  Platform::Canvas::NodeHandle Image;       // "image": the portrait
  Platform::Canvas::NodeHandle HealthFill;  // "Health/fill"
  Platform::Canvas::NodeHandle MaskCD;      // "mask_cd": the radial countdown mask
  Platform::Canvas::NodeHandle Select;      // "select": the selection mark
  Platform::Canvas::NodeHandle TextCD;      // "text_cd": the countdown in whole seconds
  Platform::Canvas::NodeHandle ManaFill;    // "Energy/fill"
  Platform::Canvas::NodeHandle SkillOn;     // "skill_on": the hero has a skill ready
  bool LastSelected = false;
};

// The handles on the floating health bar.
struct HeroHealthBar {
  Platform::Canvas::NodeHandle Root;
  Platform::Canvas::NodeHandle Fill;    // "fill"
  Platform::Canvas::NodeHandle Shield;  // "shield"
  Platform::Vector3 LastPosition;       // the unit's selection centre x, top, centre z
};

class OneHeroStatusUi final : public UnitStatusFrameUi {
 public:
  OneHeroStatusUi(UiManager& manager, Platform::Canvas::Node& slotObject, Platform::Canvas::Node& healthBarObject,
                  std::int32_t slotKey);
  ~OneHeroStatusUi() override;

  void Update(Ui::UnitStatusFrame& frame) override;
  void Update(Ui::AbilitiesFrame& frame) { m_heroSkill->Update(frame); }
  // `scaledDeltaTime`: the presentation's scaled frame time of this pass, in seconds.
  void FinishUpdate(float scaledDeltaTime);
  void Bind(Ui::UnitStatusFrame& frame);
  void OnClick(Platform::Ecs::Entity entity);
  void OnUnitKilled();
  void UpdateHealthBarPosition();
  void ShowAbility();
  void HideAbility();
  void ShowHelper(bool show) noexcept { m_showHelper = show; }
  void ShowSkillHelper(bool show) noexcept { m_heroSkill->ShowHelper(show); }
  void Block(bool block) noexcept;
  void SetStatusVisible(bool visible);
  // Slots live as long as the HUD: nothing to give back.
  void Remove() override {}

  std::int32_t UiSlotKey() const noexcept { return m_slotKey; }
  bool Bound() const noexcept { return m_bound.has_value(); }
  Platform::Ecs::Entity BoundEntity() const noexcept { return m_bound ? m_bound->Entity : Platform::Ecs::Entity(); }
  float RespawnDuration() const noexcept { return m_respawnDuration; }
  float RespawnTimer() const noexcept { return m_respawnTimer; }
  bool HelperIsShown() const noexcept { return m_helperIsShown; }
  const HeroStatusFrame& Hero() const noexcept { return m_hero; }
  const HeroHealthBar& HealthBar() const noexcept { return m_heroHealth; }
  HeroSkillController& Skill() noexcept { return *m_heroSkill; }
  Platform::Canvas::Node* Slot() const noexcept { return m_slot.Get(); }
  Platform::Canvas::Node* Affinity() const noexcept { return m_affinity.Get(); }
  Platform::Canvas::Node* ClickHelper() const noexcept { return m_clickHelper.Get(); }

 private:
  struct BoundFrame {
    std::int32_t InstanceId = 0;
    Platform::Ecs::Entity Entity;
    float RespawnDuration = -1.0f;  // as the frame last announced it
  };

  std::int32_t m_slotKey;
  Platform::Canvas::NodeHandle m_slot;
  HeroStatusFrame m_hero;
  HeroHealthBar m_heroHealth;
  std::unique_ptr<HeroSkillController> m_heroSkill;
  Platform::Canvas::NodeHandle m_clickHelper;
  Platform::Canvas::NodeHandle m_affinity;
  std::optional<BoundFrame> m_bound;
  float m_respawnDuration = -1.0f;
  float m_respawnTimer = 0.0f;
  bool m_helperIsShown = false;
  bool m_showHelper = false;
  bool m_block = false;
  std::size_t m_skillHandler = 0;
  std::uint64_t m_clickListener = 0;
};

class HeroStatusUi {
 public:
  // World units between a hero's selection top and its floating health bar.
  static constexpr float HeroHealthBarHeight = 1.2f;
  // The vertical distance between two slots, in canvas units beyond the slot's own height.
  static constexpr float SlotSpacing = 8.0f;

  // Takes the hub's hero object and hero health-bar object as the templates and hides them.
  explicit HeroStatusUi(UiManager& manager);
  ~HeroStatusUi();
  HeroStatusUi(const HeroStatusUi&) = delete;
  HeroStatusUi& operator=(const HeroStatusUi&) = delete;

  // The hero's abilities frame: to the skill button of every slot of its key.
  void Update(Ui::AbilitiesFrame& frame);
  // The hero's unit status frame: to the first slot of its key, made on first sight (copies of
  // the templates under their parents, each slot below the one before).
  void Update(Ui::UnitStatusFrame& frame);
  // Every slot's end-of-pass step, in the order they were made, on the bound game's scaled
  // frame time (0 without a game).
  void FinishUpdate();
  void FinishUpdate(float scaledDeltaTime);

  // The script operations.
  void ShowClickHelper(std::int32_t slotKey, bool show);
  void ShowSkillClickHelper(std::int32_t slotKey, bool show);
  void Block(bool block);
  void SetHeroStatusVisible(std::int32_t slotKey, bool visible);

  std::size_t SlotCount() const noexcept { return m_heros.size(); }
  OneHeroStatusUi* SlotFor(std::int32_t slotKey) const;
  OneHeroStatusUi& SlotAt(std::size_t index) const { return *m_heros.at(index); }

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_oneHero;
  Platform::Canvas::NodeHandle m_oneHeroHealth;
  std::vector<std::unique_ptr<OneHeroStatusUi>> m_heros;
};

}  // namespace VORN::Engine::QVBridge

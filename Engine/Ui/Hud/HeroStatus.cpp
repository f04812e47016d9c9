/*
 * Keeps one slot per UiSlotKey, each with a hero portrait, a health bar over the unit and a skill
 * control, copied from two hidden templates when the key's first status frame arrives. A live
 * frame binds and stamps its slot. FinishUpdate takes a bound slot without this pass's stamp as
 * killed, unbinds it and starts the respawn countdown if there is one. The next live frame binds
 * the slot again and ends the countdown. The Update calls of a pass must therefore come before its
 * FinishUpdate.
 */
#include "Engine/Ui/Hud/HeroStatus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::QVBridge {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

namespace {

using HudNodes::FindPart;
using HudNodes::HandleOf;
using HudNodes::SetFill;
using HudNodes::SetText;

Node* At(Node* root, std::string_view path) { return root != nullptr ? root->Find(path) : nullptr; }

using HudNodes::SetShown;

// Whole seconds left, rounded up; a countdown past zero reads as it goes (it runs until the slot
// binds again).
std::string Seconds(float seconds) {
  // 3.2 reads "4" and -1.2 reads "-1"; NaN and infinity read "0". The clamp keeps huge values
  // within the range of the integer cast.
  const float up = std::ceil(seconds);
  if (!std::isfinite(up)) return "0";
  return std::to_string(static_cast<long long>(std::clamp(up, -1.0e9f, 1.0e9f)));
}

Platform::Vector3 OverColumn(const Presentation::UnitSelectionComponent& selection) {
  return {selection.Center.x, selection.Top, selection.Center.z};
}

// The affinity badge's sprite: "icon_affinity_" and the affinity's colour for 1 to 6, from the
// HUD's base atlas (or its in-game atlas, which holds the icons of this asset); none otherwise.
std::shared_ptr<const Platform::Canvas::UiSprite> AffinitySprite(const HudAsset& asset, std::int32_t index) {
  if (index < 1 || index > static_cast<std::int32_t>(UiManager::AffinityIconNames.size())) return nullptr;
  const std::string& name = UiManager::AffinityIconNames[static_cast<std::size_t>(index - 1)];
  for (const char* field : {"m_baseSpriteAtlas", "m_inGameSpriteAtlas"}) {
    const std::shared_ptr<const HudAsset::SpriteAtlas> atlas = asset.Atlas(field);
    if (!atlas) continue;
    // The result points at the sprite but shares ownership of the atlas, so the atlas lives as
    // long as a node holds the sprite.
    if (const Platform::Canvas::UiSprite* sprite = atlas->GetSprite(name))
      return std::shared_ptr<const Platform::Canvas::UiSprite>(atlas, sprite);
  }
  return nullptr;
}

}  // namespace

// ---- One slot ----

OneHeroStatusUi::OneHeroStatusUi(UiManager& manager, Node& slotObject, Node& healthBarObject, std::int32_t slotKey)
    : UnitStatusFrameUi(manager), m_slotKey(slotKey), m_slot(slotObject.Handle()) {
  Node* hero = At(&slotObject, "Hero");
  m_hero.Root = HandleOf(hero);
  m_hero.Image = HandleOf(At(hero, "image"));
  m_hero.HealthFill = HandleOf(At(hero, "Health/fill"));
  m_hero.MaskCD = HandleOf(At(hero, "mask_cd"));
  m_hero.Select = HandleOf(At(hero, "select"));
  m_hero.TextCD = HandleOf(At(hero, "text_cd"));
  m_hero.ManaFill = HandleOf(At(hero, "Energy/fill"));
  m_hero.SkillOn = HandleOf(At(hero, "skill_on"));
  m_heroHealth.Root = healthBarObject.Handle();
  m_heroHealth.Fill = HandleOf(FindPart(&healthBarObject, "fill"));
  m_heroHealth.Shield = HandleOf(FindPart(&healthBarObject, "shield"));

  m_heroSkill = std::make_unique<HeroSkillController>(manager, At(&slotObject, "HeroSkill"));

  // The pointing hand beside the hero group, above the slots.
  if (hero != nullptr) m_clickHelper = MakeHeroClickHelper(manager, *hero);
  m_affinity = HandleOf(At(hero, "Affinity"));

  // The templates are switched off, so a copy made from them has to be switched on here. The
  // health bar stays off until Bind has a position for it.
  slotObject.SetActive(true);
  if (hero != nullptr) hero->SetActive(true);
  healthBarObject.SetActive(false);

  m_skillHandler = m_heroSkill->AddShowStatusChanged([this](bool showing) {
    if (showing) ShowAbility();
    else HideAbility();
  });
}

OneHeroStatusUi::~OneHeroStatusUi() {
  m_heroSkill->RemoveShowStatusChanged(m_skillHandler);
  if (Node* root = m_hero.Root.Get(); root != nullptr && root->ButtonComponent) root->ButtonComponent->RemoveListener(m_clickListener);
}

// Resets what a former unit or life may have left: click target, badge, bar position, selection
// and countdown. Without a unit record the portrait stays as it is and the badge is hidden.
void OneHeroStatusUi::Bind(Ui::UnitStatusFrame& frame) {
  const Platform::Ecs::Entity entity = !frame.UnitEntity.IsNull() ? frame.UnitEntity : frame.BoundEntity;
  m_bound = BoundFrame{frame.InstanceId, entity, frame.RespawnDuration};
  const vorn::engine::proto::Unit* unit = frame.Info != nullptr ? frame.Info->Proto : nullptr;

  // The portrait.
  if (Node* image = m_hero.Image.Get(); image != nullptr && image->ImageComponent && unit != nullptr) {
    const auto* sprite = static_cast<const Platform::Canvas::UiSprite*>(Manager.FindImage(unit->ingame_icon()));
    // The look-up owns its sprites for the HUD's life: handed out without ownership.
    image->ImageComponent->Sprite =
        sprite != nullptr ? std::shared_ptr<const Platform::Canvas::UiSprite>(std::shared_ptr<void>(), sprite) : nullptr;
  }
  // The portrait's one click listener selects or deselects this unit.
  if (Node* root = m_hero.Root.Get()) {
    if (!root->ButtonComponent) root->ButtonComponent.emplace();
    // The old listener carries the entity of the former binding, so it is removed first; with both
    // in place one click would act on both entities.
    root->ButtonComponent->RemoveListener(m_clickListener);
    m_clickListener = root->ButtonComponent->AddListener([this, entity] { OnClick(entity); });
  }
  // The affinity badge.
  if (Node* badge = m_affinity.Get()) {
    const auto sprite = AffinitySprite(Manager.Asset(), unit != nullptr ? unit->affinity_index() : 0);
    if (sprite && badge->ImageComponent) {
      badge->ImageComponent->Sprite = sprite;
      badge->SetActive(true);
    } else {
      badge->SetActive(false);
    }
  }
  m_heroHealth.LastPosition = OverColumn(frame.Selection());
  UpdateHealthBarPosition();

  // Starting from not selected makes an already selected unit count as a change in the Update that
  // called Bind, so its mark and animation are set again.
  m_hero.LastSelected = false;
  SetShown(m_hero.Select, false);
  SetShown(m_heroHealth.Root, true);
  m_respawnDuration = -1.0f;
  SetShown(m_hero.MaskCD, false);
  SetShown(m_hero.TextCD, false);
}

void OneHeroStatusUi::Update(Ui::UnitStatusFrame& frame) {
  const bool alive = frame.UnitStats().Alive();
  if (!m_bound) {
    // A dead hero's frame keeps coming while its unit exists: binding it again would end the
    // countdown its death started, and the next pass would start it over.
    if (!alive) return;
    Bind(frame);
  }
  // Runs before the alive check, so the frame that reports a death can still deliver the respawn
  // duration that OnUnitKilled reads.
  if (m_bound->InstanceId == frame.InstanceId) m_bound->RespawnDuration = frame.RespawnDuration;
  // A dead unit returns before Stamp, and the missing stamp is how FinishUpdate learns of the
  // death. A unit whose frames stop coming is caught the same way.
  if (!alive) return;
  Stamp();

  const auto& health = frame.UnitHealth();
  const auto& shield = frame.UnitShield();
  // Both fills are shares of health and shield together, and the shield's fill includes the
  // health, so the part beyond the health fill is the shield. With 300 of 400 health and 50 of 100
  // shield the total is 500 and the fills are 0.6 and 0.7. At 1 or more the bar is hidden.
  const FP total = health.MaxHealth + shield.MaxShield;
  const FP healthShare = health.CurHealth() / total;
  const FP shieldShare = (health.CurHealth() + shield.CurShield()) / total;
  if (shieldShare >= FP(1)) {
    SetShown(m_heroHealth.Root, false);
  } else {
    SetShown(m_heroHealth.Root, true);
    SetFill(m_heroHealth.Fill, healthShare.AsFloat());
    SetFill(m_heroHealth.Shield, shieldShare.AsFloat());
    m_heroHealth.LastPosition = OverColumn(frame.Selection());
    UpdateHealthBarPosition();
  }

  SetFill(m_hero.HealthFill, health.Fraction().AsFloat());
  SetFill(m_hero.ManaFill, frame.UnitMana().Fraction().AsFloat());

  const bool selected = frame.Selectable().State == Simulation::SelectableState::Selected;
  if (selected != m_hero.LastSelected) {
    m_hero.LastSelected = selected;
    SetShown(m_hero.Select, selected);
    if (Node* root = m_hero.Root.Get()) {
      if (selected) Manager.Animations().HeroSelected(Manager.Element(*root));
      else Manager.Animations().HeroDeselected(Manager.Element(*root));
    }
  }

  // m_showHelper is the wish and m_helperIsShown is what is on screen. The two are brought
  // together only for a live frame, so a wish made while the hero is dead waits until it lives
  // again.
  if (m_showHelper != m_helperIsShown) {
    m_helperIsShown = m_showHelper;
    ShowHeroClickHelper(Manager, m_clickHelper, m_hero.Image.Get(), m_helperIsShown);
  }
}

void OneHeroStatusUi::UpdateHealthBarPosition() {
  Node* bar = m_heroHealth.Root.Get();
  if (bar == nullptr) return;
  const Platform::Vector3& at = m_heroHealth.LastPosition;
  if (const auto screen = Manager.WorldToScreen({at.x, at.y + HeroStatusUi::HeroHealthBarHeight, at.z})) bar->SetWorldPosition(*screen);
}

void OneHeroStatusUi::FinishUpdate(float scaledDeltaTime) {
  // The running countdown is stepped before the kill check, so one that starts in this pass keeps
  // its full duration until the next. With 2.5 of 10 seconds gone the mask is filled to 0.75 and
  // the text reads "8".
  if (m_respawnDuration > 0.0f) {
    m_respawnTimer -= scaledDeltaTime;
    SetFill(m_hero.MaskCD, m_respawnTimer / m_respawnDuration);
    SetText(m_hero.TextCD, Seconds(m_respawnTimer));
  }
  if (m_bound && UpdateCounter() != Manager.UpdateCounter()) {
    // OnUnitKilled reads the respawn duration from m_bound, so the reset comes after it. Once the
    // slot is unbound, later passes do not handle the same death again.
    OnUnitKilled();
    m_bound.reset();
  }
  m_heroSkill->FinishUpdate();
}

void OneHeroStatusUi::OnUnitKilled() {
  SetShown(m_hero.Select, false);
  SetFill(m_hero.HealthFill, 0.0f);
  SetFill(m_hero.ManaFill, 0.0f);
  SetShown(m_heroHealth.Root, false);
  const float duration = m_bound ? m_bound->RespawnDuration : -1.0f;
  // A zero, negative or non-finite duration starts no countdown, and the mask and its text stay
  // hidden as Bind left them.
  if (duration > 0.0f && std::isfinite(duration)) {
    m_respawnDuration = m_respawnTimer = duration;
    SetShown(m_hero.MaskCD, true);
    SetShown(m_hero.TextCD, true);
    SetFill(m_hero.MaskCD, 1.0f);
    SetText(m_hero.TextCD, Seconds(duration));
  }
}

void OneHeroStatusUi::OnClick(Platform::Ecs::Entity entity) {
  if (!m_bound) return;
  // A block stops clicks except while the pointing hand is shown, so the hero it points at can
  // still be clicked.
  if (m_block && !m_helperIsShown) return;
  if (m_respawnDuration > 0.0f) return;
  // LastSelected is not changed here; Update sets it, with the mark and the animation, once a live
  // frame reports the new state.
  if (m_hero.LastSelected) Manager.OnUnitDeselected(entity);
  else Manager.OnUnitSelected(entity);
}

void OneHeroStatusUi::ShowAbility() { SetShown(m_hero.SkillOn, true); }
void OneHeroStatusUi::HideAbility() { SetShown(m_hero.SkillOn, false); }

void OneHeroStatusUi::Block(bool block) noexcept {
  m_block = block;
  m_heroSkill->Block(block);
}

void OneHeroStatusUi::SetStatusVisible(bool visible) {
  // Acts on the portrait group alone; the health bar over the unit is a separate node and keeps
  // its own state.
  if (Node* root = m_hero.Root.Get(); root != nullptr && root->ActiveSelf() != visible) root->SetActive(visible);
}

// ---- The slots ----

HeroStatusUi::HeroStatusUi(UiManager& manager) : m_manager(manager) {
  if (Node* hero = manager.Asset().Reference("m_hero")) {
    m_oneHero = hero->Handle();
    hero->SetActive(false);
  }
  if (Node* bar = manager.Asset().Reference("m_heroHealthBar")) {
    m_oneHeroHealth = bar->Handle();
    bar->SetActive(false);
  }
}

HeroStatusUi::~HeroStatusUi() = default;

OneHeroStatusUi* HeroStatusUi::SlotFor(std::int32_t slotKey) const {
  for (const auto& slot : m_heros)
    if (slot->UiSlotKey() == slotKey) return slot.get();
  return nullptr;
}

// Makes no slot: an abilities frame whose key has had no status frame yet is dropped.
void HeroStatusUi::Update(Ui::AbilitiesFrame& frame) {
  for (const auto& slot : m_heros)
    if (slot->UiSlotKey() == frame.UiSlotKey) slot->Update(frame);
}

void HeroStatusUi::Update(Ui::UnitStatusFrame& frame) {
  if (OneHeroStatusUi* slot = SlotFor(frame.UiSlotKey)) {
    slot->Update(frame);
    return;
  }
  Node* hero = m_oneHero.Get();
  Node* bar = m_oneHeroHealth.Get();
  if (hero == nullptr || bar == nullptr || hero->Parent() == nullptr || bar->Parent() == nullptr) return;
  Platform::Canvas::Canvas& canvas = m_manager.HudCanvas();
  // The offset uses the slot count before this one joins m_heros, so the first copy keeps the
  // template's place and the third sits two steps of height plus SlotSpacing lower. Slots stack in
  // the order their keys first appeared, not by key value.
  Node& slotObject = canvas.Instantiate(*hero, *hero->Parent());
  // Each slot below the one before.
  slotObject.Transform.AnchoredPosition.y -=
      static_cast<float>(m_heros.size()) * (hero->LocalRect().Height + SlotSpacing);
  Node& barObject = canvas.Instantiate(*bar, *bar->Parent());
  m_heros.push_back(std::make_unique<OneHeroStatusUi>(m_manager, slotObject, barObject, frame.UiSlotKey));
  // The first frame is handed on at once; if it shows a dead hero, the slot exists but stays
  // unbound.
  m_heros.back()->Update(frame);
}

void HeroStatusUi::FinishUpdate() {
  const Ui::UiStateSystem* ui = m_manager.UiState();
  const Presentation::InterpolationSystem* interpolation = ui != nullptr ? ui->Interpolation() : nullptr;
  // Without a clock the step is 0, so respawn countdowns stand still.
  FinishUpdate(interpolation != nullptr ? interpolation->ScaledDeltaTime() : 0.0f);
}

void HeroStatusUi::FinishUpdate(float scaledDeltaTime) {
  for (const auto& slot : m_heros) slot->FinishUpdate(scaledDeltaTime);
}

void HeroStatusUi::ShowClickHelper(std::int32_t slotKey, bool show) {
  // A key without a slot is ignored, and the wish is not kept for a slot made later.
  if (OneHeroStatusUi* slot = SlotFor(slotKey)) slot->ShowHelper(show);
}

void HeroStatusUi::ShowSkillClickHelper(std::int32_t slotKey, bool show) {
  if (OneHeroStatusUi* slot = SlotFor(slotKey)) slot->ShowSkillHelper(show);
}

void HeroStatusUi::Block(bool block) {
  for (const auto& slot : m_heros) slot->Block(block);
}

void HeroStatusUi::SetHeroStatusVisible(std::int32_t slotKey, bool visible) {
  for (const auto& slot : m_heros)
    if (slot->UiSlotKey() == slotKey) slot->SetStatusVisible(visible);
}

// ---- The hub's hero operations ----

HeroStatusUi& UiManager::HeroStatus() noexcept { return *m_heroStatusUi; }
void UiManager::BlockHeroUI(bool block) { m_heroStatusUi->Block(block); }
void UiManager::ShowHeroClickHelper(std::int32_t slot, bool show) { m_heroStatusUi->ShowClickHelper(slot, show); }
void UiManager::ShowHeroSkillClickHelper(std::int32_t slot, bool show) { m_heroStatusUi->ShowSkillClickHelper(slot, show); }
void UiManager::SetHeroStatusVisible(std::int32_t slotKey, bool visible) { m_heroStatusUi->SetHeroStatusVisible(slotKey, visible); }

}  // namespace VORN::Engine::QVBridge

/*
 * Turns the simulation's unit state into calls on the scene's dot manager. Dots are born on two
 * paths, the ShowOnMiniMap hook and the tick's catch-up for units without one, and both end in
 * CreateOnMiniMap, so a dot looks the same whichever path made it. The tick then moves or removes
 * dots by entity, and the dot manager alone remembers which entities have one. The unit catalogue,
 * reached through the shared data system between InitializeCrossReferences and
 * CleanupCrossReferences, is needed only for the catch-up.
 */
#include "Engine/Host/MiniMapSystem.h"

#include <algorithm>

#include "Animation/Lines/DotRenderingManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/canvas/ImageGeometry.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Host {

namespace Ecs = Platform::Ecs;
using Simulation::MiniMapComponent;
using Simulation::Components::PositionComponent;
using Simulation::Components::UnitComponent;
using Simulation::Components::UnitStatsComponent;

namespace {

// A colour channel of 0..255 as 0..1 (out-of-range values clamped).
float Channel(std::int32_t value) { return static_cast<float>(std::clamp(value, 0, 255)) / 255.0f; }

// The ground plane is x and z; the height y is dropped, so a unit at (3, 5, 7) lies at (3, 7) on
// the minimap.
Platform::Vector2 GroundPoint(const PositionComponent& position) {
  return {position.Value.x.AsFloat(), position.Value.z.AsFloat()};
}

}  // namespace

void MiniMapSystem::OnCreate() {
  Simulation::MiniMapSystem::OnCreate();
  // Only entities with all four components are visited by the tick. CreateOnMiniMap asks for a
  // position alone, so a dot made for an entity outside this query is neither moved nor removed by
  // the tick.
  m_units = GetEntityQuery({Ecs::ComponentType::ReadOnly<PositionComponent>(), Ecs::ComponentType::ReadOnly<UnitStatsComponent>(),
                            Ecs::ComponentType::ReadOnly<UnitComponent>(), Ecs::ComponentType::ReadOnly<MiniMapComponent>()});
}

void MiniMapSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  m_sharedData = world.GetExistingSimulationSystem<Simulation::SharedDataSystem>();
}

// Ticks after this still move and remove dots, but can no longer make missing ones, since the
// definitions are out of reach.
void MiniMapSystem::CleanupCrossReferences() { m_sharedData = nullptr; }

std::optional<Presentation::OverlaySprite> MiniMapSystem::FindSprite(const std::string& name) const {
  if (m_sprites == nullptr) return std::nullopt;
  // The HUD's finder answers with its canvas sprite (UV rectangle on its texture).
  const auto* sprite = static_cast<const Platform::Canvas::UiSprite*>(m_sprites->FindImage(name));
  if (sprite == nullptr) return std::nullopt;
  Presentation::OverlaySprite overlay;
  // A sprite without a name of its own goes by the name it was asked for.
  overlay.Name = sprite->Name.empty() ? name : sprite->Name;
  overlay.Texture = sprite->Texture;
  overlay.RectX = sprite->U0;
  overlay.RectY = sprite->V0;
  // The canvas sprite holds two corners, the overlay an origin and a size: U0 = 0.25 and U1 = 0.75
  // give RectX 0.25 and RectWidth 0.5.
  overlay.RectWidth = sprite->U1 - sprite->U0;
  overlay.RectHeight = sprite->V1 - sprite->V0;
  return overlay;
}

void MiniMapSystem::CreateOnMiniMap(Entity entity, const MiniMapConfig& config) {
  if (m_dots == nullptr) return;
  const Ecs::EntityManager& manager = EntityManager();
  // Existence is tested before the component is asked for; an entity that is gone or has no
  // position gets no dot.
  if (!manager.Exists(entity) || !manager.HasComponent<PositionComponent>(entity)) return;
  const Platform::Vector2 point = GroundPoint(manager.GetComponentData<PositionComponent>(entity));
  Platform::Host::Color color = Platform::Host::Colors::White;
  if (config.has_tint_color()) {
    const auto& tint = config.tint_color();
    // A tint of (300, 51, 0) becomes (1, 0.2, 0), as Channel clamps before it divides.
    color = {Channel(tint.r()), Channel(tint.g()), Channel(tint.b()), 1.0f};
  }
  const std::int32_t priority = config.render_priority();
  std::optional<Presentation::OverlaySprite> sprite;
  double size = 0.0;
  switch (config.mini_map_ui_type_case()) {
    case MiniMapConfig::kSprite:
      // An icon the HUD lacks leaves `sprite` empty but does not stop the dot; its size, place and
      // colour are still passed on.
      sprite = FindSprite(config.sprite().icon());
      size = config.sprite().size();
      break;
    case MiniMapConfig::kCircle:
      sprite = FindSprite(CircleSpriteName);
      size = config.circle().radius();
      break;
    default:
      return;  // neither shape: no dot
  }
  // The pointer leads into the local optional, so it is valid only until this method returns.
  m_dots->CreateSprite(entity, sprite ? &*sprite : nullptr, size, point, color, priority);
}

void MiniMapSystem::RemoveFromMiniMap(Entity entity) {
  if (m_dots != nullptr) m_dots->RemoveDot(entity);
}

void MiniMapSystem::ShowOnMiniMap(Entity unit, const ::vorn::engine::proto::Unit& definition) {
  // The definition's show_on_mini_map is not tested here, whereas the tick's catch-up does test
  // it: calling this hook is itself the decision to show the unit.
  CreateOnMiniMap(unit, definition.mini_map_config());
}

void MiniMapSystem::OnDeterministicUpdate() {
  if (m_dots == nullptr) return;
  const Data::UnitTypeData* units = nullptr;
  // Looked up anew each tick and not kept, so the pointer cannot outlast the shared data it came
  // from. It stays null while there is none.
  if (m_sharedData != nullptr && m_sharedData->SharedData()) units = m_sharedData->SharedData()->Catalogs().Units;
  const Ecs::EntityTypeHandle entityHandle = GetEntityTypeHandle();
  const auto positions = GetComponentTypeHandle<PositionComponent>(true);
  const auto stats = GetComponentTypeHandle<UnitStatsComponent>(true);
  const auto types = GetComponentTypeHandle<UnitComponent>(true);
  const auto flags = GetComponentTypeHandle<MiniMapComponent>(true);
  for (const Ecs::ArchetypeChunk& chunk : m_units.Chunks()) {
    // The five spans run in parallel: index i is the same unit in each.
    const std::span<const Entity> entities = chunk.GetNativeArray(entityHandle);
    const std::span<const PositionComponent> position = chunk.GetNativeArray(positions);
    const std::span<const UnitStatsComponent> stat = chunk.GetNativeArray(stats);
    const std::span<const UnitComponent> type = chunk.GetNativeArray(types);
    const std::span<const MiniMapComponent> flag = chunk.GetNativeArray(flags);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      // Tested before death, so a unit whose flag is off keeps whatever dot it has, unmoved, even
      // when it dies.
      if (!flag[i].Enabled) continue;
      // The continue matters as much as the removal: without it a dead unit would reach the
      // catch-up below and get its dot back in the same tick.
      if (stat[i].Dead()) {
        m_dots->RemoveDot(entities[i]);
        continue;
      }
      if (m_dots->GetDot(entities[i]) != nullptr) {
        m_dots->UpdateDotPosition(entities[i], GroundPoint(position[i]));
        continue;
      }
      // A unit on the minimap without its dot: made from its definition now.
      if (units == nullptr || !units->Exists(type[i].TypeId())) continue;
      // A unit whose definition does not ask for a dot ends here, and is looked up again on the
      // next tick because it still has none.
      const Data::UnitInfo* info = units->Get(type[i].TypeId());
      if (info != nullptr && info->Proto != nullptr && info->Proto->mini_map_config().show_on_mini_map())
        CreateOnMiniMap(entities[i], info->Proto->mini_map_config());
    }
  }
}

}  // namespace VORN::Engine::Host

#pragma once
// MiniMapSystem: the minimap's dots of the units whose definition asks for one. It fills its slot
// of the simulation group (after the spatial grid, before the tags), so it runs on admitted ticks
// only, and reads the simulation without writing any of it: its one output is the scene's dot
// manager, which draws the dots under the minimap's camera.
//
// A unit's dot is made when unit initialisation puts the unit on the minimap (ShowOnMiniMap, the
// create hook) and removed when the unit is removed (RemoveFromMiniMap). Every tick each unit on
// the minimap (MiniMapComponent::Enabled) is visited in chunk order: a dead unit loses its dot,
// a living one has its dot moved to its current ground point. A living unit on the minimap whose
// dot does not exist (it was made before the hooks were installed, or the dot manager dropped
// its dots) gets it made from its definition then, so every such unit shows.
//
// A dot is the HUD's sprite named by the definition's sprite icon (2 x size across) or the HUD's
// "circle_mask" (2 x radius across), tinted by the definition's colour (white without one) at
// full opacity, at the definition's render priority. Without a dot manager nothing is drawn and
// the ticks do nothing; without the HUD's sprites a dot has no sprite of its own (the dot
// manager then draws its default one, or nothing).
//
// Ownership: the dot manager and the sprite finder are borrowed from the level host and must
// outlive the system (or the world). Main thread only.

#include <optional>
#include <string>

#include "Animation/Lines/OverlayBatch.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/EntityQuery.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Presentation {
class DotRenderingManager;
}

namespace VORN::Engine::Host {

class MiniMapSystem final : public Simulation::MiniMapSystem,
                            public Simulation::UnitLifecycleEvents,
                            public Simulation::DirectStateEvents {
 public:
  using Entity = Platform::Ecs::Entity;
  using MiniMapConfig = ::vorn::engine::proto::Unit::MiniMapConfig;
  static constexpr const char* CircleSpriteName = "circle_mask";

  // `dots` null: no dots at all; `sprites` null: dots without sprites of their own.
  MiniMapSystem(Presentation::DotRenderingManager* dots, Scripting::ScriptingSystem::ImageFinder* sprites) noexcept
      : m_dots(dots), m_sprites(sprites) {}

  // The unit's dot at its position, from the configuration; none when it names neither shape.
  void CreateOnMiniMap(Entity entity, const MiniMapConfig& config);
  // Removes the unit's dot; nothing when it has none.
  void RemoveFromMiniMap(Entity entity) override;

  // The hooks of unit initialisation: a unit put on the minimap gets its dot.
  void ShowOnMiniMap(Entity unit, const ::vorn::engine::proto::Unit& definition) override;

  // The HUD sprite as the dot manager takes it; none when the finder or the sprite is missing.
  std::optional<Presentation::OverlaySprite> FindSprite(const std::string& name) const;

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  Presentation::DotRenderingManager* m_dots;
  Scripting::ScriptingSystem::ImageFinder* m_sprites;
  Simulation::SharedDataSystem* m_sharedData = nullptr;
  Platform::Ecs::EntityQuery m_units;  // position, unit stats, unit type and the minimap flag
};

}  // namespace VORN::Engine::Host

#pragma once
// Every system of both worlds: the real systems of the subsystems (combat, movement, game flow,
// presentation, HUD) and the placeholder slots (SlotPlaceholders.h). Each slot exists with its
// base class, so that the worlds hold every system in its fixed place from the start; its owning
// subsystem replaces the empty body with its real one (moving the class into its own file)
// without touching the order or the callers. Until then a system updates like its base class
// says and does nothing else. A slot whose real system lives above the simulation stays a
// placeholder, and a host fills it with a class derived from it (Bootstrap::FillSlot,
// HostServices::SlotFactories); a world no host fills keeps the placeholder. A header that only
// derives from a placeholder includes SlotPlaceholders.h.

#include <cstdint>

#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorSystem.h"
#include "Engine/Simulation/Combat/RegenerationSystem.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Effects/HitSystem.h"
#include "Engine/Simulation/Effects/PersistentEffects.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Flow/UpgradeSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/MoverSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/Timers/TimerSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"

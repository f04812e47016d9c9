/*
 * Turns queued UI commands into frames and keeps those frames current, once per presentation
 * update. A show builds a frame through one shared template, fills in its fields and lets
 * InitFrame finish it; a hide or a failed refresh takes it out again. The frame table and the key
 * maps must agree: a key left without its frame makes the next show for it throw. Each update runs
 * commands first, then the built-in unit status pass, then the refresh of the frames, so a frame
 * requested early in an update is refreshed in that same update.
 */
#include "Engine/Ui/State/UiStateSystem.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/Selection/PreSelectionSystem.h"
#include "Engine/Host/Selection/SelectedSystem.h"
#include "Engine/Host/Targeting/SelectTargetSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "math/Utilities/PerfettoHelper.h"

namespace VORN::Engine::Ui {

// Indexes the table by the enum's numeric value, so the names must stay in the enum's order: 3
// gives "ShowPlayerUi". Values below 0 or above 10 give null, which callers must handle.
const char* ToString(UiCommandType type) noexcept {
  static constexpr const char* names[] = {"Invalid",          "ShowAbilitiesUi",  "HideAbilitiesUi",  "ShowPlayerUi",
                                          "HidePlayerUi",     "ShowUnitStatusUi", "HideUnitStatusUi", "ShowWaveStatusUi",
                                          "HideWaveStatusUi", "SetCameraFocusUnit", "ClearCameraFocusUnit"};
  const auto value = static_cast<std::int32_t>(type);
  return value >= 0 && value < static_cast<std::int32_t>(std::size(names)) ? names[value] : nullptr;
}

namespace {

// Seconds as FP: the single-precision product with 2^32, truncated toward zero.
FP SecondsToFp(float seconds) {
  // 1.5 seconds becomes raw 6442450944, which is 1.5 * 2^32.
  const float raw = seconds * 4294967296.0f;
  // The negated comparison also catches NaN, for which every comparison is false; NaN then ends up
  // as 0. Converting a float outside the int64 range is undefined behaviour, so durations of 2^31
  // seconds or more saturate at the limits instead.
  if (!(std::fabs(raw) < 9.2233720e18f)) return FP::FromRaw(raw > 0 ? INT64_MAX : raw < 0 ? INT64_MIN : 0);
  return FP::FromRaw(static_cast<std::int64_t>(raw));
}

// The frames phase's trace slice, closed on every way out.
struct FramesSlice {
  explicit FramesSlice(std::int32_t name) { PerfettoHelper::PerfettoPresentationEventBegin(name); }
  ~FramesSlice() { PerfettoHelper::PerfettoPresentationEventEnd(); }
  // A copy would end the slice a second time from its own destructor.
  FramesSlice(const FramesSlice&) = delete;
  FramesSlice& operator=(const FramesSlice&) = delete;
};

}  // namespace

void UiStateSystem::OnCreate() {
  Simulation::UiStateSystem::OnCreate();
  m_updateFramesTraceName = PerfettoHelper::PerfettoRegisterName("UpdateFrames");
}

void UiStateSystem::OnDestroy() {
  // The frames go with the world without their RemoveFrame.
  m_frames.clear();
  // The key maps hold only instance ids, so they are emptied together with the table; a leftover
  // key would lead Show to an id that m_frames.at cannot find.
  AbilityFrameKeys.clear();
  PlayerFrameKeys.clear();
  WaveStatusFrameKeys.clear();
  CameraFocusFrameKeys.clear();
  UnitStatusFrameKeys.clear();
  Simulation::UiStateSystem::OnDestroy();
}

void UiStateSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  m_spawnSystem = world.GetExistingSimulationSystem<Simulation::SpawnSystem>();
  m_towerBuildLimitSystem = world.GetExistingSimulationSystem<Simulation::TowerBuildLimitSystem>();
  // The host systems are looked up by their simulation-side slot type and then cast to the
  // concrete class. An empty slot, or one filled with another class, leaves the pointer null, so
  // users of these peers must check for null.
  m_selectTargetSystem =
      dynamic_cast<Simulation::LocalPlayer::SelectTargetSystem*>(world.GetExistingPresentationSystem<Simulation::SelectTargetSystem>());
  m_selectedSystem = dynamic_cast<Simulation::LocalPlayer::SelectedSystem*>(world.GetExistingPresentationSystem<Simulation::SelectedSystem>());
  m_preSelectionSystem =
      dynamic_cast<Simulation::LocalPlayer::PreSelectionSystem*>(world.GetExistingPresentationSystem<Simulation::PreSelectionSystem>());
  m_localInputSystem = dynamic_cast<Engine::Host::LocalInputSystem*>(world.GetExistingPresentationSystem<Simulation::LocalInputSystem>());
  m_interpolationSystem =
      dynamic_cast<Presentation::InterpolationSystem*>(world.GetExistingPresentationSystem<Simulation::InterpolationSystem>());
  m_debugOverlays.Bind(world);
}

void UiStateSystem::CleanupCrossReferences() {
  m_debugOverlays.Unbind();
  m_sharedDataSystem = nullptr;
  m_spawnSystem = nullptr;
  m_towerBuildLimitSystem = nullptr;
  m_selectTargetSystem = nullptr;
  m_selectedSystem = nullptr;
  m_preSelectionSystem = nullptr;
  m_localInputSystem = nullptr;
  m_interpolationSystem = nullptr;
}

// Null both without a shared data system and while that system holds no data. The pointer does not
// own the level.
const Simulation::SharedData* UiStateSystem::Level() const {
  return m_sharedDataSystem != nullptr ? m_sharedDataSystem->SharedData().get() : nullptr;
}

const Data::CatalogSet* UiStateSystem::Catalogs() const {
  // Filled on the first call that finds a level and reused from then on. A null result is not
  // cached, so calls made before the level exists simply try again later.
  if (!m_catalogs) {
    const Simulation::SharedData* level = Level();
    if (level == nullptr) return nullptr;
    m_catalogs = level->Catalogs();
  }
  return &*m_catalogs;
}

Entity UiStateSystem::PresentationEntityOf(Entity unit) const {
  if (m_interpolationSystem == nullptr) return Entity();
  const auto& twins = m_interpolationSystem->SimulationEntityToInterpolated();
  const auto it = twins.find(unit);
  return it != twins.end() ? it->second : Entity();
}

// Queues the three standing HUD elements instead of showing them directly, so their frames are
// created at the start of the next update. Without a level the player frame gets player id 0.
void UiStateSystem::OnStartRunning() {
  Simulation::UiStateSystem::OnStartRunning();
  const Simulation::SharedData* level = Level();
  UiCommand player;
  player.Type = UiCommandType::ShowPlayerUi;
  player.TypeId = UiTypeIds::PlayerFrameMain;
  player.PlayerId = level != nullptr ? level->CurrentPlayerId : 0;
  EnqueueUiCommand(std::move(player));
  UiCommand preSelected;
  preSelected.Type = UiCommandType::ShowUnitStatusUi;
  preSelected.TypeId = UiTypeIds::UnitStatusTypeSelected;
  preSelected.UnitStatusMode = UnitStatusMode::PreSelected;
  EnqueueUiCommand(std::move(preSelected));
  UiCommand wave;
  wave.Type = UiCommandType::ShowWaveStatusUi;
  wave.TypeId = UiTypeIds::WaveStatusMain;
  EnqueueUiCommand(std::move(wave));
}

void UiStateSystem::ExecuteCommand(const UiCommand& command) {
  switch (command.Type) {
    case UiCommandType::ShowAbilitiesUi:
    case UiCommandType::HideAbilitiesUi:
    case UiCommandType::ShowUnitStatusUi:
    case UiCommandType::HideUnitStatusUi: {
      const Simulation::SharedData* level = Level();
      const std::int32_t current = level != nullptr ? level->CurrentPlayerId : 0;
      // Player id 0 addresses whoever plays locally. With current player 1, commands for 0 and 1
      // run and one for 2 is dropped silently; without a level current is 0, so any nonzero id is
      // dropped. Player, wave and camera commands skip this filter.
      if (command.PlayerId != 0 && command.PlayerId != current) return;
      break;
    }
    default:
      break;
  }
  switch (command.Type) {
    case UiCommandType::ShowAbilitiesUi:
      ShowAbilitiesUi(command.BindingEntity, command.TypeId, command.UiSlotKey);
      return;
    case UiCommandType::HideAbilitiesUi:
      HideAbilitiesUi(command.BindingEntity, command.TypeId);
      return;
    case UiCommandType::ShowPlayerUi:
      ShowPlayerUi(command.PlayerId, command.TypeId);
      return;
    case UiCommandType::HidePlayerUi:
      HidePlayerUi(command.PlayerId);
      return;
    case UiCommandType::ShowUnitStatusUi:
      // The text attributes are set for every frame shown by command, even when title and text are
      // both empty.
      ShowUnitStatusUi(command.UnitStatusMode, command.BindingEntity, command.TypeId, command.UiSlotKey, command.Property,
                       command.Offset, command.AttachmentPosition, UiTextAttributes{command.Title, command.Text});
      return;
    case UiCommandType::HideUnitStatusUi:
      HideUnitStatusUi(command.UnitStatusMode, command.BindingEntity, command.TypeId);
      return;
    case UiCommandType::ShowWaveStatusUi:
      ShowWaveStatusUi(0, command.TypeId);
      return;
    case UiCommandType::HideWaveStatusUi:
      HideWaveStatusUi(0);
      return;
    case UiCommandType::SetCameraFocusUnit:
      SetCameraFocusUnit(command.BindingEntity, SecondsToFp(command.Duration), command.Offset);
      return;
    case UiCommandType::ClearCameraFocusUnit:
      ClearCameraFocusUnit();
      return;
    default:
      break;
  }
  // Type 0 is reported by its name, "Invalid"; a value beyond the table, such as 42, is reported
  // as the number.
  const char* name = ToString(command.Type);
  throw std::logic_error("Unhandled UI command type " +
                         (name != nullptr ? std::string(name) : std::to_string(static_cast<std::int32_t>(command.Type))));
}

// --- Show and hide

template <class Frame, class Map, class Key>
Frame* UiStateSystem::Show(Map& keys, const Key& key, std::int32_t typeId) {
  // Null tells the caller that the frame already existed, so it skips the setup: the slot key,
  // offset or text of a repeated show is ignored and the first values stay.
  if (const auto it = keys.find(key); it != keys.end()) {
    m_frames.at(it->second)->Visible = true;
    return nullptr;
  }
  // Ids only grow, so the ordered table also iterates in creation order.
  const std::int32_t id = ++m_lastInstanceId;
  std::unique_ptr<Frame> frame;
  // The camera focus frame's constructor takes no type id; it fixes it at 0.
  if constexpr (std::is_same_v<Frame, CameraFocusFrame>)
    frame = std::make_unique<Frame>(id);
  else
    frame = std::make_unique<Frame>(id, typeId);
  // Taken before the move hands ownership to the table; it stays valid until the frame is erased
  // there. The key is not registered yet: that is left to InitFrame, which the caller must run.
  Frame* raw = frame.get();
  m_frames.emplace(id, std::move(frame));
  return raw;
}

template <class Map, class Key>
void UiStateSystem::Hide(Map& keys, const Key& key) {
  const auto it = keys.find(key);
  if (it == keys.end()) return;
  // Copied out because RemoveFrame unregisters the key, which can invalidate the iterator. For the
  // same reason the erase below goes by key, and does nothing if the key is already gone.
  const std::int32_t id = it->second;
  const auto frame = m_frames.find(id);
  frame->second->RemoveFrame(*this);
  keys.erase(key);
  m_frames.erase(frame);
}

void UiStateSystem::ShowAbilitiesUi(Entity e, std::int32_t typeId, std::int32_t slotKey) {
  if (AbilitiesFrame* frame = Show<AbilitiesFrame>(AbilityFrameKeys, EntityKey{KeyOf(e), typeId}, typeId)) {
    // The fields that form the key are set before InitFrame, since that call registers the frame.
    frame->BindingEntity = e;
    frame->UiSlotKey = slotKey;
    frame->InitFrame(*this);
  }
}
void UiStateSystem::HideAbilitiesUi(Entity e, std::int32_t typeId) { Hide(AbilityFrameKeys, EntityKey{KeyOf(e), typeId}); }

void UiStateSystem::ShowPlayerUi(std::int32_t playerId, std::int32_t typeId) {
  // The key is the player id alone, so a show with another type id while the frame lives does not
  // create a second one.
  if (PlayerFrame* frame = Show<PlayerFrame>(PlayerFrameKeys, playerId, typeId)) {
    frame->PlayerId = playerId;
    frame->InitFrame(*this);
  }
}
void UiStateSystem::HidePlayerUi(std::int32_t playerId) { Hide(PlayerFrameKeys, playerId); }

void UiStateSystem::ShowUnitStatusUi(UnitStatusMode mode, Entity e, std::int32_t typeId, std::int32_t uiSlotKey,
                                     std::int32_t property, Platform::Vector3 offset, UnitAttachmentPosition attachmentPosition,
                                     std::optional<UiTextAttributes> text) {
  // Mode and type id are part of the key, so one unit can have several status frames at once, for
  // instance a label and a health bar.
  const UnitStatusKey key{static_cast<std::int32_t>(mode), KeyOf(e), typeId};
  if (UnitStatusFrame* frame = Show<UnitStatusFrame>(UnitStatusFrameKeys, key, typeId)) {
    frame->Mode = mode;
    frame->BoundEntity = e;
    frame->UiSlotKey = uiSlotKey;
    frame->Property = property;
    frame->Offset = offset;
    frame->AttachmentPosition = attachmentPosition;
    frame->TextAttributes = std::move(text);
    frame->InitFrame(*this);
  }
}
void UiStateSystem::HideUnitStatusUi(UnitStatusMode mode, Entity e, std::int32_t typeId) {
  Hide(UnitStatusFrameKeys, UnitStatusKey{static_cast<std::int32_t>(mode), KeyOf(e), typeId});
}

UnitStatusFrame* UiStateSystem::GetUnitStatusFrame(UnitStatusMode mode, Entity e, std::int32_t typeId) const {
  const auto it = UnitStatusFrameKeys.find(UnitStatusKey{static_cast<std::int32_t>(mode), KeyOf(e), typeId});
  if (it == UnitStatusFrameKeys.end()) return nullptr;
  // The cast relies on this map holding only ids of unit status frames.
  return static_cast<UnitStatusFrame*>(m_frames.at(it->second).get());
}

void UiStateSystem::ShowWaveStatusUi(std::int32_t waveUiId, std::int32_t typeId) {
  if (WaveStatusFrame* frame = Show<WaveStatusFrame>(WaveStatusFrameKeys, waveUiId, typeId)) {
    frame->WaveUiId = waveUiId;
    frame->InitFrame(*this);
  }
}
void UiStateSystem::HideWaveStatusUi(std::int32_t waveUiId) { Hide(WaveStatusFrameKeys, waveUiId); }

void UiStateSystem::SetCameraFocusUnit(Entity bindingEntity, FP delay, Platform::Vector3 offset) {
  // The constant key 0 allows a single focus at a time. Pointing the camera at another unit takes
  // a clear first, because a second set leaves the live frame's unit, delay and offset as they
  // were.
  if (CameraFocusFrame* frame = Show<CameraFocusFrame>(CameraFocusFrameKeys, 0, 0)) {
    frame->Unit = bindingEntity;
    frame->Delay = delay;
    // Only the ground plane counts: an offset of (3, 5, 7) becomes (3, 7).
    frame->Offset = Platform::Vector2(offset.x, offset.z);
    frame->InitFrame(*this);
  }
}
void UiStateSystem::ClearCameraFocusUnit() { Hide(CameraFocusFrameKeys, 0); }

// --- Messages

void UiStateSystem::ClearUiMessages() {
  // Clearing the vector rather than resetting the optional keeps its storage and lets GetMessages
  // return an empty list instead of null.
  if (m_callWaveMessages) m_callWaveMessages->clear();
  if (m_unitDeathMessages) m_unitDeathMessages->clear();
  if (m_addGoldEffectMessages) m_addGoldEffectMessages->clear();
  if (m_waveStartMessages) m_waveStartMessages->clear();
}

// --- The update

void UiStateSystem::OnPresentationUpdate() {
  // 1. Commands, in arrival order; those posted while they run wait for the next update.
  m_running.swap(m_commands);
  // Iterating the swapped-out list lets a command enqueue others without invalidating this loop,
  // as they land in m_commands.
  for (const UiCommand& command : m_running) ExecuteCommand(command);
  m_running.clear();

  // 2, 3. The built-in unit status pass over this update's read-only lookups. The frames it
  // requests are refreshed in step 5 of this same update.
  m_builtInPass.Run(*this, m_sharedDataSystem != nullptr && m_sharedDataSystem->Services().NoBrackMoor);
  // 4. The unit debug drawing, while a drawing switch of the developer panel is on.
  m_debugOverlays.DrawUnits(*this);

  // 5. Frames, over this update's lookups; the frames that end are removed after the pass.
  const FramesSlice slice(m_updateFramesTraceName);
  Platform::Ecs::EntityManager& simulation = SimulationEntityManager();
  using namespace Simulation::Components;
  // DataView() dereferences this optional without a check, so it has to be filled before the first
  // UpdateFrame call.
  m_dataView = SimulationDataView{simulation.GetComponentLookup<UnitStatsComponent>(true),
                                  simulation.GetComponentLookup<UnitHealthComponent>(true),
                                  simulation.GetComponentLookup<UnitManaComponent>(true),
                                  simulation.GetComponentLookup<UnitShieldComponent>(true)};
  // Ended frames are only noted during the pass, because erasing from the map would invalidate the
  // iterator of the running loop.
  m_ended.clear();
  for (const auto& [id, frame] : m_frames)
    if (!frame->UpdateFrame(*this)) m_ended.push_back(id);
  for (const std::int32_t id : m_ended) {
    const auto it = m_frames.find(id);
    // RemoveFrame receives the whole system, so an id noted above is looked up again rather than
    // assumed to be still present.
    if (it == m_frames.end()) continue;
    // Runs while the frame is still alive and before the erase, so that its key does not outlast
    // it.
    it->second->RemoveFrame(*this);
    m_frames.erase(it);
  }
  // The debug HUD text, every 3 seconds while a section is on.
  m_debugOverlays.UpdateDebugHud(*this);
}

UiStateSystem* FindUiStateSystem(Simulation::Bootstrap::GameWorld& world) {
  return dynamic_cast<UiStateSystem*>(world.GetExistingPresentationSystem<Simulation::UiStateSystem>());
}

}  // namespace VORN::Engine::Ui

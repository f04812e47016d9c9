#pragma once
// The nested tables of the scripting interface: VORN.Event (analytics), VORN.Game (the
// multiplayer level context and the callbacks that run when the runtime goes),
// VORN.PerformanceTracking and VORN.Save (the level's save data), the log keys under which
// the interface reads values from outside the simulation, and the delayed calls of the host.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Scripting/Api/LoggedTriggerValues.h"
#include "math/FP.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Simulation {
class SharedData;
class InputSystem;
}

namespace VORN::Engine::Ui {
class InGameUILayoutComponent;
}

namespace VORN::Engine::Scripting {

class ScriptingApiRegistry;

// Log keys of the outside reads, one per reading function: a replay tells every read apart by
// its key, the one-axis and the two-axis scroll positions too.
namespace LoggedReadKeys {
inline constexpr char GetScrollPosition[] = "GetScrollPosition";
inline constexpr char GetScrollPosition2D[] = "GetScrollPosition2D";
inline constexpr char GetLuaOsTime[] = "GetLuaOsTime";
inline constexpr char GetLuaMemorySize[] = "GetLuaMemorySize";
inline constexpr char CollectStats[] = "Performance.CollectStats";
inline constexpr char GetCameraOrthographicSize[] = "GetCameraOrthographicSize";
inline constexpr char GetCameraPitch[] = "GetCameraPitch";
inline constexpr char GetCameraYaw[] = "GetCameraYaw";
inline constexpr char GetCameraMaxDistance[] = "GetCameraMaxDistance";
inline constexpr char GetCameraMinDistance[] = "GetCameraMinDistance";
inline constexpr char GetCameraCurrentFocalPoint[] = "GetCameraCurrentFocalPoint";
inline constexpr char GetCameraBoundsCenterPoint[] = "GetCameraBoundsCenterPoint";
inline constexpr char GetCameraBoundsHeight[] = "GetCameraBoundsHeight";
inline constexpr char GetCameraBoundsWidth[] = "GetCameraBoundsWidth";
inline constexpr char GetCameraTargetPointMaxDistance[] = "GetCameraTargetPointMaxDistance";
inline constexpr char GetMousePosition2D[] = "GetMousePosition2D";
inline constexpr char GetTouchPosition2D[] = "GetTouchPosition2D";
inline constexpr char GetSwipeScreenPosition[] = "GetSwipeScreenPosition";
inline constexpr char GetLevel[] = "GetLevel";
inline constexpr char GetLevelName[] = "GetLevelName";
inline constexpr char GetUiCanvasSize[] = "GetUiCanvasSize";
inline constexpr char GetFrameWidth[] = "GetFrameWidth";
inline constexpr char GetFrameHeight[] = "GetFrameHeight";
inline constexpr char GetInputText[] = "GetInputText";  // what the player typed into an input field
// Platform, account and environment reads (the host, the level source and the device's weather):
// each can differ between the recording and a replay, or between peers.
inline constexpr char IsAdsReady[] = "IsAdsReady";
inline constexpr char IsOnline[] = "IsOnline";
inline constexpr char IsDev[] = "IsDev";
inline constexpr char GetUserId[] = "GetUserId";
inline constexpr char GetUserName[] = "GetUserName";
inline constexpr char GetUserTag[] = "GetUserTag";
inline constexpr char GetIapProductLocalizedPrice[] = "GetIapProductLocalizedPrice";
inline constexpr char GetConsumableItemCount[] = "GetConsumableItemCount";
inline constexpr char GetDataContextValue[] = "GetDataContextValue";
inline constexpr char GetPlayerDeckCards[] = "GetPlayerDeckCards";
inline constexpr char GetLevelDataLoadingTime[] = "GetLevelDataLoadingTime";
inline constexpr char ScheduleNotification[] = "ScheduleNotification";
inline constexpr char GetLastNotificationId[] = "GetLastNotificationId";
inline constexpr char GetWeather[] = "GetWeather";
inline constexpr char GetTimeOfTheDay[] = "GetTimeOfTheDay";
inline constexpr char GetCurrentLightColor[] = "GetCurrentLightColor";
// The script-built UI's layout functions.
inline constexpr char GetUiPosition3D[] = "GetUiPosition3D";
// --- The device's input as the script-built UI sees it
inline constexpr char HasUserInput[] = "HasUserInput";
// --- Info panels and snapshots
inline constexpr char TakeScreenShot[] = "TakeScreenShot";  // the key a screenshot was reserved under
inline constexpr char DeleteScreenShot[] = "DeleteScreenShot";  // whether the HUD still held it
}  // namespace LoggedReadKeys

// An outside value read through the replay log (the live value computed by `live` and logged
// when no logged value is due).
template <class T>
T GetLoggedTriggerValue(const std::string& key, const std::function<T()>& live) {
  return LoggedTriggerValues::Get(key, live);
}

// Where the host functions below put what comes back from outside: inputs for a later tick.
class TriggerInputs {
 public:
  virtual ~TriggerInputs() = default;
  virtual void EnqueueUiAction(std::int32_t id) = 0;
  virtual void EnqueueRunTriggerCallback(std::int32_t instanceId) = 0;  // no data
  virtual void EnqueueRunTriggerCallback(std::int32_t instanceId, bool value) = 0;
  virtual void EnqueueRunTriggerCallback(std::int32_t instanceId, std::int32_t value) = 0;
  virtual void EnqueueRunTriggerCallbackwithTableValue(std::int32_t instanceId, const std::string& json) = 0;
};

// TriggerInputs over the simulation's input system.
class InputSystemTriggerInputs final : public TriggerInputs {
 public:
  explicit InputSystemTriggerInputs(Simulation::InputSystem& inputs) : m_inputs(inputs) {}
  void EnqueueUiAction(std::int32_t id) override;
  void EnqueueRunTriggerCallback(std::int32_t instanceId) override;
  void EnqueueRunTriggerCallback(std::int32_t instanceId, bool value) override;
  void EnqueueRunTriggerCallback(std::int32_t instanceId, std::int32_t value) override;
  void EnqueueRunTriggerCallbackwithTableValue(std::int32_t instanceId, const std::string& json) override;

 private:
  Simulation::InputSystem& m_inputs;
};

// The host functions the interface hands to the UI and to platform services. Each turns the
// outcome into an input that scripts see in a later tick, and does nothing once the level's
// runtime is gone (the level has ended) or no inputs are set.
struct HostCallbacks {
  // Pointer down, up or click of a frame: the UI action of the callback's id, unless the
  // script-built UI reports the frame's input as blocked.
  static std::function<void()> UiAction(std::int32_t id, std::function<bool()> inputBlocked = {});
  // A bool result (pause menu, ads, store initialisation, focus changes).
  static std::function<void(bool)> BoolResult(std::int32_t instanceId);
  // An int result (commands with a callback).
  static std::function<void(std::int32_t)> IntResult(std::int32_t instanceId);
  // A text result: no data when it is absent or empty, else the text as a JSON table value.
  static std::function<void(const std::optional<std::string>&)> TableResult(std::int32_t instanceId);
  // The pause menu's buttons: on click, the command of the local player's HUD (resume hides the
  // menu, settings sends the game controller "ShowSettings", play level leaves for the level at
  // `path`). Nothing without a HUD (headless games, replays).
  static std::function<void()> PauseMenuResumeButton();
  static std::function<void()> PauseMenuQuitButton();
  static std::function<void()> PauseMenuRestartButton();
  static std::function<void()> PauseMenuSettingsButton();
  static std::function<void()> PauseMenuPlayLevelButton(std::string path, std::string displayName);
};

// The setters of the UI animation functions, which the tweening service calls each frame with
// the animation's current value. The frame's layout must outlive the animation.
struct UiTweenSetters {
  // The offsets set the value and lay the frame out again at the next pass.
  static std::function<void(float)> HorizontalOffset(Ui::InGameUILayoutComponent& frame);
  static std::function<void(float)> VerticalOffset(Ui::InGameUILayoutComponent& frame);
  static std::function<void(float)> ScrollPosition(Ui::InGameUILayoutComponent& frame);
  // The value runs from 0 to 1 and moves the two-axis position from `start` to `end`.
  static std::function<void(float)> ScrollPosition2D(Ui::InGameUILayoutComponent& frame, ScriptingSystem::Float2 start,
                                                     ScriptingSystem::Float2 end);
};

// A player of the running multiplayer game as the lobby names it.
struct MultiplayerPlayer {
  std::optional<std::string> Id;
  std::optional<std::string> Name;
};

struct ScriptingApiTables {
  // What the tables reach outside the runtime. The level host sets it for a level's run and
  // clears it at the end; every member may be empty.
  struct Host {
    Simulation::SharedData* LevelData = nullptr;
    std::function<std::map<std::string, double>()> CollectPerformanceStats;
    std::function<void()> ResetPerformanceStats;
    TriggerInputs* Inputs = nullptr;
    // The per-frame routines of the host (delayed calls) and the engine time they wait by: the
    // game's scaled time, which follows the time scale.
    Platform::RoutineRunner* Routines = nullptr;
    std::function<FP()> EngineTime;
    // The players of the multiplayer game the level runs in, in the lobby's order; unset or
    // answering none when the level runs without a multiplayer game.
    std::function<std::optional<std::vector<MultiplayerPlayer>>()> MultiplayerPlayers;
  };
  static inline Host* CurrentHost = nullptr;

  // The runtime the tables act for (the API's reference to the running level), or nullptr.
  struct Event {
    static ScriptingSystem* Owner() noexcept { return ScriptingSystem::ScriptingApi::m_owner; }
  };
  struct Save {
    static ScriptingSystem* Owner() noexcept { return ScriptingSystem::ScriptingApi::m_owner; }
  };

  // A routine that waits `seconds` of engine time (from its start), then invokes `callback`
  // once and ends. Without a host engine time it waits one frame.
  static Platform::Routine RunDelayed(float seconds, std::function<void()> callback);
  // Starts RunDelayed on the host's routines. The callback runs after a later tick, never when
  // no host is set or the host goes first.
  static void CallAfterSeconds(float seconds, std::function<void()> callback);
  // A simulated answer of the host: one second later, unless the level has ended by then, the
  // callback's run with the int, or with the text as a JSON table value.
  static void EnqueueSimulatedTriggerCallback(std::int32_t instanceId, std::int32_t value);
  static void EnqueueSimulatedTriggerCallback(std::int32_t instanceId, const std::string& value);
  // A table about to be handed back to a script, kept in the interpreter until the binding has
  // pushed it (the next one releases it); returned unchanged.
  static ScriptObject HoldReturnedTable(ScriptObject table);

  static void Register(ScriptingApiRegistry& registry);
};

}  // namespace VORN::Engine::Scripting

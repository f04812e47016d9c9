// The camera functions: level scripts steer the level's camera rig (focus point, distance,
// pitch, yaw, orthographic size, the pan area, the pan clamp, the input block), read its state
// and the pointer positions, and make the HUD keep the camera on a unit.
//
// The camera is presentation: the setters record nothing and change nothing the deterministic
// step reads. Every device runs the same script, so a plain setter acts on every device and a
// ForPlayer form only on the device whose local player is `player`. The getters read what
// differs between devices, so each passes through the replay's trigger-data log. A game
// without a rig (headless) changes nothing and reads zeros.
#include <cstdint>

#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Scripting {

// Turns script calls into actions on the device's camera rig, or on the HUD through the host
// behind Current, which starts null. Setters pass a small lambda to ForEveryDevice or ForPlayer,
// which look the rig up and skip the call when there is none. Setters that change the pan area
// also refresh the spawn system's wave indicators. Getters do their reading inside a callback
// given to GetLoggedTriggerValue, with zero as the fallback. Unit focus bypasses the rig and
// travels as a CameraFocusCommand through Queue. RegisterCameraFunctions binds the script names to
// these functions.
CameraApiHost* CameraApiHost::Current = nullptr;

namespace {
using namespace UnitApi;
using Rig = Engine::Host::CameraController;
using FVector2 = Common::FixedPointMath::FVector2;

// Looks the rig up anew on each call and keeps no pointer, so callers must test the result. Null
// comes back when there is no shared data system or when its services hold no controller.
Rig* CameraRig() {
  Simulation::SharedDataSystem* shared = Sim().Shared;
  return shared != nullptr ? shared->Services().CameraController : nullptr;
}

// Compares with the level's current player id, so with a local player of 2 a call for player 1
// does nothing on this device.
bool IsLocalPlayer(std::int32_t player) { return player == Level().CurrentPlayerId; }

// Runs `change` on the rig when there is one and `player` is the local player.
template <class Change>
void ForPlayer(std::int32_t player, Change change) {
  // The player test comes first, so on other devices the rig is not even looked up.
  if (!IsLocalPlayer(player)) return;
  if (Rig* rig = CameraRig()) change(*rig);
}
template <class Change>
void ForEveryDevice(Change change) {
  // Has no player test: the script runs on every device, so each one with a rig applies the change
  // to its own.
  if (Rig* rig = CameraRig()) change(*rig);
}

// The spawn system's wave indicators follow the rig's pan area.
void RebuildWaveIndicators(const Rig& rig) {
  // Takes the rig by const reference and reads its fields as they are now, so callers must change
  // the area before calling this. Without a spawn system there are no indicators to refresh.
  Simulation::SpawnSystem* spawn = Sim().Spawn;
  if (spawn == nullptr) return;
  // The area goes over as center x, center y, width, height. It has to be set before
  // UpdateWaveIndicators, which would otherwise work from the previous area.
  spawn->SetVisibleArea({rig.VisibleAreaCenter.x, rig.VisibleAreaCenter.y, rig.VisibleAreaWidth, rig.VisibleAreaHeight});
  spawn->UpdateWaveIndicators();
}

// ---- Setters
void Focus(Rig& r, float x, float y, float duration, bool useGameTime) { r.SetFocusSmooth(x, y, duration, useGameTime); }
// Bound to two script names, SetCameraFocus and SetCameraFocusSmoothOvertime, so both take the
// same four arguments, duration included. Focus holds the rig call shared with the ForPlayer form.
void SetCameraFocus(float x, float y, float duration, bool useGameTime) {
  ForEveryDevice([&](Rig& r) { Focus(r, x, y, duration, useGameTime); });
}
void SetCameraFocusForPlayer(std::int32_t player, float x, float y, float duration, bool useGameTime) {
  ForPlayer(player, [&](Rig& r) { Focus(r, x, y, duration, useGameTime); });
}
// Also serves two script names, SetCameraDistance and SetCameraDistanceSmoothOvertime. A change
// made here alters both.
void SetCameraDistance(float d, float duration, bool useGameTime) {
  ForEveryDevice([&](Rig& r) { r.ZoomToSmooth(d, duration, useGameTime); });
}
void SetCameraDistanceForPlayer(std::int32_t player, float d, float duration, bool useGameTime) {
  ForPlayer(player, [&](Rig& r) { r.ZoomToSmooth(d, duration, useGameTime); });
}
// The angle is registered as targetPitchDeg and is passed to the rig without conversion.
void SetCameraPitch(float pitch, float duration, bool useGameTime) {
  ForEveryDevice([&](Rig& r) { r.SetPitchToSmooth(pitch, duration, useGameTime); });
}
void SetCameraPitchForPlayer(std::int32_t player, float pitch, float duration, bool useGameTime) {
  ForPlayer(player, [&](Rig& r) { r.SetPitchToSmooth(pitch, duration, useGameTime); });
}
void SetCameraYaw(float yaw, float duration, bool useGameTime) {
  ForEveryDevice([&](Rig& r) { r.SetYawToSmooth(yaw, duration, useGameTime); });
}
void SetCameraYawForPlayer(std::int32_t player, float yaw, float duration, bool useGameTime) {
  ForPlayer(player, [&](Rig& r) { r.SetYawToSmooth(yaw, duration, useGameTime); });
}
void SetCameraOrthographicSize(float size, float duration, bool useGameTime) {
  ForEveryDevice([&](Rig& r) { r.SetOrthographicSizeSmooth(size, duration, useGameTime); });
}
void SetCameraMaxOrthographicSize(float size) {
  ForEveryDevice([&](Rig& r) { r.SetMaxOrthographicSize(size); });
}
// The rig's flag has the opposite sense, hence the negation: set = true stores DisablePanClip =
// false and turns the clamp on, while set = false stores true and lifts it.
void SetEnabledCameraClamp(bool set) {
  ForEveryDevice([&](Rig& r) { r.DisablePanClip = !set; });
}
void SetEnabledCameraClampForPlayer(std::int32_t player, bool set) {
  ForPlayer(player, [&](Rig& r) { r.DisablePanClip = !set; });
}
// Hands the flag over as it is, without the negation the clamp setters need: true blocks input,
// false releases it.
void BlockCameraInput(bool set) {
  ForEveryDevice([&](Rig& r) { r.SetBlockInput(set); });
}
void BlockCameraInputForPlayer(std::int32_t player, bool set) {
  ForPlayer(player, [&](Rig& r) { r.SetBlockInput(set); });
}
void SetCameraVisibleAreaCenter(float x, float y) {
  // The order matters: the center is moved first, then the indicators are rebuilt from the rig's
  // updated fields. The other pan area setters follow the same two steps.
  ForEveryDevice([&](Rig& r) { r.SetVisibleAreaCenter(x, y); RebuildWaveIndicators(r); });
}
void SetCameraVisibleAreaCenterForPlayer(std::int32_t player, float x, float y) {
  ForPlayer(player, [&](Rig& r) { r.SetVisibleAreaCenter(x, y); RebuildWaveIndicators(r); });
}
// `update` is registered as updateMaxDistance and only passed through to the rig. The indicators
// are rebuilt whichever value it has.
void SetCameraVisibleAreaWidth(float width, bool update) {
  ForEveryDevice([&](Rig& r) { r.SetVisibleAreaWidth(width, update); RebuildWaveIndicators(r); });
}
void SetCameraVisibleAreaWidthForPlayer(std::int32_t player, float width, bool update) {
  ForPlayer(player, [&](Rig& r) { r.SetVisibleAreaWidth(width, update); RebuildWaveIndicators(r); });
}
// Scripts say "length" for the side that the rig's field, and the getter GetCameraBoundsHeight,
// call height.
void SetCameraVisibleAreaLength(float length, bool update) {
  ForEveryDevice([&](Rig& r) { r.SetVisibleAreaLength(length, update); RebuildWaveIndicators(r); });
}
void SetCameraVisibleAreaLengthForPlayer(std::int32_t player, float length, bool update) {
  ForPlayer(player, [&](Rig& r) { r.SetVisibleAreaLength(length, update); RebuildWaveIndicators(r); });
}

// ---- Getters: logged outside values
template <class Read>
float LoggedFloat(const char* key, Read read) {
  // The rig lookup and the zero fallback sit inside the callback, so the log is given the finished
  // value, and a device without a rig logs 0. The lambda captures by reference, so it is valid
  // only while this call runs.
  return GetLoggedTriggerValue<float>(key, std::function<float()>([&]() -> float {
    const Rig* rig = CameraRig();
    return rig != nullptr ? read(*rig) : 0.0f;
  }));
}
template <class Read>
Float2 LoggedPoint(const char* key, Read read) {
  // The point is logged with all three components although scripts get two. Key and value type
  // belong together in the log, so narrowing this to Float2 would change what is logged under the
  // key.
  const Float3 v = GetLoggedTriggerValue<Float3>(key, std::function<Float3()>([&]() -> Float3 {
    const Rig* rig = CameraRig();
    // Without a rig the empty Float3 is the logged value, and the script reads (0, 0).
    if (rig == nullptr) return {};
    const Engine::Host::Vector3 p = read(*rig);
    return {p.x, p.y, p.z};
  }));
  // Drops z after logging: a point of (3, 5, 7) reaches the script as (3, 5).
  return {v.x, v.y};
}
float GetCameraOrthographicSize() {
  return LoggedFloat(LoggedReadKeys::GetCameraOrthographicSize, [](const Rig& r) { return r.GetOrthographicSize(); });
}
float GetCameraPitch() { return LoggedFloat(LoggedReadKeys::GetCameraPitch, [](const Rig& r) { return r.Pitch; }); }
float GetCameraYaw() { return LoggedFloat(LoggedReadKeys::GetCameraYaw, [](const Rig& r) { return r.Yaw; }); }
float GetCameraMaxDistance() { return LoggedFloat(LoggedReadKeys::GetCameraMaxDistance, [](const Rig& r) { return r.MaxDistance; }); }
float GetCameraMinDistance() { return LoggedFloat(LoggedReadKeys::GetCameraMinDistance, [](const Rig& r) { return r.MinDistance; }); }
Float2 GetCameraCurrentFocalPoint() {
  return LoggedPoint(LoggedReadKeys::GetCameraCurrentFocalPoint, [](const Rig& r) { return r.GetCurrentFocalPoint(); });
}
Float2 GetCameraBoundsCenterPoint() {
  return LoggedPoint(LoggedReadKeys::GetCameraBoundsCenterPoint, [](const Rig& r) { return r.GetVisibleAreaCenter(); });
}
float GetCameraBoundsHeight() {
  return LoggedFloat(LoggedReadKeys::GetCameraBoundsHeight, [](const Rig& r) { return r.VisibleAreaHeight; });
}
float GetCameraBoundsWidth() {
  return LoggedFloat(LoggedReadKeys::GetCameraBoundsWidth, [](const Rig& r) { return r.VisibleAreaWidth; });
}
float GetCameraTargetPointMaxDistance(float x, float y) {
  // Spelled out instead of using LoggedFloat, because that helper hands its reader a const rig and
  // this call is made on a mutable one. The x and y reach the rig through the capture and are not
  // part of the log key.
  return GetLoggedTriggerValue<float>(LoggedReadKeys::GetCameraTargetPointMaxDistance, std::function<float()>([&]() -> float {
    Rig* rig = CameraRig();
    return rig != nullptr ? rig->GetTargetPointMaxDistance({x, y}) : 0.0f;
  }));
}

// Pointer positions: logged as two raw fixed-point values, returned as floats.
Float2 LoggedPointer(const char* key, std::function<FVector2()> CameraApiHost::*source) {
  // `source` is a pointer to a member that picks which of the host's callbacks to ask, so one
  // helper serves both pointer and swipe positions.
  const FVector2 v = GetLoggedTriggerValue<FVector2>(key, std::function<FVector2()>([&]() -> FVector2 {
    const CameraApiHost* host = CameraApiHost::Current;
    // Tests the host and then the callback itself, since calling an empty std::function throws.
    // The parentheses in (host->*source)() are required, because a call binds tighter than ->*.
    return host != nullptr && host->*source ? (host->*source)() : FVector2::zero();
  }));
  return {v.x.AsFloat(), v.y.AsFloat()};
}
// Mouse and touch read the same host callback but log under separate keys, so each script function
// keeps its own entries.
Float2 GetMousePosition2D() { return LoggedPointer(LoggedReadKeys::GetMousePosition2D, &CameraApiHost::PointerTargetPosition); }
Float2 GetTouchPosition2D() { return LoggedPointer(LoggedReadKeys::GetTouchPosition2D, &CameraApiHost::PointerTargetPosition); }
Float2 GetSwipeScreenPosition() {
  return LoggedPointer(LoggedReadKeys::GetSwipeScreenPosition, &CameraApiHost::TouchSwipePosition);
}

// ---- Camera focus on a unit, through the HUD
void Queue(const CameraFocusCommand& command) {
  // Without a host, or with a host whose queue callback is unset, the command is dropped silently.
  const CameraApiHost* host = CameraApiHost::Current;
  if (host != nullptr && host->QueueUiCommand) host->QueueUiCommand(command);
}
// Shared by the plain and the ForPlayer form. The script's unit handle is resolved to an entity
// here, so the command carries the entity and not the handle.
void FocusUnit(const Unit& unit, float delay, float offsetX, float offsetY) {
  Entity e;
  if (!Resolve(unit, e)) return;  // a unit that is gone is ignored
  CameraFocusCommand command;
  command.CommandType = CameraFocusCommand::Type::SetCameraFocusUnit;
  command.BindingEntity = e;
  // The script's delay travels in the command's Duration field.
  command.Duration = delay;
  command.OffsetX = offsetX;
  // The script's second offset lies along the ground plane's z axis, so it goes to OffsetZ and
  // OffsetY stays 0. Offsets of 2 and 3 become (2, 0, 3).
  command.OffsetZ = offsetY;
  Queue(command);
}
void SetCameraFocusUnit(Unit unit, float delay, float offsetX, float offsetY) { FocusUnit(unit, delay, offsetX, offsetY); }
void SetCameraFocusUnitForPlayer(std::int32_t player, Unit unit, float delay, float offsetX, float offsetY) {
  // Tests the player before resolving the unit, so other devices do no work and queue nothing.
  if (IsLocalPlayer(player)) FocusUnit(unit, delay, offsetX, offsetY);
}
// An empty command is already the clear command: CommandType defaults to ClearCameraFocusUnit and
// the offsets and duration to 0. Changing that default in CameraFocusCommand would change what
// this call does.
void ClearCameraFocusUnit() { Queue({}); }
void ClearCameraFocusUnitForPlayer(std::int32_t player) {
  if (IsLocalPlayer(player)) Queue({});
}

}  // namespace

// The names in braces describe the parameters to scripts and must stay in the order of the C++
// function's parameters, as the list is written by hand beside each function pointer.
void RegisterCameraFunctions(ScriptingApiRegistry& r) {
  r.Add("SetCameraFocusSmoothOvertime", {"x", "y", "duration", "useGameTime"}, &SetCameraFocus);
  r.Add("SetCameraFocusSmoothOvertimeForPlayer", {"player", "x", "y", "duration", "useGameTime"}, &SetCameraFocusForPlayer);
  r.Add("SetCameraFocus", {"x", "y", "duration", "useGameTime"}, &SetCameraFocus);
  r.Add("SetCameraDistanceSmoothOvertime", {"targetDistance", "duration", "useGameTime"}, &SetCameraDistance);
  r.Add("SetCameraDistanceSmoothOvertimeForPlayer", {"player", "targetDistance", "duration", "useGameTime"},
        &SetCameraDistanceForPlayer);
  // The short name points at the same function as the SmoothOvertime one above, so scripts using
  // either get identical behavior.
  r.Add("SetCameraDistance", {"targetDistance", "duration", "useGameTime"}, &SetCameraDistance);
  r.Add("SetCameraPitchSmoothOvertime", {"targetPitchDeg", "duration", "useGameTime"}, &SetCameraPitch);
  r.Add("SetCameraPitchSmoothOvertimeForPlayer", {"player", "targetPitchDeg", "duration", "useGameTime"},
        &SetCameraPitchForPlayer);
  r.Add("SetCameraYawSmoothOvertime", {"targetYawDeg", "duration", "useGameTime"}, &SetCameraYaw);
  r.Add("SetCameraYawSmoothOvertimeForPlayer", {"player", "targetYawDeg", "duration", "useGameTime"}, &SetCameraYawForPlayer);
  r.Add("SetCameraOrthographicSize", {"targetSize", "duration", "useGameTime"}, &SetCameraOrthographicSize);
  r.Add("SetCameraMaxOrthographicSize", {"targetSize"}, &SetCameraMaxOrthographicSize);
  r.Add("SetEnabledCameraClamp", {"set"}, &SetEnabledCameraClamp);
  r.Add("SetEnabledCameraClampForPlayer", {"player", "set"}, &SetEnabledCameraClampForPlayer);
  r.Add("BlockCameraInput", {"set"}, &BlockCameraInput);
  r.Add("BlockCameraInputForPlayer", {"player", "set"}, &BlockCameraInputForPlayer);
  r.Add("SetCameraVisibleAreaCenter", {"x", "y"}, &SetCameraVisibleAreaCenter);
  r.Add("SetCameraVisibleAreaCenterForPlayer", {"player", "x", "y"}, &SetCameraVisibleAreaCenterForPlayer);
  // The third-party view of `update`: scripts see it as updateMaxDistance, which tells them that
  // the flag concerns the rig's distance limit.
  r.Add("SetCameraVisibleAreaWidth", {"width", "updateMaxDistance"}, &SetCameraVisibleAreaWidth);
  r.Add("SetCameraVisibleAreaWidthForPlayer", {"player", "width", "updateMaxDistance"}, &SetCameraVisibleAreaWidthForPlayer);
  r.Add("SetCameraVisibleAreaLength", {"length", "updateMaxDistance"}, &SetCameraVisibleAreaLength);
  r.Add("SetCameraVisibleAreaLengthForPlayer", {"player", "length", "updateMaxDistance"},
        &SetCameraVisibleAreaLengthForPlayer);
  r.Add("GetCameraOrthographicSize", {}, &GetCameraOrthographicSize);
  r.Add("GetCameraPitch", {}, &GetCameraPitch);
  r.Add("GetCameraYaw", {}, &GetCameraYaw);
  r.Add("GetCameraMaxDistance", {}, &GetCameraMaxDistance);
  r.Add("GetCameraMinDistance", {}, &GetCameraMinDistance);
  r.Add("GetCameraCurrentFocalPoint", {}, &GetCameraCurrentFocalPoint);
  r.Add("GetCameraBoundsCenterPoint", {}, &GetCameraBoundsCenterPoint);
  r.Add("GetCameraBoundsHeight", {}, &GetCameraBoundsHeight);
  r.Add("GetCameraBoundsWidth", {}, &GetCameraBoundsWidth);
  r.Add("GetCameraTargetPointMaxDistance", {"x", "y"}, &GetCameraTargetPointMaxDistance);
  r.Add("GetMousePosition2D", {}, &GetMousePosition2D);
  r.Add("GetTouchPosition2D", {}, &GetTouchPosition2D);
  r.Add("GetSwipeScreenPosition", {}, &GetSwipeScreenPosition);
  r.Add("SetCameraFocusUnit", {"unit", "delay", "offsetX", "offsetY"}, &SetCameraFocusUnit);
  r.Add("SetCameraFocusUnitForPlayer", {"player", "unit", "delay", "offsetX", "offsetY"}, &SetCameraFocusUnitForPlayer);
  r.Add("ClearCameraFocusUnit", {}, &ClearCameraFocusUnit);
  r.Add("ClearCameraFocusUnitForPlayer", {"player"}, &ClearCameraFocusUnitForPlayer);
}

}  // namespace VORN::Engine::Scripting

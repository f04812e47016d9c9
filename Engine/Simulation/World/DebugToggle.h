#pragma once
// The developer switches that the simulation reads. The level host's developer panel sets them;
// without one each stays off unless a tool or a test sets it. A game played with a switch on does
// not agree with a replay played without it: they are for developers only.

namespace VORN::Engine::Simulation {

struct DebugToggle {
  // Every tick the ship's current health is set to its maximum health.
  static inline bool GodMode = false;
  // The grid's circle, sector and rectangle searches show their shapes through the debug drawer
  // the host handed in (AreaSearchDebugDraw); drawing changes nothing in the game.
  static inline bool DrawAllAreaSearch = false;
  // The level runs inside an editing tool (the level host's simple world sets it).
  static inline bool IsEditorMode = false;
  // Every damage dealt shows its full amount over the damaged unit in the HUD, for the caster's
  // player; display only.
  static inline bool ShowDamageNumber = false;
  // The developer panel's counter: the HUD sends the command "ShowDev" each time it changes.
  static inline int DevCounter = 0;
  // The developer panel's restart switch: the HUD restarts the level once while it is on.
  static inline bool RestartFlag = false;

  // ---- The HUD's unit details ----
  // The HUD's player debug panel (gold, clock, pointer, wave and the actors under the pointer)
  // and the selected-unit panel show; display only.
  static inline bool ShowUnitInfo = false;

  // ---- The developer panel's switches (Engine/Host/Debug/DebugToggle.h) ----
  // The panel (QVBridge::DebugToggle) writes every switch of this block: each holds the panel's
  // stored value while the panel is active (or in editor mode) and reads off otherwise. The
  // switches that change the game (GodMode above, WinFlag, LoseFlag) also stay off in a
  // multiplayer game.
  // The UI state system's unit debug drawing: paths, weapon ranges, behaviour radii, radii.
  static inline bool DrawWaypoints = false;
  static inline bool DrawWeaponScanRange = false;
  static inline bool DrawWeaponRange = false;
  static inline bool DrawEngageRange = false;
  static inline bool DrawDefenseRadius = false;
  static inline bool DrawResetRadius = false;
  static inline bool DrawUnitRadius = false;
  static inline bool DrawMissileRadius = false;
  // Target picking's bounding spheres; the input controller's touch rays.
  static inline bool DrawBoundingSphere = false;
  static inline bool DrawHitRay = false;
  // The level host's debug view: the lanes as routes, every unit's wire circle and the
  // avoidance obstacles (Engine/Host/LevelDebugView.h). The panel's toggle starts on, so a
  // game in developer mode shows it until the toggle is clicked off.
  static inline bool DrawDebugView = false;
  // Each change of value toggles the input clock's debug pause; each change while paused lets
  // one more tick run.
  static inline bool DebugPauseFlag = false;
  static inline bool DebugStepFlag = false;
  // The end-of-game rules declare victory (or defeat, unless WinFlag too) for player 1.
  static inline bool WinFlag = false;
  static inline bool LoseFlag = false;
  // The shell's prop-layer information display.
  static inline bool ShowPropLayerInfo = false;
  // The sections of the debug HUD text (the UI state system's debug HUD).
  static inline bool HudShowFps = false;
  static inline bool HudShowMemoryUsage = false;
  static inline bool HudShowSceneObjectStatus = false;
  static inline bool HudShowSceneBehaviorStatus = false;
  static inline bool HudShowSceneActorStatus = false;
  // Set when a debug HUD section is switched: the debug HUD rebuilds at its next update.
  static inline bool HudNeedUpdate = false;

  // One of the unit drawing, area search, bounding sphere or hit ray switches is on.
  static bool Any() noexcept {
    return DrawWaypoints || DrawWeaponScanRange || DrawWeaponRange || DrawEngageRange || DrawAllAreaSearch ||
           DrawDefenseRadius || DrawResetRadius || DrawUnitRadius || DrawMissileRadius || DrawBoundingSphere || DrawHitRay;
  }
  // One of the debug HUD's sections is on.
  static bool HudEnabled() noexcept {
    return HudShowFps || HudShowMemoryUsage || HudShowSceneObjectStatus || HudShowSceneBehaviorStatus ||
           HudShowSceneActorStatus;
  }
  // ---- end of the developer panel's switches ----
};

}  // namespace VORN::Engine::Simulation

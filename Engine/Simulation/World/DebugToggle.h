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

  // ---- The local player's input ----
  // The input controller marks where each pointer ray meets the ground (display only).
  static inline bool DrawHitRay = false;
};

}  // namespace VORN::Engine::Simulation

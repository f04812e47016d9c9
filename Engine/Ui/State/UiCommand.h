#pragma once
// A UI command: a request to show or hide one piece of the built-in HUD, queued on the UI state
// system and run at the start of its next update.

#include <cstdint>
#include <string>

#include "platform/ecs/Entity.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Ui {

enum class UiCommandType : std::int32_t {
  Invalid = 0,
  ShowAbilitiesUi = 1,
  HideAbilitiesUi = 2,
  ShowPlayerUi = 3,
  HidePlayerUi = 4,
  ShowUnitStatusUi = 5,
  HideUnitStatusUi = 6,
  ShowWaveStatusUi = 7,
  HideWaveStatusUi = 8,
  SetCameraFocusUnit = 9,
  ClearCameraFocusUnit = 10,
};
// The enumerator's name; null for a value that has none.
const char* ToString(UiCommandType type) noexcept;

// What a unit status frame stands for: one fixed unit, or whatever is selected or pre-selected.
enum class UnitStatusMode : std::int32_t { Unit = 0, Selected = 1, PreSelected = 2 };
// Where on its unit a unit status element is anchored.
enum class UnitAttachmentPosition : std::int32_t { Center = 0, Top = 1, Origin = 2 };

struct UiCommand {
  UiCommandType Type = UiCommandType::Invalid;
  std::int32_t TypeId = 0;
  Platform::Ecs::Entity BindingEntity;
  float Duration = 0.0f;  // seconds; camera focus only
  // 0: every player. Otherwise the one player the command is for (types 1, 2, 5, 6) or the
  // player whose frame it is (types 3, 4).
  std::int32_t PlayerId = 0;
  Ui::UnitStatusMode UnitStatusMode = Ui::UnitStatusMode::Unit;
  std::int32_t UiSlotKey = 0;
  std::int32_t Property = 0;
  std::string Title;
  std::string Text;
  Platform::Vector3 Offset;  // (right, up, front); camera focus uses x and z
  UnitAttachmentPosition AttachmentPosition = UnitAttachmentPosition::Center;
};

}  // namespace VORN::Engine::Ui

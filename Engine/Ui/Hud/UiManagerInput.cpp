// The hub's HUD input: the ability and hero buttons, the script joysticks and the developer text
// command.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/Input/OnScreenJoystick.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/canvas/EventSystem.h"
#include "platform/host/Input.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

// The system is looked up under its simulation type and then cast to the host's own class, so a
// world that registers some other implementation yields null here just as a missing world does.
// Callers have to test the result.
Host::LocalInputSystem* UiManager::LocalInput() const {
  if (m_gameWorld == nullptr) return nullptr;
  return dynamic_cast<Host::LocalInputSystem*>(m_gameWorld->GetExistingPresentationSystem<Simulation::LocalInputSystem>());
}

// Null without a game world. The recording calls below test for that and drop the input without an
// error.
Simulation::InputSystem* UiManager::Input() const {
  return m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::InputSystem>() : nullptr;
}

// Falls back to player 0 when the world, the shared data system or its data is missing, so an
// input recorded before the shared data arrives is filed under player 0.
std::int32_t UiManager::CurrentPlayerId() const {
  if (m_gameWorld == nullptr) return 0;
  const auto* shared = m_gameWorld->GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  return shared != nullptr && shared->SharedData() ? shared->SharedData()->CurrentPlayerId : 0;
}

namespace {
// Common tail of the button handlers below. Without a local input system the event is dropped
// silently.
void QueueLocalEvent(Host::LocalInputSystem* local, Simulation::InputEventType type, std::int32_t abilityId,
                     Platform::Ecs::Entity entity) {
  if (local == nullptr) return;
  Simulation::InputEvent event;
  event.Type = type;
  event.AbilityId = abilityId;
  event.AbilityEntity = entity;
  // The event starts from a HUD button, yet it is marked as not being on the UI.
  event.InputOnUi = false;
  local->EnqueueInputEvent(event);
}
}  // namespace

// The ability's type picks the event: an instant one is sent as a use, while any other type is
// sent as an activation. The ability id and the entity travel with both.
void UiManager::OnSpellButtonClicked(Platform::Ecs::Entity entity, const Data::AbilityInfo& ability) {
  // An ability without a type reads as instant.
  const bool instant = ability.Type == vorn::engine::proto::Ability::INSTANT ||
                       ability.Type == vorn::engine::proto::Ability::NONE_ABILITY_TYPE;
  QueueLocalEvent(LocalInput(),
                  instant ? Simulation::InputEventType::UseAbilityForUnit : Simulation::InputEventType::ActivateAbilityForUnit,
                  ability.Id, entity);
}

// The unit travels in the event's AbilityEntity field, and the ability id is 0 because no ability
// is involved.
void UiManager::OnUnitSelected(Platform::Ecs::Entity entity) {
  QueueLocalEvent(LocalInput(), Simulation::InputEventType::SelectUnit, 0, entity);
}

void UiManager::OnUnitDeselected(Platform::Ecs::Entity entity) {
  QueueLocalEvent(LocalInput(), Simulation::InputEventType::UnselectUnit, 0, entity);
}

// This goes straight to the simulation's input system, not through the local queue used by the
// clicks above, and it carries no player id.
void UiManager::StartSpawningWaves() {
  if (Simulation::InputSystem* input = Input()) input->EnqueueStartWaves();
}

// ---- Recorded inputs ----

void UiManager::OnJoystickButtonDown(std::int32_t buttonId) {
  // The player id is read at the moment of the call, so the event belongs to whoever is the
  // current player when the button goes down.
  if (Simulation::InputSystem* input = Input()) input->EnqueueJoystickButtonDownEvent(buttonId, CurrentPlayerId());
}
void UiManager::OnJoystickButtonUp(std::int32_t buttonId) {
  if (Simulation::InputSystem* input = Input()) input->EnqueueJoystickButtonUpEvent(buttonId, CurrentPlayerId());
}
// The axes are passed on as they come; nothing is clamped or filtered here.
void UiManager::OnJoystick(std::int32_t joystickId, float horizontal, float vertical) {
  if (Simulation::InputSystem* input = Input()) input->EnqueueJoystickEvent(joystickId, horizontal, vertical, CurrentPlayerId());
}
void UiManager::OnJoystickTap(std::int32_t joystickId) {
  if (Simulation::InputSystem* input = Input()) input->EnqueueJoystickTapEvent(joystickId, CurrentPlayerId());
}
void UiManager::OnJoystickSwipe(std::int32_t joystickId, float horizontal, float vertical) {
  if (Simulation::InputSystem* input = Input())
    input->EnqueueJoystickSwipeEvent(joystickId, horizontal, vertical, CurrentPlayerId());
}
void UiManager::OnJoystickReleased(std::int32_t joystickId) {
  if (Simulation::InputSystem* input = Input()) input->EnqueueJoystickReleaseEvent(joystickId, CurrentPlayerId());
}

// ---- The HUD input's state and ports ----

// What the input controller asks: the joystick calls and the text-command question.
class HubInputHud final : public InputHud {
 public:
  // The port keeps a plain reference and lives inside the hub's HudInputState, so it must not be
  // used once the hub is gone.
  explicit HubInputHud(UiManager& hub) : m_hub(hub) {}
  // Answers no for every pointer id, so a caller of this port gets no UI blocking from it.
  bool IsPointerOverUi(std::int32_t /*pointerId*/) const override { return false; }
  bool IsCommandTextInputActive() const override { return m_hub.IsCommandTextInputActive(); }
  void OnJoystickButtonDown(std::int32_t id) override { m_hub.OnJoystickButtonDown(id); }
  void OnJoystickButtonUp(std::int32_t id) override { m_hub.OnJoystickButtonUp(id); }
  void FakeJoystickInput(float horizontal, float vertical, bool wasd, bool arrows) override {
    m_hub.FakeJoystickInput(horizontal, vertical, wasd, arrows);
  }

 private:
  UiManager& m_hub;
};

// What the level's joystick registrations reach through the level host.
class HubScriptJoysticks final : public Scripting::ScriptJoysticks {
 public:
  explicit HubScriptJoysticks(UiManager& hub) : m_hub(hub) {}
  // Turns the hub's out-parameter into a return value: an empty string means that nothing was
  // refused, otherwise it holds the reason.
  std::string SetOrCreateJoystick(const Scripting::JoystickOptions& options) override {
    std::string error;
    m_hub.SetOrCreateJoystick(options, error);
    return error;
  }
  void SetOrAddJoystickTap(std::int32_t id, float duration, float radius) override { m_hub.SetOrAddJoystickTap(id, duration, radius); }
  void SetOrAddJoystickSwipe(std::int32_t id, float duration) override { m_hub.SetOrAddJoystickSwipe(id, duration); }
  void BindJoystickButton(std::int32_t id, const std::string& icon) override { m_hub.BindJoystickButton(id, icon); }

 private:
  UiManager& m_hub;
};

// Built on first use by HudInputs. Scene nodes are kept as handles and resolved again at each use,
// because a piece may be absent from the HUD asset or gone by then; the code then skips the step
// or reports an error.
struct UiManager::HudInputState {
  explicit HudInputState(UiManager& hub) : InputPort(hub), ScriptPort(hub) {
    HudAsset& asset = hub.Asset();
    if (Node* node = asset.Reference("m_joystickPositionController")) {
      JoystickTemplate = node->Handle();
      node->SetActive(false);  // kept inactive: only its copies are shown
    }
    const std::size_t buttons = asset.ReferenceCount("m_joyStickButtons");
    for (std::size_t i = 0; i < buttons; ++i) {
      Node* node = asset.Reference("m_joyStickButtons", i);
      // A missing button still takes a slot, as an empty handle, so that the index stays equal to
      // the button id. With three references and the second one missing, the last button is still
      // found at index 2.
      JoystickButtons.push_back(node != nullptr ? node->Handle() : Platform::Canvas::NodeHandle());
      if (node == nullptr) continue;
      const auto id = static_cast<std::int32_t>(i);
      // The callbacks hold the hub by reference, and each piece is allocated on its own, so its
      // address stays the same while the vector grows.
      ButtonPieces.push_back(std::make_unique<JoystickButton>(
          *node, id, [&hub](std::int32_t button) { hub.OnJoystickButtonDown(button); },
          [&hub](std::int32_t button) { hub.OnJoystickButtonUp(button); }));
    }
    if (Node* node = asset.Find("InGamePage/TextCommandInput")) TextCommandInput = node->Handle();
    Joysticks.reserve(1);
  }

  HubInputHud InputPort;
  HubScriptJoysticks ScriptPort;
  // The source of each joystick copy; empty when the asset has no template, in which case
  // SetOrCreateJoystick reports an error.
  Platform::Canvas::NodeHandle JoystickTemplate;
  // Indexed by button id; entries may be empty.
  std::vector<Platform::Canvas::NodeHandle> JoystickButtons;  // m_joyStickButtons
  // Holds pieces only for the buttons that were found, so an index here is not a button id.
  std::vector<std::unique_ptr<JoystickButton>> ButtonPieces;
  Platform::Canvas::NodeHandle TextCommandInput;                   // m_textCommandInput
  // In order of creation. The controllers are held by pointer, so what FindJoystick returns stays
  // valid when another joystick is added.
  std::vector<std::unique_ptr<JoystickPositionController>> Joysticks;  // m_joystickPosControllers
  // Keys and Events are borrowed and stay null until SetTextCommandInput provides them.
  const Platform::Host::InputState* Keys = nullptr;
  Platform::Canvas::EventSystem* Events = nullptr;
};

// Builds the state on the first call, even from const methods, which is why the constness is cast
// away. The state's constructor must not call back into this method: m_hudInputState is still
// empty at that point and the call would recurse.
UiManager::HudInputState& UiManager::HudInputs() const {
  if (!m_hudInputState) m_hudInputState = std::make_shared<HudInputState>(const_cast<UiManager&>(*this));
  return *m_hudInputState;
}

// Asking for either port builds the state if needed, so both calls give a usable port.
InputHud& UiManager::JoystickInputHud() { return HudInputs().InputPort; }
Scripting::ScriptJoysticks* UiManager::ScriptJoysticks() { return &HudInputs().ScriptPort; }

// ---- Script joysticks ----

std::size_t UiManager::JoystickCount() const { return HudInputs().Joysticks.size(); }

// A linear search on the id held by each stick; the first match wins and an unknown id gives null.
JoystickPositionController* UiManager::FindJoystick(std::int32_t joystickId) const {
  for (const auto& joystick : HudInputs().Joysticks)
    if (joystick->Stick().JoystickId == joystickId) return joystick.get();
  return nullptr;
}

namespace {
// Uses the aliasing constructor with an empty owner: the result points at the sprite but has no
// reference count and never deletes it.
std::shared_ptr<const Platform::Canvas::UiSprite> Unowned(const Platform::Canvas::UiSprite* sprite) {
  // The look-up owns its sprites for the hub's life; the image borrows them.
  return sprite != nullptr ? std::shared_ptr<const Platform::Canvas::UiSprite>(std::shared_ptr<void>(), sprite) : nullptr;
}
}  // namespace

// Looks the joystick up by id and copies the template only when the id is new. A failed creation
// fills `error` and returns before anything is configured.
void UiManager::SetOrCreateJoystick(const Scripting::JoystickOptions& options, std::string& error) {
  HudInputState& state = HudInputs();
  JoystickPositionController* joystick = FindJoystick(options.joystick_id);
  if (joystick == nullptr) {
    Node* joystickTemplate = state.JoystickTemplate.Get();
    // The parent is needed because the plain copy is placed beside the template. The check comes
    // before the branch, so it also applies to a joystick that names its own parent.
    if (joystickTemplate == nullptr || joystickTemplate->Parent() == nullptr) {
      error = "This HUD has no joystick template.";
      return;
    }
    // Declared outside the try block so that the handler can destroy a copy that was made before
    // the failure.
    Node* area = nullptr;
    try {
      // A joystick with a live parent is made by the in-game UI host under that parent; without
      // one, or without the host, it becomes a sibling of the template.
      if (Node* parent = options.parent.Get(); parent != nullptr && m_inGameUiHost) {
        area = &m_inGameUiHost->NewJoystick(*joystickTemplate, *parent, error);
        // Takes the joystick out of its parent's layout, since its place comes from the anchor and
        // offsets set below.
        if (Ui::InGameUILayoutComponent* frame = Ui::InGameUILayoutComponent::Of(*area)) frame->IgnoreLayoutAsChild = true;
      } else {
        area = &m_canvas->Instantiate(*joystickTemplate, *joystickTemplate->Parent());
      }
      // The controller is constructed before the push, so if its constructor throws, the list
      // gains no entry for the failed copy.
      state.Joysticks.push_back(std::make_unique<JoystickPositionController>(*area));
    } catch (const std::invalid_argument& refused) {
      // The area is still null when making the copy itself failed. Exceptions of other types are
      // not caught here and skip this cleanup.
      if (area != nullptr) m_canvas->Destroy(*area);
      error = refused.what();
      return;
    }
    joystick = state.Joysticks.back().get();
  }
  // The steps below also reconfigure an existing joystick; its callbacks are replaced.
  joystick->Initialize(
      options, [this](std::int32_t id, float x, float y) { OnJoystick(id, x, y); },
      [this](std::int32_t id) { OnJoystickReleased(id); });
  Joystick& stick = joystick->Stick();
  // An empty icon name keeps the current image, which matters when an existing joystick is
  // configured again. A name without a sprite sets a null image.
  if (!options.background_icon.empty()) stick.SetBackgroundImage(Unowned(m_lookup.FindSprite(options.background_icon)));
  if (!options.handle_icon.empty()) stick.SetHandleImage(Unowned(m_lookup.FindSprite(options.handle_icon)));
  // A zero colour counts as not given, so the present colour stays.
  if (const auto& c = options.background_icon_color; !c.IsZero()) stick.SetBackgroundColor(c.r, c.g, c.b, c.a);
  if (const auto& c = options.handle_icon_color; !c.IsZero()) stick.SetHandleColor(c.r, c.g, c.b, c.a);
  if (options.radius > 0.0f) stick.SetBackgroundRadius(options.radius);
  // Configuring a joystick also shows it again, even if SetShowJoystick had hidden it before.
  joystick->SetActive(true);
  joystick->SetEnabled(true);
  joystick->Visible = true;
  if (Node* base = stick.Base()) {
    // Both anchors are set to one point, so the base keeps its own size and the offset is measured
    // from that point of its parent.
    base->Transform.AnchorMin = base->Transform.AnchorMax = {options.anchor.x, options.anchor.y};
    base->Transform.AnchoredPosition = {options.offset.x, options.offset.y};
  }
  if (Node* area = joystick->Area()) {
    // Right and top are negated so that positive insets shrink the area on each side. Insets of
    // left 10, bottom 20, right 30 and top 40 give an offset minimum of (10, 20) and a maximum of
    // (-30, -40).
    const Scripting::AreaOffset& inset = options.active_area_offset;
    area->Transform.SetOffsetMin({inset.left, inset.bottom});
    area->Transform.SetOffsetMax({-inset.right, -inset.top});
  }
}

// The joystick has to exist already; for an unknown id the call does nothing and reports nothing.
void UiManager::SetOrAddJoystickTap(std::int32_t joystickId, float validDuration, float validRadius) {
  if (JoystickPositionController* joystick = FindJoystick(joystickId))
    joystick->Stick().SetOrAddJoystickTap(validDuration, validRadius, [this](std::int32_t id) { OnJoystickTap(id); });
}

void UiManager::SetOrAddJoystickSwipe(std::int32_t joystickId, float validDuration) {
  if (JoystickPositionController* joystick = FindJoystick(joystickId))
    joystick->Stick().SetOrAddJoystickSwipe(validDuration,
                                            [this](std::int32_t id, float x, float y) { OnJoystickSwipe(id, x, y); });
}

// Returns false for an unknown id. Visible is kept in step with the node's active state.
bool UiManager::SetShowJoystick(std::int32_t joystickId, bool show) {
  JoystickPositionController* joystick = FindJoystick(joystickId);
  if (joystick == nullptr) return false;
  joystick->SetActive(show);
  joystick->Visible = show;
  return true;
}

// Reads m_hudInputState directly, so that keyboard input alone does not build the state.
void UiManager::FakeJoystickInput(float horizontal, float vertical, bool fromWasd, bool fromArrowKeys) {
  if (!m_hudInputState) return;  // no script joystick yet
  constexpr float smallest = std::numeric_limits<float>::denorm_min();
  // With the smallest positive float as the limit, practically any non-zero axis counts as
  // keyboard input and 0 does not.
  const bool keyboard = std::fabs(horizontal) > smallest || std::fabs(vertical) > smallest;
  for (const auto& joystick : m_hudInputState->Joysticks) {
    const Node* area = joystick->Area();
    // Hidden or disabled joysticks are passed over entirely and keep the flag they last had.
    if (area == nullptr || !area->ActiveInHierarchy() || !joystick->Enabled()) continue;
    Joystick& stick = joystick->Stick();
    stick.HasKeyboardJoystickInput = keyboard;
    // The flag above is set on each live stick, but only one listening on the right keys gets the
    // values. With WASD held, a stick that listens on arrow keys alone has the flag set and no
    // input passed in.
    if (keyboard && ((stick.ListenOnWASD && fromWasd) || (stick.ListenOnArrowKeys && fromArrowKeys)))
      stick.SetJoystickInput(horizontal, vertical);
  }
}

void UiManager::UpdateScriptJoysticks() {
  if (!m_hudInputState) return;
  for (const auto& joystick : m_hudInputState->Joysticks) joystick->Update();
}

// ---- Joystick buttons ----

std::int32_t UiManager::SupportedJoystickButtonCount() const {
  // Counts slots, including those whose button is missing from the asset.
  return static_cast<std::int32_t>(HudInputs().JoystickButtons.size());
}

// With three slots the valid ids are 0 to 2. A bad id is logged here, whereas BindJoystickButton
// ignores it.
void UiManager::SetShowJoystickButton(std::int32_t buttonId, bool set) {
  if (buttonId < 0 || buttonId >= SupportedJoystickButtonCount()) {
    Platform::Log::Error("SetShowJoystickButton error: Invalid joystick button id " + std::to_string(buttonId));
    return;
  }
  if (Node* button = HudInputs().JoystickButtons[static_cast<std::size_t>(buttonId)].Get()) button->SetActive(set);
}

// The button is shown before the icon is considered, so an empty icon name or a button without an
// image part still leaves it visible.
void UiManager::BindJoystickButton(std::int32_t buttonId, const std::string& icon) {
  if (buttonId < 0 || buttonId >= SupportedJoystickButtonCount()) return;
  Node* button = HudInputs().JoystickButtons[static_cast<std::size_t>(buttonId)].Get();
  if (button == nullptr) return;
  button->SetActive(true);
  if (icon.empty()) return;
  Node* image = button->Find("mask/Image");
  if (image == nullptr || !image->ImageComponent) return;
  image->ImageComponent->Sprite = Unowned(m_lookup.FindSprite(icon));
}

// ---- The developer text command ----

void UiManager::SetTextCommandInput(const Platform::Host::InputState* keys, Platform::Canvas::EventSystem* events) {
  // Both pointers are borrowed and either may be null. They must stay valid until another call
  // replaces them.
  HudInputState& state = HudInputs();
  state.Keys = keys;
  state.Events = events;
}

bool UiManager::HasUserInput() const {
  const Platform::Host::InputState* keys = m_hudInputState ? m_hudInputState->Keys : nullptr;
  return keys != nullptr && (keys->AnyKey() || keys->TouchCount() > 0);
}

// Tests the whole hierarchy, unlike the toggle below, which looks at the field's own flag: a field
// left open on a hidden page does not count as active.
bool UiManager::IsCommandTextInputActive() const {
  if (!m_isDev || !m_hudInputState) return false;
  const Node* field = m_hudInputState->TextCommandInput.Get();
  return field != nullptr && field->ActiveInHierarchy();
}

// The hub's last per-pass step: the script joysticks' frame, then the text command. Return
// toggles the field: opening it starts text entry; closing it records its text, unless empty.
void UiManager::UpdateCommandTextInput() {
  // Runs before the developer check because the joysticks need their frame in every mode.
  UpdateScriptJoysticks();
  if (!m_isDev) return;
  HudInputState& state = HudInputs();
  Node* field = state.TextCommandInput.Get();
  if (field == nullptr || state.Keys == nullptr) return;
  const bool returnDown = state.Keys->GetKeyDown(Platform::Host::KeyCode::Return) ||
                          state.Keys->GetKeyDown(Platform::Host::KeyCode::KeypadEnter);
  if (!returnDown) return;
  if (field->ActiveSelf()) {
    if (field->InputComponent) {
      // The text is taken out and the field emptied before the edit ends, so the field opens blank
      // the next time.
      std::string text = std::move(field->InputComponent->Value);
      field->InputComponent->Value.clear();
      Platform::Canvas::ShowInputFieldValue(*field->InputComponent);
      // Ends the edit only when this field has the focus, so that typing in another field is not
      // cut off.
      if (state.Events != nullptr && state.Events->FocusedInput() == field) state.Events->EndEdit();
      if (!text.empty()) {
        if (Simulation::InputSystem* input = Input()) input->EnqueueTextCommand(text, CurrentPlayerId());
      }
    }
    field->SetActive(false);
  } else {
    // The field is activated first, so that the focus goes to an active node.
    field->SetActive(true);
    if (state.Events != nullptr) state.Events->FocusInput(*field);
  }
}

// ---- The pause flow's view of the script joysticks ----

void UiManager::ForEachScriptJoystick(const std::function<void(JoystickPositionController&)>& visit) {
  // The visitor must not create a joystick: adding to the list during this loop would invalidate
  // its iterators.
  for (const auto& joystick : HudInputs().Joysticks) visit(*joystick);
}

}  // namespace VORN::Engine::QVBridge

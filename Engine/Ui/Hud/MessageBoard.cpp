// The message board and the talking head, and the hub's operations that reach them.
#include "Engine/Ui/Hud/MessageBoard.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/Asset.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace {

using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;
using HudNodes::HandleOf;
using HudNodes::SetFirstText;
constexpr auto Borrowed = HudNodes::BorrowedSprite;

using HudNodes::SetShown;

// The two characters backslash and n become a line break.
std::string WithLineBreaks(std::string text) {
  // The search goes on one past the inserted break, because two characters have become one. In a
  // text holding the pair twice in a row at position 0, the first replacement leaves the second
  // pair at 1, which is where the next search starts.
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) text.replace(at, 2, "\n");
  return text;
}

// The HUD sprite a portrait template names: its component "Image" {"sprite": name}; empty
// when it names none.
std::string PortraitSprite(const Platform::ObjectTemplate& portrait) {
  // The shape is checked step by step, because component data comes from an asset and
  // get<std::string>() throws on a value of another type. Anything unexpected counts as no sprite.
  const auto found = portrait.Components.find("Image");
  if (found == portrait.Components.end() || !found->is_object()) return {};
  const auto sprite = found->find("sprite");
  return sprite != found->end() && sprite->is_string() ? sprite->get<std::string>() : std::string();
}

Platform::Host::Color BoxColor(const Scripting::ColorRGBA& color) {
  // A zero colour is taken as "not given" and becomes opaque white, so a script cannot ask for an
  // invisible box by passing all zeros.
  if (color.IsZero()) return {1.0f, 1.0f, 1.0f, 1.0f};
  return {color.r, color.g, color.b, color.a};
}

}  // namespace

// ---- Dialog binding ----

MessageDialog::MessageDialog(Node& dialog, const Node* clickHelperTemplate) : Root(dialog.Handle()) {
  // Binds the dialog's nodes by path. A path that is not found leaves an empty handle, and the
  // code that shows a message tests for it.
  Title = HandleOf(dialog.Find("Frame/banner/text"));
  Text = HandleOf(dialog.Find("Frame/bg/content"));
  if (Node* frame = dialog.Find("Frame")) {
    Node* button = nullptr;
    // The walk goes on while the callback returns true, so it stops at the first button below
    // Frame. Frame itself is skipped, even when it has a button component.
    frame->ForEachInChildren(true, [&button, frame](Node& node) {
      if (&node != frame && node.ButtonComponent) button = &node;
      return button == nullptr;
    });
    if (button != nullptr) {
      Button = button->Handle();
      ButtonText = HandleOf(button->FirstNodeWithTextInChildren(true));
      if (clickHelperTemplate != nullptr) {
        // The helper is created as a child of the button and anchored at its centre, so it moves
        // along with the button. It stays inactive until a message is shown with the helper
        // wanted.
        Node& helper = button->OwnerCanvas().Instantiate(*clickHelperTemplate, *button);
        helper.Transform.AnchorMin = {0.5f, 0.5f};
        helper.Transform.AnchorMax = {0.5f, 0.5f};
        helper.SetLocalPosition({0.0f, 0.0f});
        helper.SetActive(false);
        ButtonClickHelper = helper.Handle();
      }
    }
  }
  // One entry is added per layout even when its container is missing. Where the container exists,
  // an image that is not found still takes a slot, so the size of Images is the layout's image
  // count, on which ShowNextMessage matches: "two" holds image01 and image02.
  const std::pair<const char*, int> layouts[] = {{"one", 1}, {"two", 2}, {"three", 3}};
  for (const auto& [name, count] : layouts) {
    ImageArray array;
    Node* container = dialog.Find(std::string("Frame/bg/images/") + name);
    array.Container = HandleOf(container);
    for (int i = 1; i <= count && container != nullptr; ++i)
      array.Images.push_back(HandleOf(container->Find("image0" + std::to_string(i) + "/image")));
    ImageArrays.push_back(std::move(array));
  }
}

// ---- Message board ----

MessageBoardController::MessageBoardController(UiManager& manager) : m_manager(manager) {
  // Without a board in the asset, no dialog is bound and no listener is added.
  Node* board = manager.Asset().Reference("m_messageBoard");
  if (board == nullptr) return;
  m_messageBoard = board->Handle();
  if (Node* dialog = board->Find("Dialog")) m_dialogs.emplace_back(*dialog, manager.Asset().Reference("m_clickHelper"));
  for (const MessageDialog& dialog : m_dialogs) {
    // The listener keeps a bare pointer to this controller, so the controller must stay at its
    // address for as long as the button can be pressed.
    if (Node* button = dialog.Button.Get(); button != nullptr && button->ButtonComponent)
      button->ButtonComponent->AddListener([this] { OnNext(); });
    SetShown(dialog.Root, false);
  }
  board->SetActive(false);
}

// Queues the message and shows it at once only if none is on display. Three messages added in a
// row pause the simulation once, with the first; the other two wait for OnNext, and the third
// dismissal resumes it.
void MessageBoardController::AddMessage(Message message) {
  m_pendingMessages.push_back(std::move(message));
  if (m_showing || m_pendingMessages.empty()) return;
  if (Simulation::InputSystem* input = m_manager.Input()) input->SystemPause();
  ShowNextMessage();
}

// The queue must not be empty, since its front is taken without a test; both callers make sure of
// that.
void MessageBoardController::ShowNextMessage() {
  Message message = std::move(m_pendingMessages.front());
  m_pendingMessages.pop_front();
  const std::size_t count = message.Images.size();
  const auto fits = [count](const MessageDialog::ImageArray& array) { return array.Images.size() == count; };
  const MessageDialog* dialog = nullptr;
  for (const MessageDialog& candidate : m_dialogs)
    if (std::any_of(candidate.ImageArrays.begin(), candidate.ImageArrays.end(), fits)) {
      dialog = &candidate;
      break;
    }
  // No layout fits, for example with four images. The first dialog is used for the text alone, and
  // the loop further down hides all of its image containers.
  if (dialog == nullptr && !m_dialogs.empty()) dialog = &m_dialogs.front();
  m_showing = true;
  // The message itself ends with this call, so its title is kept for the event that OnNext logs.
  m_title = message.Title;
  Node* board = m_messageBoard.Get();
  if (dialog == nullptr || board == nullptr) return;
  SetFirstText(dialog->Title, message.Title);
  SetFirstText(dialog->Text, WithLineBreaks(message.Content));
  SetFirstText(dialog->ButtonText, message.ButtonText);
  const auto chosen = std::find_if(dialog->ImageArrays.begin(), dialog->ImageArrays.end(), fits);
  if (chosen != dialog->ImageArrays.end()) {
    for (std::size_t i = 0; i < count && i < chosen->Images.size(); ++i)
      if (Node* image = chosen->Images[i].Get(); image != nullptr && image->ImageComponent)
        image->ImageComponent->Sprite = Borrowed(m_manager.AssetLookup().FindSprite(message.Images[i]));
  }
  // `chosen` is tested against the end before it is dereferenced; swapping the two conditions
  // would dereference the end iterator when no layout fits.
  for (const MessageDialog::ImageArray& array : dialog->ImageArrays)
    SetShown(array.Container, chosen != dialog->ImageArrays.end() && &array == &*chosen);
  for (const MessageDialog& other : m_dialogs) SetShown(other.Root, &other == dialog);
  board->SetActive(true);
  // The dialog is reused, so a helper left over from the previous message is hidden first. The
  // animation receives the helper only when it is wanted, and null otherwise.
  SetShown(dialog->ButtonClickHelper, false);
  Node* helper = m_showClickHelper ? dialog->ButtonClickHelper.Get() : nullptr;
  m_manager.Animations().ShowMessageBoard(m_manager.Element(*board), helper != nullptr ? &m_manager.Element(*helper) : nullptr);
}

void MessageBoardController::OnNext() {
  // A press that arrives after the last message was dismissed is ignored; otherwise it would log a
  // second event and resume the simulation twice for one pause.
  if (!m_showing) return;
  // Logged before the next message is shown, because ShowNextMessage overwrites m_title with the
  // new title.
  Platform::EventLogger::LogEvent("Dismiss Popup", {{"Wave", std::int64_t{m_manager.CurrentWaveId()}},
                                                    {"Stage", m_manager.LevelName()},
                                                    {"Title", m_title}});
  if (!m_pendingMessages.empty()) {
    ShowNextMessage();
    return;
  }
  m_showing = false;
  if (Simulation::InputSystem* input = m_manager.Input()) input->SystemResume();
  if (Node* board = m_messageBoard.Get()) m_manager.Animations().HideMessageBoard(m_manager.Element(*board));
}

// ---- Talking head ----

BigHeadMessageController::BigHeadMessageController(UiManager& manager) : m_manager(manager) {
  HudAsset& asset = manager.Asset();
  if (Node* root = asset.Find("InGamePage/BigHeadMessage")) {
    m_bigHeadMessage = root->Handle();
    m_title = HandleOf(root->Find("Message/Title/Text"));
    m_message = HandleOf(root->Find("Message/Text"));
    m_titleBox = HandleOf(root->Find("Message"));
    m_messageBox = HandleOf(root->Find("Message/Title"));
    Node* bigHead = root->Find("BigHead");
    m_bigHead = HandleOf(bigHead);
    // The node serves only as the holder of the portrait that StartShow creates below it, so its
    // own image is switched off.
    if (bigHead != nullptr && bigHead->ImageComponent) bigHead->ImageComponent->Enabled = false;
    root->SetActive(false);
  }
  if (Node* mask = asset.Find("InGamePage/BigHeadMessageMask")) {
    m_mask = mask->Handle();
    // A press counts only where the mask is the topmost element hit.
    mask->Handlers.emplace();
    // The handler only records the press. Update acts on it in the next pass, where the delay and
    // the status are known.
    mask->Handlers->Down = [this](const Platform::Canvas::PointerEvent& event) {
      if (event.Hit.Get() == m_mask.Get()) m_tapped = true;
    };
    mask->SetActive(false);
  }
}

// m_pause says that this controller holds a pause. Pause and Unpause must be called in pairs,
// which Show and Hide ensure by checking the flag first.
void BigHeadMessageController::Pause() {
  m_pause = true;
  if (Simulation::InputSystem* input = m_manager.Input()) input->SystemPause();
}

void BigHeadMessageController::Unpause() {
  if (Simulation::InputSystem* input = m_manager.Input()) input->SystemResume();
  m_pause = false;
}

// Clearing the tap on every change keeps a press meant for one message from dismissing the next.
void BigHeadMessageController::SetMaskShown(bool shown) {
  SetShown(m_mask, shown);
  m_tapped = false;
}

void BigHeadMessageController::Show(const std::string& title, const std::string& message, const std::string& image,
                                    const Scripting::ScriptHud::BigHeadMessage& options) {
  // Remembered before it is overwritten: StartShow uses it to choose between replacing the text
  // and bringing in the whole head.
  m_previousStatus = m_status;
  m_status = ShowStatus::LoadingImage;
  m_instanceId = options.DismissCallbackId;
  // A callback id of 0 or more makes a tap run that callback; a negative id means there is none.
  m_autoDismiss = options.DismissCallbackId >= 0;
  // The delay counts from this call and not from the moment the text appears, so time spent
  // loading the portrait is part of it.
  m_showTime = m_clock;
  // A delay that is not finite falls back to the minimum. An infinite one would never elapse, and
  // the message could not be tapped away.
  m_delay = std::max(MinimumDelay, std::isfinite(options.Delay) ? options.Delay : 0.0);
  if (Node* box = m_titleBox.Get(); box != nullptr && box->ImageComponent) box->ImageComponent->Color = BoxColor(options.TitleBoxColor);
  if (Node* box = m_messageBox.Get(); box != nullptr && box->ImageComponent)
    box->ImageComponent->Color = BoxColor(options.MessageBoxColor);
  // Acts only on a change: two pausing messages in a row pause once, and a following one that does
  // not pause releases it.
  if (options.Pause != m_pause) {
    if (options.Pause) Pause();
    else Unpause();
  }
  // Has to come after the pause is settled, because it reads m_pause as updated above.
  SetMaskShown(m_pause || m_autoDismiss);
  // The new serial makes any earlier StartShow outdated. If number 4 is still loading when 5
  // starts, 4 finds the difference after its wait and ends without touching the nodes.
  m_routines.Start(StartShow(++m_serial, title, message, image));
}

// The strings are taken by value because the coroutine goes on after Show has returned, when
// references to its arguments could be dangling.
Platform::Routine BigHeadMessageController::StartShow(std::int32_t serial, std::string title, std::string message,
                                                      std::string image) {
  // Only the exact address counts: a key that names a label or another entry loads nothing.
  const std::string address = PortraitPrefix + image + std::string(Platform::ObjectTemplate::FileExtension);
  const auto& entries = Platform::AssetCatalog::Current().Entries();
  const bool known = std::any_of(entries.begin(), entries.end(), [&address](const auto& entry) { return entry.Address == address; });
  std::shared_ptr<Platform::ObjectTemplate> portrait;
  if (known) {
    co_await VivideUtil::LoadAsset<Platform::ObjectTemplate>(
        address, [&portrait](std::shared_ptr<Platform::ObjectTemplate> loaded) { portrait = std::move(loaded); });
  } else {
    // Without a portrait the routine still waits one frame, so both branches suspend before the
    // text is written.
    co_await Platform::NextFrame{};
  }
  if (!portrait) Platform::Log::Warning("The talking head \"" + image + "\" has no portrait; the message shows without one.");
  // During the wait a newer Show may have raised the serial, or Hide may have set the status to
  // NotShow. In both cases this message must no longer appear.
  if (serial != m_serial || m_status != ShowStatus::LoadingImage) co_return;
  m_status = ShowStatus::Showing;
  SetFirstText(m_title, title);
  SetFirstText(m_message, message);
  // The former speaker's picture is removed even when the new message has none. The loop below
  // relies on Destroy lowering ChildCount at once.
  if (Node* bigHead = m_bigHead.Get()) {
    while (bigHead->ChildCount() > 0) bigHead->OwnerCanvas().Destroy(bigHead->Child(bigHead->ChildCount() - 1));
    const std::string sprite = portrait ? PortraitSprite(*portrait) : std::string();
    if (!sprite.empty()) {
      Node& picture = bigHead->CreateChild("Portrait");
      // Anchors at opposite corners with a zero size delta stretch the picture over the whole
      // holder.
      picture.Transform.AnchorMin = {0.0f, 0.0f};
      picture.Transform.AnchorMax = {1.0f, 1.0f};
      picture.Transform.SizeDelta = {0.0f, 0.0f};
      picture.ImageComponent.emplace();
      picture.ImageComponent->Sprite = Borrowed(m_manager.AssetLookup().FindSprite(sprite));
      picture.ImageComponent->PreserveAspect = true;
      // The mask counts a press only when it is itself the element hit, so the picture must not
      // take part in hit tests.
      picture.ImageComponent->RaycastTarget = false;
    }
  }
  Node* root = m_bigHeadMessage.Get();
  if (root == nullptr) co_return;
  // A head that was already on display only has its text exchanged; otherwise the full entrance is
  // played.
  if (m_previousStatus == ShowStatus::Showing) {
    if (Node* text = m_message.Get()) m_manager.Animations().ReplaceBigHeadMessageText(m_manager.Element(*text));
  } else {
    m_manager.Animations().ShowBigHeadMessage(m_manager.Element(*root));
  }
}

void BigHeadMessageController::Hide() {
  if (m_pause || m_autoDismiss) {
    SetMaskShown(false);
    if (m_pause) Unpause();
  }
  // While a message is still loading no exit animation is played. Setting NotShow below is what
  // makes the waiting StartShow give up.
  if (m_status == ShowStatus::Showing)
    if (Node* root = m_bigHeadMessage.Get()) m_manager.Animations().HideBigHeadMessage(m_manager.Element(*root));
  m_status = ShowStatus::NotShow;
}

// Advances the clock for the tap delay. With a host-supplied step the clock is the sum of those
// steps; otherwise it is the real time in seconds since the first call, which also runs on while
// the simulation is paused.
void BigHeadMessageController::Tick() {
  if (m_manager.EngineDeltaTime) {
    m_clock += m_manager.EngineDeltaTime();
    return;
  }
  static const auto start = std::chrono::steady_clock::now();
  m_clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BigHeadMessageController::Update() {
  Tick();
  m_routines.Pump();
  // The tap is consumed in every pass, whether it counts or not. With a message shown at 10 and a
  // delay of 2, a tap at 11.5 is dropped rather than saved, and a new one after 12 is needed.
  const bool tapped = m_tapped;
  m_tapped = false;
  if (m_status != ShowStatus::Showing || !(m_pause || m_autoDismiss) || m_clock - m_showTime <= m_delay || !tapped) return;
  // A message that holds the pause closes itself here and hands the pause back through Hide.
  if (m_pause) {
    Hide();
    return;
  }
  // In this case the head stays on display and the status stays Showing; it goes away only when
  // Hide is called.
  SetMaskShown(false);
  // The dismissal runs as the script's callback in a later tick, recorded like every input.
  if (Simulation::InputSystem* input = m_manager.Input()) input->EnqueueRunTriggerCallback(m_instanceId, nullptr);
  // Without this, a further tap would pass the test above and queue the same callback again.
  m_autoDismiss = false;
}

// ---- The hub's side ----

void UiManager::ShowMessage(const std::string& title, const std::string& content, const std::string& button,
                            const std::vector<std::string>& images) {
  // The braces fill Message in member order. Three of the four are strings, so reordering the
  // members would swap texts without a compile error.
  m_messageBoardController->AddMessage({title, content, button, images});
}

void UiManager::ShowBigHeadMessage(const std::string& title, const std::string& message, const std::string& image,
                                   const Scripting::ScriptHud::BigHeadMessage& options) {
  m_bigHeadMessageController->Show(title, message, image, options);
}

void UiManager::HideBigHeadMessage() { m_bigHeadMessageController->Hide(); }

void UiManager::ShowMessageClickHelper(bool show) { m_messageBoardController->SetShowClickHelper(show); }

}  // namespace VORN::Engine::QVBridge

#pragma once
// PurchaseDialog: the local store's purchase dialog on a canvas. Each purchase the store asks
// about (LocalStore::Settings::AskPurchase, through Asker()) shows the product's title,
// description and price over the screen with two buttons, "Buy" and "Cancel" (in the current
// language, looked up each time the dialog shows); a click answers the store and closes the
// dialog. Purchases asked while one is shown wait their turn, each answered once. Without a player (headless), AutoAnswer answers each purchase as its button
// would, one frame after the dialog came up (Update drives it). Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/canvas/CanvasTree.h"
#include "platform/services/StoreCalls.h"

namespace VORN::BrackMoor {

class PurchaseDialog {
 public:
  using Answer = Platform::LocalStore::Answer;
  static constexpr const char* NodeName = "PurchaseDialog";
  // The buttons' texts in the shell's language sources (English when a language lacks them).
  static constexpr std::string_view BuyTerm = "ui/store/buy";
  static constexpr std::string_view CancelTerm = "ui/store/cancel";

  // Builds the dialog's nodes, hidden, as the last child of `parent` (a full-screen node: the
  // dialog covers it and takes its pointer events).
  explicit PurchaseDialog(Platform::Canvas::Node& parent);
  ~PurchaseDialog();
  PurchaseDialog(const PurchaseDialog&) = delete;
  PurchaseDialog& operator=(const PurchaseDialog&) = delete;

  // What the store asks with: shows the product (or queues it behind the one shown).
  void Ask(const Platform::LocalStore::Product& product, std::function<void(Answer)> answer);
  std::function<void(const Platform::LocalStore::Product&, std::function<void(Answer)>)> Asker();

  // Headless: the answer each purchase gets one frame after its dialog came up.
  std::optional<Answer> AutoAnswer;
  // Once per rendered frame.
  void Update();

  bool IsOpen() const noexcept { return !m_waiting.empty(); }
  Platform::Canvas::Node& Root() noexcept { return *m_root; }
  Platform::Canvas::Node& BuyButton() noexcept { return *m_buy; }
  Platform::Canvas::Node& CancelButton() noexcept { return *m_cancel; }

 private:
  struct Purchase {
    Platform::LocalStore::Product product;
    std::function<void(Answer)> answer;
  };
  void ShowFirst();
  void Answered(Answer answer);

  Platform::Canvas::Node* m_root;
  Platform::Canvas::Node* m_title = nullptr;
  Platform::Canvas::Node* m_description = nullptr;
  Platform::Canvas::Node* m_price = nullptr;
  Platform::Canvas::Node* m_buy = nullptr;
  Platform::Canvas::Node* m_cancel = nullptr;
  Platform::Canvas::Node* m_buyLabel = nullptr;
  Platform::Canvas::Node* m_cancelLabel = nullptr;
  std::deque<Purchase> m_waiting;  // the first is shown
  int m_shownFrames = 0;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace VORN::BrackMoor

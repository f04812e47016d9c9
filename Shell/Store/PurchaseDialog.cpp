/*
 * Shows queued purchases one at a time and hands each answer back to the store. Ask appends to the
 * queue; a button click, or Update with an automatic answer, leads to Answered, which removes the
 * front entry, shows the next one or hides the dialog, and then calls the reply. The front of the
 * queue is the purchase on screen, and an empty queue means a hidden dialog.
 */
#include "Shell/Store/PurchaseDialog.h"

#include <memory>
#include <string>
#include <utility>

#include "Shell/Store/StoreOverlay.h"
#include "platform/canvas/CanvasXml.h"

namespace VORN::BrackMoor {

namespace {

namespace Canvas = Platform::Canvas;

constexpr std::string_view Overlay = "the purchase dialog";

// The constructor finds its nodes by these names, so a rename here needs the same change in its
// paths.
constexpr const char* DialogXml = R"(<Node name="PurchaseDialog" active="false">
  <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
  <Image color="#000000B0"/>
  <Node name="Panel">
    <RectTransform sizeDelta="460 360"/>
    <Image color="#2E3A55FF"/>
    <Node name="Title">
      <RectTransform anchorMin="0 0.78" anchorMax="1 1" sizeDelta="-30 -10"/>
      <Text fontSize="30" color="#FFFFFFFF" alignment="center" raycastTarget="false"></Text>
    </Node>
    <Node name="Description">
      <RectTransform anchorMin="0 0.5" anchorMax="1 0.78" sizeDelta="-30 -10"/>
      <Text fontSize="22" color="#D0D6E0FF" alignment="center" wrap="true" raycastTarget="false"></Text>
    </Node>
    <Node name="Price">
      <RectTransform anchorMin="0 0.36" anchorMax="1 0.5" sizeDelta="-30 0"/>
      <Text fontSize="28" color="#FFE08AFF" alignment="center" raycastTarget="false"></Text>
    </Node>
    <Node name="CancelButton">
      <RectTransform anchorMin="0.27 0.16" anchorMax="0.27 0.16" sizeDelta="190 80"/>
      <Image color="#5C677DFF"/>
      <Button/>
      <Node name="Label">
        <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
        <Text fontSize="28" color="#FFFFFFFF" alignment="center" raycastTarget="false">Cancel</Text>
      </Node>
    </Node>
    <Node name="BuyButton">
      <RectTransform anchorMin="0.73 0.16" anchorMax="0.73 0.16" sizeDelta="190 80"/>
      <Image color="#3E8E5EFF"/>
      <Button/>
      <Node name="Label">
        <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
        <Text fontSize="28" color="#FFFFFFFF" alignment="center" raycastTarget="false">Buy</Text>
      </Node>
    </Node>
  </Node>
</Node>)";

}  // namespace

PurchaseDialog::PurchaseDialog(Canvas::Node& parent) : m_root(&Canvas::ReadNodeTree(DialogXml, parent)) {
  m_title = &Platform::Canvas::NeedNode(*m_root, "Panel/Title", Overlay);
  m_description = &Platform::Canvas::NeedNode(*m_root, "Panel/Description", Overlay);
  m_price = &Platform::Canvas::NeedNode(*m_root, "Panel/Price", Overlay);
  // Both handlers hold a bare this, so the dialog must stay at its address and outlive the clicks
  // on its nodes.
  m_buy = &Platform::Canvas::HookButton(*m_root, "Panel/BuyButton", Overlay, [this] { Answered(Answer::Buy); });
  m_cancel = &Platform::Canvas::HookButton(*m_root, "Panel/CancelButton", Overlay, [this] { Answered(Answer::Cancel); });
  m_buyLabel = &Platform::Canvas::NeedNode(*m_buy, "Label", Overlay);
  m_cancelLabel = &Platform::Canvas::NeedNode(*m_cancel, "Label", Overlay);
}

PurchaseDialog::~PurchaseDialog() = default;

void PurchaseDialog::Ask(const Platform::LocalStore::Product& product, std::function<void(Answer)> answer) {
  m_waiting.push_back({product, std::move(answer)});
  // Only a purchase that finds the queue empty is shown now. Behind another one the size is 2 or
  // more, and Answered brings it up in its turn.
  if (m_waiting.size() == 1) ShowFirst();
}

std::function<void(const Platform::LocalStore::Product&, std::function<void(PurchaseDialog::Answer)>)> PurchaseDialog::Asker() {
  // The store may keep this function longer than the dialog lives. The weak pointer expires with
  // m_alive, and from then on a call does nothing and gives no answer.
  return [this, alive = std::weak_ptr<int>(m_alive)](const Platform::LocalStore::Product& product, std::function<void(Answer)> answer) {
    if (!alive.expired()) Ask(product, std::move(answer));
  };
}

void PurchaseDialog::ShowFirst() {
  // Each purchase counts its frames from zero; with the last one's count it would be answered too
  // early.
  m_shownFrames = 0;
  m_root->SetActive(!m_waiting.empty());
  if (m_waiting.empty()) return;
  StoreOverlay::KeepOnTop(*m_root);
  // The buttons speak the language of the moment the dialog shows.
  StoreOverlay::SetText(*m_buyLabel, StoreOverlay::Term(BuyTerm, "Buy"));
  StoreOverlay::SetText(*m_cancelLabel, StoreOverlay::Term(CancelTerm, "Cancel"));
  const Platform::LocalStore::Product& product = m_waiting.front().product;
  m_title->TextComponent->Value = product.Title.empty() ? product.Id : product.Title;
  m_description->TextComponent->Value = product.Description;
  // Without a ready price text, a price of "4.99" and the code "USD" show as "4.99 USD".
  m_price->TextComponent->Value = product.PriceText.empty() ? product.Price + " " + product.CurrencyCode : product.PriceText;
}

void PurchaseDialog::Answered(Answer answer) {
  if (m_waiting.empty()) return;
  // The reply is moved out first, because pop_front destroys the entry that holds it.
  std::function<void(Answer)> reply = std::move(m_waiting.front().answer);
  m_waiting.pop_front();
  ShowFirst();
  // The store may ask again from inside the answer: the dialog is in order by then.
  if (reply) reply(answer);
}

void PurchaseDialog::Update() {
  if (m_waiting.empty()) return;
  StoreOverlay::KeepOnTop(*m_root);
  if (!AutoAnswer) return;
  // The first Update after showing makes the count 1 and the second makes it 2, which answers. A
  // following purchase starts again from 0.
  if (++m_shownFrames > 1) Answered(*AutoAnswer);
}

}  // namespace VORN::BrackMoor

/*
 * Shows a full-canvas panel with a status text and a progress bar until the level runs. The
 * constructor builds the node tree from the XML and keeps pointers to the two parts that Update
 * changes. The root's active flag is the only state: it starts on, and the first running Update
 * turns it off.
 */
#include "PlayLoadingScreen.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasXml.h"

namespace VORN::App {

namespace {

namespace Canvas = Platform::Canvas;

constexpr std::string_view LoadingScreenName = "the loading screen";

// Placed by anchors, so that it covers any screen; its image takes every press (nothing below
// it can be reached while the level loads).
constexpr const char* LoadingScreenXml = R"(<Node name="LoadingScreen">
  <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
  <Image color="#16202CFF"/>
  <Node name="Status">
    <RectTransform anchorMin="0.2 0.45" anchorMax="0.8 0.55" sizeDelta="0 0"/>
    <Text fontSize="28" color="#E8EDF4FF" alignment="center" raycastTarget="false"></Text>
  </Node>
  <Node name="Bar">
    <RectTransform anchorMin="0.25 0.36" anchorMax="0.75 0.36" sizeDelta="0 18"/>
    <Image color="#2E3D52FF" raycastTarget="false"/>
    <Node name="Fill">
      <RectTransform anchorMin="0 0" anchorMax="0 1" pivot="0 0.5" sizeDelta="0 0"/>
      <Image color="#F2C94CFF" raycastTarget="false"/>
    </Node>
  </Node>
</Node>)";

}  // namespace

PlayLoadingScreen::PlayLoadingScreen(Canvas::Node& parent) : m_root(&Canvas::ReadNodeTree(LoadingScreenXml, parent)) {
  m_status = &Canvas::NeedNode(*m_root, "Status", LoadingScreenName);
  m_fill = &Canvas::NeedNode(*m_root, "Bar/Fill", LoadingScreenName);
}

// The canvas must still be alive here; destroying the root takes the status and fill nodes with
// it.
PlayLoadingScreen::~PlayLoadingScreen() { m_root->OwnerCanvas().Destroy(*m_root); }

void PlayLoadingScreen::Update(bool running, const std::string& status, float progress) {
  // Nothing here reactivates the root, so a later call with `running` false cannot bring the panel
  // back.
  if (!m_root->ActiveSelf()) return;
  if (running) {
    m_root->SetActive(false);
    return;
  }
  m_status->TextComponent->Value = status;
  // The fill spans from the bar's left edge to this anchor: 0.4 covers 40% of the bar, 1.3 is held
  // at 1. NaN would pass through std::clamp unchanged, so non-finite values, infinity included,
  // give an empty bar.
  m_fill->Transform.AnchorMax.x = std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 0.0f;
}

bool PlayLoadingScreen::Shown() const noexcept { return m_root->ActiveSelf(); }

}  // namespace VORN::App

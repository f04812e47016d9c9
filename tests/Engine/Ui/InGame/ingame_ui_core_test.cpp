// The script-built UI's host and frame component on a standalone host over the bundled HUD
// asset: creation, roots, the frame factory, dirty marking, tree operations, camera and scroll
// frames, and the binding registry.
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/InGame/BundledHudAsset.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "platform/log/Log.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Engine/Ui/State/UiFrames.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::Canvas::Node;

// Exercises the in-game UI host through its public calls and reads the results back from the
// canvas nodes. GoogleTest builds a new fixture for each test, so every test starts with its own
// standalone host and its own canvas tree. Tests make frames with New, reach the layout component
// behind a node with Frame, then check dirty flags, transforms or components. Counts kept in
// static state, such as UICount and the live camera list, are not reset by the fixture, so tests
// compare them with a value taken beforehand.
class InGameUiTest : public ::testing::Test {
 protected:
  std::unique_ptr<InGameUi> Ui = InGameUi::CreateStandalone();
  // Shared by the calls made through New, so a test can make many frames and check once at its end
  // that none reported a problem.
  std::string Error;

  // A node and its layout component are separate objects. Of looks the component up from the node,
  // and the node's name is printed when there is none.
  InGameUILayoutComponent& Frame(Node& node) {
    InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(node);
    EXPECT_NE(frame, nullptr) << node.Name();
    return *frame;
  }
  // Goes through the same factory for every kind. A refused kind or parent comes back as an
  // exception, while softer problems arrive in Error with the node made all the same.
  Node& New(FrameType type, Node& parent) { return Ui->NewOfType(type, parent, Error); }
  Node& New(FrameType type) { return New(type, Ui->GetRoot()); }
  // Clears every dirty mark from a frame up to its root.
  static void Clean(InGameUILayoutComponent& frame) {
    // The walk ends at the root, whose ParentFrame is null. Siblings and children of the frames on
    // the path keep their marks, so a test with a wider tree has to clear those itself.
    for (InGameUILayoutComponent* at = &frame; at != nullptr; at = at->ParentFrame()) at->IsDirty = false;
  }
};

TEST_F(InGameUiTest, StandaloneHostFindsItsNodesAndKeepsTemplatesAndTooltipOutOfSight) {
  Node& host = Ui->GetHostNode();
  EXPECT_EQ(host.Name(), "InGameUI");
  EXPECT_TRUE(host.ActiveInHierarchy());
  ASSERT_NE(host.OwnerCanvas().Texts(), nullptr);  // the deterministic measurer
  EXPECT_EQ(host.OwnerCanvas().ScreenSize().x, 1334.0f);

  InGameUILayoutComponent& root = Ui->GetRootLayout();
  EXPECT_TRUE(root.IsRoot && root.MatchParentWidth && root.MatchParentHeight);
  EXPECT_EQ(root.ParentFrame(), nullptr);
  ASSERT_NE(root.WorldRoot, nullptr);
  // The world root is a frame outside the main root's subtree: its node hangs under CustomWorldUi,
  // as the first child there.
  Node& world = root.WorldRoot->GetNode();
  EXPECT_EQ(world.Name(), "WorldRoot");
  EXPECT_EQ(world.Parent()->Name(), "CustomWorldUi");
  EXPECT_EQ(world.SiblingIndex(), 0u);
  EXPECT_TRUE(world.ActiveInHierarchy());

  EXPECT_FALSE(host.Find("Template")->ActiveSelf());
  Node* tooltip = host.Find("Tooltip");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_FALSE(tooltip->ActiveSelf());
  // Being the last child, the tooltip comes after the frame roots in sibling order and so is drawn
  // over them.
  EXPECT_EQ(tooltip->SiblingIndex(), host.ChildCount() - 1);
}

TEST_F(InGameUiTest, AnAssetWithoutANodeTheHostNeedsIsAClearError) {
  std::string hud(BundledHud::HudXml);
  // The search text is the whole opening tag, 32 characters long, which is the count the replace
  // below removes. Only the name changes, so the document stays well formed and the failure comes
  // from the node lookup and not from parsing.
  const std::size_t at = hud.find("<Node name=\"TextWithoutOutline\">");
  ASSERT_NE(at, std::string::npos);
  hud.replace(at, 32, "<Node name=\"Renamed\">");
  // EXPECT_THROW would check just the type. The catch is written out because the message must also
  // name the full path of the node, in quotes, for whoever edits the asset.
  try {
    InGameUi::CreateStandalone(hud);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("\"InGameUI/Template/TextWithoutOutline\""), std::string::npos) << error.what();
  }
  // Two other ways to fail with the same exception type: a document that parses but lacks the
  // nodes below the canvas, and one cut off inside its first tag.
  EXPECT_THROW(InGameUi::CreateStandalone("<Hud><Node name=\"HudCanvas\"/></Hud>"), std::runtime_error);
  EXPECT_THROW(InGameUi::CreateStandalone("<Hud"), std::runtime_error);
}

TEST_F(InGameUiTest, EveryKindIsMadeFromItsTemplateNamedByKindAndHexNumber) {
  // Two upper-case hex digits after the kind and one space. The first group captures the kind,
  // which is compared with FrameTypeName below.
  const std::regex name("([A-Za-z]+) [0-9A-F]{2}");
  // Walks the enum by value, so a kind added within FrameTypeCount is tested without touching this
  // loop. It needs a template, or an exception of its own like the one below.
  for (int k = 0; k < FrameTypeCount; ++k) {
    const auto type = static_cast<FrameType>(k);
    // The factory refuses this kind outright with an exception, so the name and parent checks
    // below do not apply to it.
    if (type == FrameType::Joystick) {
      EXPECT_THROW(New(type), std::invalid_argument);
      continue;
    }
    Node& node = New(type);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(node.Name(), match, name)) << node.Name();
    EXPECT_EQ(match[1].str(), FrameTypeName(type));
    InGameUILayoutComponent& frame = Frame(node);
    EXPECT_EQ(frame.GetFrameType(), type);
    EXPECT_EQ(frame.Host(), Ui.get());
    // New without a parent argument puts the node under the host's main root, and the frame finds
    // that root as its parent frame.
    EXPECT_EQ(frame.ParentFrame(), &Ui->GetRootLayout());
    // A new frame has no layout yet, so it starts with both marks set, and its root carries them
    // too so that the next pass comes down to it.
    EXPECT_TRUE(frame.IsDirty && frame.IsScrollDirty);
    EXPECT_TRUE(Ui->GetRootLayout().IsDirty && Ui->GetRootLayout().IsScrollDirty);
  }
  EXPECT_TRUE(Error.empty()) << Error;

  // Kind-specific set-up.
  EXPECT_NE(Frame(New(FrameType::Text)).GetTextElement(), nullptr);
  InGameUILayoutComponent& vscroll = Frame(New(FrameType::VScroll));
  // A scroll kind is two frames: the outer one and a content frame inside it. The content's parent
  // frame is the scroll itself although its parent node is the Viewport between them, so frame
  // parents and node parents differ here.
  ASSERT_NE(vscroll.GetScrollContent(), nullptr);
  EXPECT_EQ(vscroll.GetScrollContent()->GetFrameType(), FrameType::VStack);
  EXPECT_EQ(vscroll.GetScrollContent()->ParentFrame(), &vscroll);
  EXPECT_EQ(vscroll.GetScrollContent()->GetNode().Parent()->Name(), "Viewport");
  // The two-axis kind gets a plain frame as content, where the vertical kind above gets a stack.
  EXPECT_EQ(Frame(New(FrameType::Scroll)).GetScrollContent()->GetFrameType(), FrameType::Frame);
  InGameUILayoutComponent& button = Frame(New(FrameType::Button));
  EXPECT_EQ(button.PaddingLeft + button.PaddingRight + button.PaddingTop + button.PaddingBottom, 48.0f);
  EXPECT_EQ(button.GetNode().ButtonComponent->DisabledColor.r, 0.5f);
  // The one listener is the frame's own, added when the button is wired. Script callbacks go
  // through the frame and do not add to this count.
  EXPECT_EQ(button.GetNode().ButtonComponent->ListenerCount(), 1u);

  // Children take their parent's player; a node that is no frame cannot parent one.
  Node& playerRoot = Ui->GetRootForPlayer(3);
  // The inner call makes a stack under player 3's root and the outer one a frame under that stack.
  // The number 3 therefore has to pass down two levels, from root to stack to frame.
  EXPECT_EQ(Frame(New(FrameType::Frame, New(FrameType::VStack, playerRoot))).Player, 3);
  EXPECT_THROW(New(FrameType::Frame, Ui->GetHostNode()), std::invalid_argument);
}

// The button's own listener reaches its frame; once the button is destroyed (kept alive, as the
// event system keeps a node it is clicking), a click does nothing; frames made again in the
// blocks the destroyed ones freed start clean.
TEST_F(InGameUiTest, ButtonClicksReachTheirFrameUntilTheButtonIsDestroyed) {
  Node& button = New(FrameType::Button);
  int clicks = 0;
  // The callback is stored on the frame, not on the button component. A click runs the component's
  // listener, which then calls what the frame holds.
  Frame(button).SetXMLBindOnClickCallback([&clicks] { ++clicks; });
  button.ButtonComponent->Click();
  EXPECT_EQ(clicks, 1);
  // This owner outlives Destroy, so the node and its button component can still be clicked
  // afterwards while the frame behind them is gone.
  const std::shared_ptr<Node> keep = button.shared_from_this();
  button.OwnerCanvas().Destroy(button);
  keep->ButtonComponent->Click();
  EXPECT_EQ(clicks, 1);

  for (int round = 0; round < 3; ++round) {
    Node& again = New(FrameType::Button);
    // Exactly one listener shows that the new button was wired once and inherited none from an
    // earlier round.
    EXPECT_EQ(again.ButtonComponent->ListenerCount(), 1u) << round;
    EXPECT_FALSE(Frame(again).XmlId.has_value()) << round;
    // Leaves a trace on this frame, so that the next round's check for an empty XmlId would catch
    // state carried over from it.
    Frame(again).XmlId = "used";
    again.ButtonComponent->Click();
    EXPECT_EQ(clicks, 1) << "a new button has no callback of the old one";
    again.OwnerCanvas().Destroy(again);
  }
  EXPECT_TRUE(Error.empty()) << Error;
}

TEST_F(InGameUiTest, InactiveParentsAreReportedForTheFirstHundredFramesOnly) {
  Node& hidden = New(FrameType::Frame);
  Frame(hidden).SetActive(false);
  // A button made with the message is not wired to clicks.
  std::string buttonError;
  // Calls the factory directly to get an error string of its own. This is the first of the hundred
  // reports, which is why the loop below starts at 2.
  Node& button = Ui->NewButton(hidden, buttonError);
  EXPECT_EQ(buttonError, InGameUi::InactiveParentMessage);
  EXPECT_EQ(button.ButtonComponent->ListenerCount(), 0u);
  // The values 2 to 100 give the remaining 99 reports and 101 is the first silent one. The string
  // is new in each turn, so an empty one means nothing was written this time.
  for (int i = 2; i <= 101; ++i) {
    std::string error;
    Node& made = Ui->NewFrame(hidden, error);
    EXPECT_EQ(error, i <= 100 ? InGameUi::InactiveParentMessage : "") << i;
    EXPECT_EQ(made.Parent(), &hidden);  // made all the same
  }
}

TEST_F(InGameUiTest, PlayerRootsAreMadeOnceAndHiddenFromOtherPlayers) {
  // Set before any player root exists, because whether a root is hidden depends on comparing its
  // player with this one.
  Ui->SetPlayer(1);
  Node& mine = Ui->GetRootForPlayer(1);
  Node& theirs = Ui->GetRootForPlayer(2);
  // A second request returns the same node, so callers may ask for a root whenever they need it
  // without holding on to it.
  EXPECT_EQ(&Ui->GetRootForPlayer(1), &mine);
  EXPECT_EQ(mine.Name(), "Root1");
  EXPECT_EQ(theirs.Name(), "Root2");
  // The local player's root needs no group at all. Another player's root stays active but gets a
  // group that makes it transparent and deaf to input.
  EXPECT_FALSE(mine.Group.has_value());
  ASSERT_TRUE(theirs.Group.has_value());
  EXPECT_EQ(theirs.Group->Alpha, 0.0f);
  EXPECT_FALSE(theirs.Group->Interactable);
  EXPECT_FALSE(theirs.Group->BlocksRaycasts);
  // Each player root comes as a pair, with a world root beside it that is named after the player
  // and hidden by a group of its own.
  InGameUILayoutComponent* theirWorld = Frame(theirs).WorldRoot;
  ASSERT_NE(theirWorld, nullptr);
  EXPECT_EQ(theirWorld->GetNode().Name(), "WorldRoot2");
  EXPECT_EQ(theirWorld->GetNode().SiblingIndex(), 0u);
  ASSERT_TRUE(theirWorld->GetNode().Group.has_value());
  EXPECT_EQ(theirWorld->Player, 2);
  EXPECT_TRUE(Frame(theirs).IsRoot && theirWorld->IsRoot);
  Node& host = Ui->GetHostNode();
  // Adding player roots to the host must not push the tooltip off its place as last child.
  EXPECT_EQ(host.Find("Tooltip")->SiblingIndex(), host.ChildCount() - 1);

  // A root a script destroyed drops out of the passes, and the player gets a new pair.
  Platform::Canvas::Canvas& canvas = host.OwnerCanvas();
  // Taken while the world root is still there. The reference theirWorld cannot be used once the
  // pair is gone, but a handle can still be asked whether its node lives.
  const Platform::Canvas::NodeHandle oldWorld = theirWorld->GetNode().Handle();
  canvas.Destroy(theirs);
  // Forces a full pass with one root just destroyed, so the pass has to cope with the missing root
  // before a new one is requested.
  Ui->ForceLayout = true;
  Ui->UpdateLayout();
  Node& again = Ui->GetRootForPlayer(2);
  EXPECT_EQ(again.Name(), "Root2");
  // Only the main root was destroyed by the test. Its world root has to go as well, or the player
  // would end up with two.
  EXPECT_FALSE(oldWorld.Alive());
  ASSERT_NE(Frame(again).WorldRoot, nullptr);
  EXPECT_EQ(&Ui->GetRootForPlayer(2), &again);
  // Replacing player 2's pair leaves player 1's root the same node as before.
  EXPECT_EQ(&Ui->GetRootForPlayer(1), &mine);
}

TEST_F(InGameUiTest, RectanglesAndScreenEdges) {
  Platform::Canvas::Canvas& canvas = Ui->GetHostNode().OwnerCanvas();
  Ui->GetHostNode().Transform.SizeDelta = {-100.0f, -50.0f};  // a safe area inset
  // With true the rectangle is the whole canvas; with false it is the host's own, which the
  // negative size delta above makes 100 narrower and 50 lower.
  EXPECT_EQ(Ui->GetRect(true).Width, canvas.Size().x);
  EXPECT_EQ(Ui->GetRect(true).Height, canvas.Size().y);
  EXPECT_EQ(Ui->GetRect(false).Width, canvas.Size().x - 100.0f);
  EXPECT_EQ(Ui->GetRect(false).Height, canvas.Size().y - 50.0f);

  const float right = canvas.ScreenSize().x;
  // The position is the centre of the box and an edge lying exactly on the border counts as
  // inside. With a width of 100 the half is 50, so a centre at right - 50 ends at right, and right
  // - 49 sticks out by one.
  EXPECT_TRUE(Ui->IsInScreen({right - 50.0f, 100.0f}, {100.0f, 20.0f}));
  EXPECT_FALSE(Ui->IsInScreen({right - 49.0f, 100.0f}, {100.0f, 20.0f}));
  // The same at the lower border: a height of 20 has a half of 10, so a centre at y 10 starts at
  // 0, while 9 starts at -1.
  EXPECT_TRUE(Ui->IsInScreen({50.0f, 10.0f}, {100.0f, 20.0f}));
  EXPECT_FALSE(Ui->IsInScreen({50.0f, 9.0f}, {100.0f, 20.0f}));
}

TEST_F(InGameUiTest, FontMaterialsSwitchOutlineAndShadowApart) {
  // A style has no flag for either effect. An outline shows as a width above zero and a shadow as
  // an underlay colour that is not fully transparent.
  const auto outline = [](const Platform::Canvas::TextStyle& s) { return s.OutlineWidth > 0.0f; };
  const auto shadow = [](const Platform::Canvas::TextStyle& s) { return s.UnderlayColor.a > 0.0f; };
  // All four combinations, so that switching one effect cannot quietly change the other.
  for (const bool o : {false, true}) {
    for (const bool s : {false, true}) {
      const Platform::Canvas::TextStyle style = Ui->GetFontMaterial(o, s);
      EXPECT_EQ(outline(style), o) << o << s;
      EXPECT_EQ(shadow(style), s) << o << s;
    }
  }
  // With one argument the shadow stays on: the second parameter defaults to true.
  EXPECT_FALSE(outline(Ui->GetFontMaterial(false)));
  EXPECT_TRUE(shadow(Ui->GetFontMaterial(false)));
}

TEST_F(InGameUiTest, TheLayoutPassGivesEveryRootTheHostsSize) {
  Ui->GetHostNode().Transform.SizeDelta = {-100.0f, -50.0f};  // the safe area: world roots take it too
  // Read after the inset is set, so this is the reduced size. The expectations below compare with
  // it exactly.
  const Platform::Canvas::Rect rect = Ui->GetRect(false);
  InGameUILayoutComponent& player = Frame(Ui->GetRootForPlayer(2));
  // A frame below a player root, to show that the pass goes down the tree and clears marks beyond
  // the roots.
  InGameUILayoutComponent& child = Frame(New(FrameType::Frame, player.GetNode()));
  Ui->ForceLayout = true;
  Ui->UpdateLayout();
  EXPECT_FALSE(Ui->ForceLayout);
  // Four roots in two pairs: the main root and its world root, then player 2's root and its world
  // root.
  for (InGameUILayoutComponent* root : {&Ui->GetRootLayout(), Ui->GetRootLayout().WorldRoot, &player, player.WorldRoot}) {
    EXPECT_EQ(root->GetLastAllocation(), (InGameUILayoutComponent::Float2{rect.Width, rect.Height})) << root->GetNode().Name();
    EXPECT_FALSE(root->IsDirty) << root->GetNode().Name();
  }
  EXPECT_FALSE(child.IsDirty);
}

TEST_F(InGameUiTest, DebugSwitchesForceTheNextLayout) {
  Ui->SetLongTextTest(true);
  // The switch holds 1 when on and -1 after being turned off, so a test on it must compare values:
  // read as a boolean, both would be true.
  EXPECT_EQ(Ui->LongTextTest, 1);
  EXPECT_TRUE(Ui->ForceLayout);
  Ui->UpdateLayout();
  // The pass uses the flag up. A switch therefore costs one full layout and later passes go back
  // to the dirty marks.
  EXPECT_FALSE(Ui->ForceLayout);
  Ui->SetLongTextTest(false);
  EXPECT_EQ(Ui->LongTextTest, -1);  // text frames show their own text again from now on
  EXPECT_TRUE(Ui->ForceLayout);
  Ui->UpdateLayout();
  Ui->SetTextHighlight(true);
  EXPECT_TRUE(Ui->HighlightText && Ui->ForceLayout);
}

// ---- Dirty marking and the tree

TEST_F(InGameUiTest, MarkDirtyWalksUpToTheFirstDirtyFrameUnlessForced) {
  // The chain is root, a, b, c from top to bottom. Creating frames marks them, so Clean(c) then
  // clears all four before the first check.
  InGameUILayoutComponent& a = Frame(New(FrameType::VStack));
  InGameUILayoutComponent& b = Frame(New(FrameType::HStack, a.GetNode()));
  InGameUILayoutComponent& c = Frame(New(FrameType::Frame, b.GetNode()));
  InGameUILayoutComponent& root = Ui->GetRootLayout();
  Clean(c);

  // Set directly and not through MarkDirty, which would have marked a and the root too. Only with
  // clean ancestors above b can the test see where the walk ends.
  b.IsDirty = true;
  c.MarkDirty(false);
  EXPECT_TRUE(c.IsDirty);
  EXPECT_FALSE(a.IsDirty || root.IsDirty);  // stopped at b

  c.MarkDirty(false);  // already dirty: nothing, though the ancestors are clean
  EXPECT_FALSE(a.IsDirty);
  c.MarkDirty(true);  // forced: past itself, stopping at b again
  EXPECT_FALSE(a.IsDirty);
  b.IsDirty = false;
  // With b clean again nothing stops the forced walk, so it reaches the root.
  c.MarkDirty(true);
  EXPECT_TRUE(b.IsDirty && a.IsDirty && root.IsDirty);

  // All-dirty: active children and a vertical scroll's content; ancestors untouched.
  InGameUILayoutComponent& scroll = Frame(New(FrameType::VScroll, a.GetNode()));
  InGameUILayoutComponent& inScroll = Frame(New(FrameType::Frame, scroll.GetScrollContent()->GetNode()));
  InGameUILayoutComponent& hidden = Frame(New(FrameType::Frame, a.GetNode()));
  hidden.SetActive(false);
  // Building the frames above marked their ancestors as well. Clean follows one path only, so this
  // wider tree is cleared frame by frame.
  for (InGameUILayoutComponent* f : {&root, &a, &b, &c, &scroll, scroll.GetScrollContent(), &inScroll, &hidden}) f->IsDirty = false;
  a.MarkAllDirty();
  for (InGameUILayoutComponent* f : {&a, &b, &c, &scroll, scroll.GetScrollContent(), &inScroll}) EXPECT_TRUE(f->IsDirty);
  // An inactive frame takes no part in layout. It is skipped here and gets its mark when it is
  // switched on again.
  EXPECT_FALSE(hidden.IsDirty);
  EXPECT_FALSE(root.IsDirty);

  for (InGameUILayoutComponent* f : {&root, &a, &b, &c}) f->IsScrollDirty = false;
  // Scroll marks are separate from layout marks and travel on their own up to the root.
  c.MarkScrollDirty();
  for (InGameUILayoutComponent* f : {&root, &a, &b, &c}) EXPECT_TRUE(f->IsScrollDirty);
}

TEST_F(InGameUiTest, SetActiveMarksTheParentOnlyOnAChangeAndReactivationMarksTheFrame) {
  InGameUILayoutComponent& parent = Frame(New(FrameType::VStack));
  InGameUILayoutComponent& child = Frame(New(FrameType::Frame, parent.GetNode()));
  Clean(child);
  // The child is already active, so the call changes nothing and must not cause a layout.
  child.SetActive(true);
  EXPECT_FALSE(parent.IsDirty || child.IsDirty);
  child.SetActive(false);
  EXPECT_TRUE(parent.IsDirty);
  EXPECT_FALSE(child.GetNode().ActiveSelf());
  // Hiding the child marked the parent. Clearing again lets the repeated call below show that it
  // adds no mark.
  Clean(child);
  child.SetActive(false);
  EXPECT_FALSE(parent.IsDirty);
  child.SetActive(true);
  // On reactivation the child needs a layout of its own, since marks that passed while it was
  // hidden left it out, and the parent has to make room for it.
  EXPECT_TRUE(child.IsDirty && parent.IsDirty);
}

TEST_F(InGameUiTest, MoveToTopAndBottomWalkThePathToTheRoot) {
  InGameUILayoutComponent& a = Frame(New(FrameType::Frame));
  Node& aSibling = New(FrameType::Frame);
  InGameUILayoutComponent& b = Frame(New(FrameType::Frame, a.GetNode()));
  // A second child in a, so that b has an index to move to. Its reference is not needed.
  New(FrameType::Frame, a.GetNode());
  EXPECT_EQ(b.GetNode().SiblingIndex(), 0u);
  // Top means last among the siblings. Every frame on the way up moves within its own parent: b
  // goes from 0 to 1 in a, and a goes behind aSibling under the root. Moving b alone would leave
  // it covered by whatever covers a.
  b.MoveToTop();
  EXPECT_EQ(b.GetNode().SiblingIndex(), 1u);
  EXPECT_EQ(a.GetNode().SiblingIndex(), Ui->GetRoot().ChildCount() - 1);
  EXPECT_LT(aSibling.SiblingIndex(), a.GetNode().SiblingIndex());
  // The reverse, again along the whole path: both b and a become first in their parents.
  b.MoveToBottom();
  EXPECT_EQ(b.GetNode().SiblingIndex(), 0u);
  EXPECT_EQ(a.GetNode().SiblingIndex(), 0u);

  const std::size_t rootIndex = Ui->GetRoot().SiblingIndex();
  Ui->GetRootLayout().MoveToTop();  // a root does not move
  EXPECT_EQ(Ui->GetRoot().SiblingIndex(), rootIndex);
}

// ---- Life cycle

TEST_F(InGameUiTest, ComponentsAreCountedAndCamerasFollowTheirFrames) {
  const std::int32_t before = InGameUILayoutComponent::UICount();
  InGameUILayoutComponent& scroll = Frame(New(FrameType::HScroll));
  EXPECT_EQ(InGameUILayoutComponent::UICount(), before + 2);  // the scroll and its content

  const std::size_t cameras = FrameCamera::Live().size();
  // Placed inside the scroll's content, so switching the scroll acts on the camera through its
  // ancestors and not through a call on the camera frame itself.
  InGameUILayoutComponent& camera = Frame(New(FrameType::Camera, scroll.GetScrollContent()->GetNode()));
  ASSERT_NE(camera.GetFrameCamera(), nullptr);
  EXPECT_EQ(FrameCamera::Live().size(), cameras + 1);
  EXPECT_EQ(camera.GetFrameCamera()->Name, camera.GetNode().Name() + " Camera");
  EXPECT_TRUE(camera.GetFrameCamera()->Active);
  scroll.SetActive(false);
  // The camera is not a node in the tree, so it does not go inactive with one by itself. The frame
  // has to pass the change on, or the camera would keep rendering for a hidden frame.
  EXPECT_FALSE(camera.GetFrameCamera()->Active);
  scroll.SetActive(true);
  EXPECT_TRUE(camera.GetFrameCamera()->Active);

  // One Destroy takes down three components: the scroll, its content and the camera frame. The
  // camera has to leave the live list with its frame.
  Ui->GetHostNode().OwnerCanvas().Destroy(scroll.GetNode());
  EXPECT_EQ(FrameCamera::Live().size(), cameras);
  EXPECT_EQ(InGameUILayoutComponent::UICount(), before);
}

// ---- Camera frames

TEST_F(InGameUiTest, CameraFramesRenderIntoTexturesTheyReplaceWhole) {
  InGameUILayoutComponent& frame = Frame(New(FrameType::Camera));
  FrameCamera& camera = *frame.GetFrameCamera();
  const auto& raw = frame.GetNode().RawImageComponent;
  ASSERT_TRUE(raw.has_value());
  ASSERT_NE(camera.Target, nullptr);
  EXPECT_EQ(camera.Target->Width, 1);
  EXPECT_EQ(camera.Target->Height, 1);
  EXPECT_EQ(camera.Target->DepthBits, 24);
  // Camera and raw image share one texture object. Each replacement must update both, or the image
  // would go on showing the old target.
  EXPECT_EQ(raw->Texture, camera.Target);
  EXPECT_EQ(camera.Background.a, 0.0f);

  // A weak pointer watches the texture without keeping it alive. It expires only when both the
  // camera and the raw image have let go.
  std::weak_ptr<Platform::Canvas::RenderTexture> first = camera.Target;
  frame.SetCameraFrameSize(320, 200, false);
  EXPECT_TRUE(first.expired());  // the replaced texture is gone
  EXPECT_EQ(camera.Target->Width, 320);
  EXPECT_EQ(camera.Target->DepthBits, 24);
  frame.SetCameraFrameDiscardDepth(true);
  // Dropping the depth buffer also makes a new texture, so the size set before has to be carried
  // over: still 320 by 200, with 0 depth bits.
  EXPECT_EQ(camera.Target->Width, 320);
  EXPECT_EQ(camera.Target->Height, 200);
  EXPECT_EQ(camera.Target->DepthBits, 0);
  frame.SetCameraFrameType(false, true);
  // Changing the type keeps the size too, while the depth buffer comes back at 24 bits and
  // filtering turns bilinear.
  EXPECT_EQ(camera.Target->Height, 200);
  EXPECT_EQ(camera.Target->DepthBits, 24);
  EXPECT_TRUE(camera.Target->Bilinear);
  EXPECT_EQ(raw->Texture, camera.Target);

  // A value that no call below would produce, so an ignored call can be told from one that wrote
  // something.
  camera.Camera.OrthographicSize = 7.0f;
  frame.SetCameraOrthographicSize(10.0f);  // perspective: nothing
  EXPECT_EQ(camera.Camera.OrthographicSize, 7.0f);
  frame.SetCameraOrthographic(true);
  frame.SetCameraOrthographicSize(10.0f);
  // The call takes the full height of the view and the camera stores half of it, so 10 becomes 5.
  EXPECT_EQ(camera.Camera.OrthographicSize, 5.0f);

  frame.SetCameraFramePosition(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(camera.Camera.Position.z, 3.0f);
  frame.SetCameraFrameCullingMask(6);
  EXPECT_EQ(camera.CullingMask, 6);
  frame.SetCameraBackgroundColor({0.25f, 0.5f, 0.75f, 1.0f});
  EXPECT_EQ(camera.Background.g, 0.5f);

  frame.SetCameraFramePostEffect({1.0f, 0.5f, 0.25f, 1.0f}, 0.2f, 0.4f, 0.6f);
  ASSERT_NE(raw->Material, nullptr);
  EXPECT_EQ(raw->Material->Shader, "UI/UI_Amplify");
  // Keywords are compared in order, as the vector comparison is exact.
  EXPECT_EQ(raw->Material->Keywords, (std::vector<std::string>{"ADJUST_SATURATION", "ADJUST_CONTRAST", "ADJUST_BRIGHTNESS"}));
  EXPECT_EQ(raw->Material->Color.g, 0.5f);
  // The effect is split in two: the colour goes to the material, while the float arguments travel
  // in the raw image's own colour, the first as red and the third as blue.
  EXPECT_EQ(raw->Color.r, 0.2f);
  EXPECT_EQ(raw->Color.b, 0.6f);
  const auto material = raw->Material;
  frame.SetCameraFramePostEffect({1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(raw->Material, material);  // a material of its own is kept
  // Applying the effect again must not append the keywords a second time; three stay three.
  EXPECT_EQ(raw->Material->Keywords.size(), 3u);

  // Frames of other kinds have no camera: the operations do nothing.
  InGameUILayoutComponent& plain = Frame(New(FrameType::Frame));
  plain.SetCameraFrameSize(10, 10, false);
  plain.SetCameraOrthographicSize(4.0f);
  EXPECT_EQ(plain.GetFrameCamera(), nullptr);
  EXPECT_EQ(plain.AnimateCameraFramePosition(1, 2, 3, 1.0f, 0), nullptr);
}

TEST_F(InGameUiTest, CameraTweensKeepOneTweenPerSlot) {
  Animation::Tweening::TweenEngine tweens;
  // The host holds a plain pointer to an engine that lives in this test's body, so it is set back
  // to null at the end, before the engine goes out of scope ahead of the fixture.
  Ui->SetTweens(&tweens);
  InGameUILayoutComponent& frame = Frame(New(FrameType::Camera));
  FrameCamera& camera = *frame.GetFrameCamera();
  ASSERT_NE(frame.AnimateCameraFramePosition(10.0f, 0.0f, 0.0f, 1.0f, 0), nullptr);
  // Same slot as the line above: the first tween is killed and one remains. Its target has x at 0,
  // so the camera ends at (0, 20, 0) and the 10 of the first is not reached.
  ASSERT_NE(frame.AnimateCameraFramePosition(0.0f, 20.0f, 0.0f, 1.0f, 0), nullptr);
  EXPECT_EQ(tweens.Count(), 1u);
  tweens.Update(0.5f);
  // 0.5 and 0.6 seconds add up to 1.1, just past the duration of 1, so the tween has ended and
  // sits on its target.
  tweens.Update(0.6f);
  EXPECT_NEAR(camera.Camera.Position.x, 0.0f, 1e-4f);
  EXPECT_NEAR(camera.Camera.Position.y, 20.0f, 1e-4f);

  // The orthographic size tweens to half the height given, in perspective too.
  ASSERT_NE(frame.AnimateCameraFrameOrthographicSize(10.0f, 1.0f, 0), nullptr);
  ASSERT_NE(frame.AnimateCameraFrameRotation(0.0f, 90.0f, 0.0f, 1.0f, 0), nullptr);
  // Size and rotation have slots of their own and run side by side. The finished position tween no
  // longer counts.
  EXPECT_EQ(tweens.Count(), 2u);
  tweens.Update(0.5f);
  tweens.Update(0.6f);
  EXPECT_NEAR(camera.Camera.OrthographicSize, 5.0f, 1e-4f);
  const Platform::Quaternion expected = Platform::Host::Euler(0.0f, 90.0f, 0.0f);
  // A quaternion and its negative are the same rotation. The absolute dot product is near 1 for
  // either, where comparing component by component could fail on the sign.
  EXPECT_NEAR(std::abs(camera.Camera.Rotation.x * expected.x + camera.Camera.Rotation.y * expected.y +
                       camera.Camera.Rotation.z * expected.z + camera.Camera.Rotation.w * expected.w),
              1.0f, 1e-4f);

  // Killing a slot after its tween ended touches nothing else.
  ASSERT_NE(frame.AnimateCameraFrameOrthographicSize(2.0f, 1.0f, 0), nullptr);
  // The position slot's tween ended long ago. Killing it must not hit the running size tween, so
  // the count stays at 1 until its own slot is killed.
  frame.KillAnimation(InGameUILayoutComponent::AnimationType::CameraFramePosition);
  EXPECT_EQ(tweens.Count(), 1u);
  frame.KillAnimation(InGameUILayoutComponent::AnimationType::CameraFrameSize);
  EXPECT_EQ(tweens.Count(), 0u);
  Ui->GetHostNode().OwnerCanvas().Destroy(frame.GetNode());
  Ui->SetTweens(nullptr);
}

// ---- Scroll frames

TEST_F(InGameUiTest, ScrollPositionsMoveTheContentAlongTheKindsAxes) {
  InGameUILayoutComponent& h = Frame(New(FrameType::HScroll));
  InGameUILayoutComponent& v = Frame(New(FrameType::VScroll));
  InGameUILayoutComponent& both = Frame(New(FrameType::Scroll));
  InGameUILayoutComponent& plain = Frame(New(FrameType::Frame));
  // Reads the content's place directly, so the setters are checked against the transform and not
  // just against their own getters.
  const auto at = [](InGameUILayoutComponent& f) { return f.GetScrollContent()->GetNode().Transform.AnchoredPosition; };

  h.SetScrollPosition(30.0f);
  // Scrolling right moves the content left, hence -30, and scrolling down moves it up, hence +30
  // for the vertical kind. The getters undo the sign, so both report 30.
  EXPECT_EQ(at(h).x, -30.0f);
  EXPECT_EQ(at(h).y, 0.0f);
  EXPECT_EQ(h.GetScrollPosition(), 30.0f);
  v.SetScrollPosition(30.0f);
  EXPECT_EQ(at(v).x, 0.0f);
  EXPECT_EQ(at(v).y, 30.0f);
  EXPECT_EQ(v.GetScrollPosition(), 30.0f);
  both.SetScrollPosition(30.0f);  // one axis: not for the two-axis kind
  EXPECT_EQ(at(both).x, 0.0f);
  both.SetScrollPosition2D(12.0f, 7.0f);
  EXPECT_EQ(at(both).x, -12.0f);
  EXPECT_EQ(at(both).y, 7.0f);
  EXPECT_EQ(both.GetScrollPosition2D(), (InGameUILayoutComponent::Float2{12.0f, 7.0f}));
  // The two-axis call does nothing on a one-axis kind: the position stays 30, not 5, and the
  // two-axis getter answers zeros.
  h.SetScrollPosition2D(5.0f, 5.0f);
  EXPECT_EQ(h.GetScrollPosition(), 30.0f);
  EXPECT_EQ(h.GetScrollPosition2D(), InGameUILayoutComponent::Float2{});
  // On a frame that does not scroll the setter is ignored and the getter answers 0; neither
  // throws.
  plain.SetScrollPosition(3.0f);
  EXPECT_EQ(plain.GetScrollPosition(), 0.0f);

  ASSERT_TRUE(v.GetNode().ScrollComponent.has_value());
  v.SetEnableScroll(false);
  v.SetScrollInertia(false);
  v.SetScrollDecelerationRate(0.5f);
  EXPECT_FALSE(v.GetNode().ScrollComponent->Enabled);
  EXPECT_FALSE(v.GetNode().ScrollComponent->Inertia);
  EXPECT_EQ(v.GetNode().ScrollComponent->DecelerationRate, 0.5f);
  // The scroll component must point at the content frame's node, since that is the node dragging
  // moves.
  EXPECT_EQ(v.GetNode().ScrollComponent->Content.Get(), &v.GetScrollContent()->GetNode());
}

TEST_F(InGameUiTest, ContentAlignmentKeywordsSetPivotAndAnchorsOfTheirKinds) {
  struct Case {
    FrameType Type;
    const char* Keyword;
    float X, Y;  // the content's pivot and anchors afterwards
  };
  // Keywords match in either letter case, and an axis a keyword does not address stays at 0.5.
  // One-axis kinds take only the words for their own axis, so "top-left" and "left" leave a
  // vertical scroll centred. "middle" ends centred as well.
  const Case cases[] = {
      {FrameType::Scroll, "TOP-LEFT", 0.0f, 1.0f},   {FrameType::Scroll, "bottom-right", 1.0f, 0.0f},
      {FrameType::Scroll, "top", 0.5f, 1.0f},        {FrameType::Scroll, "Left", 0.0f, 0.5f},
      {FrameType::VScroll, "top-left", 0.5f, 0.5f},  {FrameType::VScroll, "bottom", 0.5f, 0.0f},
      {FrameType::VScroll, "left", 0.5f, 0.5f},      {FrameType::HScroll, "right", 1.0f, 0.5f},
      {FrameType::HScroll, "top", 0.5f, 0.5f},       {FrameType::Scroll, "middle", 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    // A new frame for each case, so no alignment is carried over from the one before.
    InGameUILayoutComponent& frame = Frame(New(c.Type));
    frame.SetScrollContentAlignment(c.Keyword);
    const Platform::Canvas::RectTransform& t = frame.GetScrollContent()->GetNode().Transform;
    // Pivot and both anchors must agree. The content then hangs by the same point of itself and of
    // its viewport.
    for (const Platform::Vector2 v : {t.Pivot, t.AnchorMin, t.AnchorMax}) {
      EXPECT_EQ(v.x, c.X) << c.Keyword << " on " << FrameTypeName(c.Type);
      EXPECT_EQ(v.y, c.Y) << c.Keyword << " on " << FrameTypeName(c.Type);
    }
  }
  // Unlike the position calls, alignment on a kind without scroll content is an error and not a
  // silent no-op.
  EXPECT_THROW(Frame(New(FrameType::Frame)).SetScrollContentAlignment("top"), std::logic_error);
}

TEST_F(InGameUiTest, TextFramesKeepTheTextGiven) {
  InGameUILayoutComponent& text = Frame(New(FrameType::Text));
  text.SetText("Wave 3");
  EXPECT_EQ(text.GetTextContent(), "Wave 3");
  EXPECT_EQ(text.GetTextElement()->Value, "Wave 3");
  EXPECT_THROW(Frame(New(FrameType::Frame)).SetText("x"), std::logic_error);
  // A text past the bound (a script's 2 MB string) is cut at a character's start, with a warning.
  Platform::CapturingLogSink log;
  // The three-byte character starts one byte before the bound, so a cut at exactly MaxTextBytes
  // would keep its first byte and break the UTF-8. The text has to end before it, one byte short
  // of the bound.
  const std::string euros = std::string(XmlUiBuilder::MaxTextBytes - 1, 'a') + "\xE2\x82\xAC" + std::string(1 << 21, 'b');
  text.SetText(euros);
  EXPECT_EQ(text.GetTextContent(), std::string(XmlUiBuilder::MaxTextBytes - 1, 'a'));
  // The stored content and the text element both hold the cut text, so the long string stays in
  // neither.
  EXPECT_EQ(text.GetTextElement()->Value, std::string(XmlUiBuilder::MaxTextBytes - 1, 'a'));
  // One warning for the one long text; the short text set before the sink existed is not in
  // question.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Warning).size(), 1u);
}

TEST_F(InGameUiTest, PointerEnterAndExitShowAndHideTheFramesTooltip) {
  Node& plain = New(FrameType::Frame);
  Node& tipped = New(FrameType::Button);
  Frame(tipped).Tooltip = "Upgrade";
  // The frame takes enter and exit itself; its node needs no handlers for them.
  ASSERT_TRUE(plain.Behaviour && plain.Behaviour->TakesPointerEnterAndExit());
  EXPECT_FALSE(plain.Handlers.has_value());
  // As the event system tells them: the event names the node it is told about.
  const auto to = [](Node& node) {
    Platform::Canvas::PointerEvent event;
    event.Receiver = &node;
    return event;
  };
  plain.Behaviour->OnPointerEnter(to(plain));
  EXPECT_FALSE(Ui->IsTooltipShown());  // no tooltip text: nothing
  tipped.Behaviour->OnPointerEnter(to(tipped));
  EXPECT_TRUE(Ui->IsTooltipShown());
  EXPECT_EQ(Ui->GetTooltipTarget(), &tipped);
  tipped.Behaviour->OnPointerExit(to(tipped));
  EXPECT_FALSE(Ui->IsTooltipShown());
  // A copy of a frame's node has no frame: nothing of it takes enter or exit.
  Node& copy = plain.OwnerCanvas().Instantiate(tipped, *tipped.Parent());
  EXPECT_FALSE(copy.Behaviour || copy.Handlers);
  plain.OwnerCanvas().Destroy(copy);

  // A frame switched off under the pointer takes its tooltip with it.
  tipped.Behaviour->OnPointerEnter(to(tipped));
  // No exit event is sent here. Hiding the frame has to close the tooltip by itself, or it would
  // stay up for a frame that is out of sight.
  Frame(tipped).SetActive(false);
  EXPECT_FALSE(Ui->IsTooltipShown());
}

// ---- Binding registry

class RecordingHud : public InGameUiHud {
 public:
  void RegisterEntityForUiBinding(Platform::Ecs::Entity entity) override { Registered.push_back(entity); }
  std::vector<Platform::Ecs::Entity> Registered;
};

TEST_F(InGameUiTest, WatchCountsNeverGoBelowZeroAndARiseFromZeroRegistersTheUnit) {
  RecordingHud hud;
  Ui->SetUiManager(&hud, nullptr);
  const Platform::Ecs::Entity hero{4, 1};
  // Binding registers the unit at once, before anything watches the name. That is the first of the
  // three registrations counted in this test.
  Ui->RegisterBinding("hero", hero);
  EXPECT_EQ(hud.Registered.size(), 1u);

  // Two frames read the variable: 2; one stops: the binding stays; both stop: the key goes.
  Ui->UpdateUnitWatchCount("hero", 1);
  EXPECT_EQ(hud.Registered.size(), 2u);  // 0 to 1 registers again
  Ui->UpdateUnitWatchCount("hero", 1);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 2);
  EXPECT_EQ(hud.Registered.size(), 2u);
  Ui->UpdateUnitWatchCount("hero", -1);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 1);
  Ui->UpdateUnitWatchCount("hero", -1);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 0);

  // A decrement of a key nobody counts stores nothing; the next increment is a rise from 0.
  Ui->UpdateUnitWatchCount("hero", -1);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 0);
  Ui->UpdateUnitWatchCount("hero", 1);
  EXPECT_EQ(Ui->GetWatchCount("hero"), 1);
  // The third registration: one from the binding and one from each rise from 0 to 1. The step from
  // 1 to 2 added none.
  EXPECT_EQ(hud.Registered.size(), 3u);
  Ui->UpdateUnitWatchCount("nobody", 1);  // not bound: counted, nothing registered
  EXPECT_EQ(Ui->GetWatchCount("nobody"), 1);
  EXPECT_EQ(hud.Registered.size(), 3u);
}

TEST_F(InGameUiTest, DataBindingValuesAreReadFromTheLatestSnapshot) {
  Scripting::ScriptValue value;
  // Gives the value a wrong type beforehand, so the failed read has to reset it to Nil and cannot
  // pass by leaving it untouched.
  value.Type = Scripting::ScriptValueType::Number;
  EXPECT_FALSE(Ui->GetDataBindingValue("stats.gold", value));
  EXPECT_EQ(value.Type, Scripting::ScriptValueType::Nil);
  EXPECT_EQ(value.NumberValue, 0.0);
  EXPECT_FALSE(value.StringValue.has_value());
  std::map<std::string, Scripting::ScriptValue> snapshot;
  // The key is the full dotted name as one string; the lookup below uses it whole.
  snapshot["stats.gold"].Type = Scripting::ScriptValueType::Number;
  snapshot["stats.gold"].NumberValue = 250;
  Ui->UpdateDataBindingValues(&snapshot);
  ASSERT_TRUE(Ui->GetDataBindingValue("stats.gold", value));
  EXPECT_EQ(value.NumberValue, 250.0);
  EXPECT_FALSE(Ui->GetDataBindingValue("stats.mana", value));
  EXPECT_THROW(Ui->RegisterBinding("stats", Scripting::ScriptObject{}), std::logic_error);  // no engine
  // The refused binding must leave no trace, or the name would count as a data variable with no
  // object behind it.
  EXPECT_FALSE(Ui->IsDataBindingVariable("stats"));
}


TEST_F(InGameUiTest, StatusFramesServeOnlyWatchedNamesAndARebindDropsTheOldUnitsFrame) {
  RecordingHud hud;
  Ui->SetUiManager(&hud, nullptr);
  const Platform::Ecs::Entity a{1, 1}, b{2, 1};
  UnitStatusFrame frameA(1, 12), frameB(2, 12);
  frameA.BoundEntity = a;
  frameB.BoundEntity = b;
  // Two names for one unit. The result of UpdateUnitStatus is true when at least one watched name
  // took the frame, and each name is then checked for itself.
  Ui->RegisterBinding("hero", a);
  Ui->RegisterBinding("boss", a);
  EXPECT_FALSE(Ui->UpdateUnitStatus(frameA));  // bound, but nobody watches: the HUD lets it go
  EXPECT_FALSE(Ui->UpdateUnitStatus(frameB));  // no names at all
  Ui->UpdateUnitWatchCount("hero", 1);
  EXPECT_TRUE(Ui->UpdateUnitStatus(frameA));
  EXPECT_EQ(Ui->GetBindingFrame("hero"), &frameA);
  // Bound to the same unit as "hero" but not watched, so it gets no frame although the call
  // returned true.
  EXPECT_EQ(Ui->GetBindingFrame("boss"), nullptr);

  // Rebinding the name to another unit drops the frame of the unit it left.
  Ui->RegisterBinding("hero", b);
  EXPECT_EQ(Ui->GetBindingFrame("hero"), nullptr);
  EXPECT_EQ(hud.Registered.back(), b);
  Ui->UpdateUnitWatchCount("boss", 1);
  // The unit a has lost "hero" but still has "boss", watched since the line above, so its frame is
  // still wanted.
  EXPECT_TRUE(Ui->UpdateUnitStatus(frameA));  // still "boss"
  EXPECT_TRUE(Ui->UpdateUnitStatus(frameB));
  EXPECT_EQ(Ui->GetBindingFrame("hero"), &frameB);
  Ui->RegisterBinding("hero", b);  // the same unit again: the frame stays
  EXPECT_EQ(Ui->GetBindingFrame("hero"), &frameB);

  // Every late step starts without frames (the HUD may have freed one since the last) and is
  // handed the live ones again; unwatched names get none; unbinding leaves no name behind.
  Ui->UpdateUnitWatchCount("boss", -1);
  // Dropping the watch does not clear the frame at once; it stays until PreUpdate empties the
  // bindings.
  EXPECT_EQ(Ui->GetBindingFrame("boss"), &frameA);
  Ui->PreUpdate();
  EXPECT_EQ(Ui->GetBindingFrame("hero"), nullptr);
  EXPECT_FALSE(Ui->UpdateUnitStatus(frameA));  // "boss" is no longer watched
  EXPECT_TRUE(Ui->UpdateUnitStatus(frameB));
  EXPECT_EQ(Ui->GetBindingFrame("boss"), nullptr);
  EXPECT_EQ(Ui->GetBindingFrame("hero"), &frameB);
  // Binding to the null entity removes the name. The watch count is raised afterwards to show that
  // watching alone, without a bound unit, does not claim the frame.
  Ui->RegisterBinding("boss", Platform::Ecs::Entity::Null());
  Ui->UpdateUnitWatchCount("boss", 1);
  EXPECT_FALSE(Ui->UpdateUnitStatus(frameA));
}

// ---- Inspector

class FixedInput : public InGameUiInput {
 public:
  std::optional<Platform::Vector2> PointerPosition() const override { return std::nullopt; }
  std::vector<Platform::Vector2> TouchPositions() const override { return {}; }
  float DeltaTime() const override { return 0.05f; }
};

TEST_F(InGameUiTest, TheInspectorFollowsItsSwitchAndDescribesFrames) {
  // The overlay lives beside the host under their common parent, so it is searched from there and
  // not from the host.
  Node& overlay = *Ui->GetHostNode().Parent()->Find("DebugUi/InGameUIDebugInfo");
  const Platform::Canvas::Text& text = *overlay.Find("Text")->TextComponent;
  FixedInput input;
  Ui->SetInput(&input);
  Ui->Update();
  // The switch only takes effect in Update, so each change of it below is followed by one.
  EXPECT_FALSE(overlay.ActiveSelf());
  Ui->SetCustomUiInspector(true);
  Ui->Update();
  EXPECT_TRUE(overlay.ActiveSelf());
  EXPECT_EQ(text.Value, InGameUi::NoFrameUnderPointerText);
  Ui->SetCustomUiInspector(false);
  Ui->Update();
  EXPECT_FALSE(overlay.ActiveSelf());

  InGameUILayoutComponent& title = Frame(New(FrameType::Text));
  title.XmlId = "title";
  InGameUILayoutComponent& panel = Frame(New(FrameType::Frame));
  // Frames are listed in the order given, each with its kind, node name and size. The Id line
  // appears only where an XmlId is set, so the title has one and the panel does not.
  EXPECT_EQ(Ui->FormatDebugInfo({&title, &panel}), "Text: " + title.GetNode().Name() + "\n  Id: title\n  size: (200, 40)\n" +
                                                     "Frame: " + panel.GetNode().Name() + "\n  size: (100, 100)\n");
}

}  // namespace
}  // namespace VORN::Engine::Ui

// The HUD's piece pools over a small canvas: LIFO reuse with the template kept inactive, new
// pieces under the parent asked for, reused ones where they were; a piece destroyed with its
// parent is never handed out again; the ring hands its pieces out in turn.

#include <gtest/gtest.h>

#include <stdexcept>

#include "Engine/Ui/Hud/HudPiecePool.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::Canvas::Canvas;
using Platform::Canvas::Node;

struct Layers {
  Canvas canvas;
  Node& layer = canvas.Root().CreateChild("Layer");
  Node& other = canvas.Root().CreateChild("Other");
  Node& prototype = layer.CreateChild("HealthBar");
  Layers() { prototype.CreateChild("fill"); }
};

TEST(HudPiecePool, ReusesTheLastPieceGivenBackAndMakesNewOnesUnderTheParentAskedFor) {
  Layers hud;
  HudPiecePool pool(hud.prototype, 0);
  EXPECT_FALSE(hud.prototype.ActiveSelf()) << "the template is kept inactive";
  EXPECT_EQ(pool.FreeCount(), 0u);

  Node& first = pool.Allocate(&hud.other);
  EXPECT_EQ(first.Parent(), &hud.other);
  EXPECT_FALSE(first.ActiveSelf());
  EXPECT_NE(first.Find("fill"), nullptr) << "a copy of the whole template";
  Node& second = pool.Allocate();
  EXPECT_EQ(second.Parent(), &hud.layer) << "no parent: under the template's parent";

  first.SetActive(true);
  second.SetActive(true);
  pool.Deallocate(first);
  pool.Deallocate(second);
  EXPECT_FALSE(first.ActiveSelf());
  // Last in, first out; a reused piece keeps its parent whatever parent is asked for.
  EXPECT_EQ(&pool.Allocate(&hud.other), &second);
  Node& again = pool.Allocate(&hud.layer);
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.Parent(), &hud.other);
  EXPECT_FALSE(again.ActiveSelf());
  EXPECT_EQ(pool.FreeCount(), 0u);
}

TEST(HudPiecePool, InitialPiecesAndPiecesDestroyedWithTheirParent) {
  Layers hud;
  HudPiecePool pool(hud.prototype, 1);
  EXPECT_EQ(pool.FreeCount(), 1u);
  EXPECT_EQ(hud.layer.ChildCount(), 2u) << "the template and one inactive copy beside it";
  EXPECT_FALSE(hud.layer.Child(1).ActiveSelf());

  Node& holder = hud.canvas.Root().CreateChild("Holder");
  Node& moved = pool.Allocate();
  moved.SetParent(holder);
  pool.Deallocate(moved);
  hud.canvas.Destroy(holder);
  // The freed piece went with its parent: the pool makes a fresh one instead.
  Node& fresh = pool.Allocate(&hud.other);
  EXPECT_FALSE(fresh.Destroyed());
  EXPECT_EQ(fresh.Parent(), &hud.other);
  EXPECT_EQ(pool.FreeCount(), 0u);

  hud.canvas.Destroy(hud.prototype);
  EXPECT_THROW(pool.Allocate(), std::logic_error) << "no template and nothing free";
}

TEST(HudPiecePoolFixedSize, HandsOutEveryPieceInTurnAndTheSixteenthOfFifteenIsPieceZero) {
  Layers hud;
  HudPiecePoolFixedSize ring(hud.prototype, 15);
  ASSERT_EQ(ring.Size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_FALSE(ring.Piece(i)->ActiveSelf());
  Node* first = ring.GetOne();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, ring.Piece(0));
  EXPECT_TRUE(first->ActiveSelf());
  first->SetActive(false);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(ring.GetOne(), ring.Piece(static_cast<std::size_t>(i)));
  Node* sixteenth = ring.GetOne();
  EXPECT_EQ(sixteenth, first);
  EXPECT_TRUE(sixteenth->ActiveSelf()) << "handed out again, activated";
  EXPECT_EQ(ring.Pointer(), 1u);

  EXPECT_THROW(HudPiecePoolFixedSize(hud.prototype, 0), std::invalid_argument);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge

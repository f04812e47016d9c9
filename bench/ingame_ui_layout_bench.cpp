// The script-built UI's layout pass over a mixed tree of frames (vertical and horizontal stacks,
// grids and plain frames inside, texts and fixed frames at the leaves; ten children a frame) made
// by a windowless host. A forced layout of 1,000 frames against the relayout after one leaf
// changed and was marked dirty, in that tree and in one of 10,000 frames. Goals: the relayout at
// least 50x cheaper than the forced layout, and within 2x between 1,000 and 10,000 frames (the
// relayout walks the dirty path and the siblings along it, not the tree).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace {

using VORN::Engine::Ui::FrameType;
using VORN::Engine::Ui::InGameUi;
using VORN::Engine::Ui::InGameUILayoutComponent;

constexpr int Branching = 10;

struct Tree {
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  std::vector<InGameUILayoutComponent*> leaves;
  float width = 0, height = 0;

  // Frame i (the root is 0) has the children 10i + 1 to 10i + 10, as far as there are frames.
  explicit Tree(int frames) {
    std::string error;
    constexpr FrameType inner[] = {FrameType::VStack, FrameType::HStack, FrameType::Grid, FrameType::Frame};
    InGameUILayoutComponent& root = ui->GetRootLayout();
    std::vector<InGameUILayoutComponent*> made{&root};
    for (int i = 1; i <= frames; ++i) {
      InGameUILayoutComponent& parent = *made[static_cast<std::size_t>((i - 1) / Branching)];
      const bool leaf = Branching * i + 1 > frames;
      const FrameType type = leaf ? (i % 2 == 0 ? FrameType::Text : FrameType::Frame) : inner[i % 4];
      InGameUILayoutComponent& frame = *InGameUILayoutComponent::Of(ui->NewOfType(type, parent.GetNode(), error));
      frame.Spacing = 2;
      frame.PaddingLeft = frame.PaddingRight = 3;
      if (type == FrameType::Grid) {
        frame.SetGridCellWidth(40);
        frame.SetGridCellHeight(30);
      }
      if (type == FrameType::Text) frame.SetText("Wave " + std::to_string(i));
      if (type == FrameType::Frame && leaf) frame.MinWidth = frame.MinHeight = 20;
      if (leaf) leaves.push_back(&frame);
      made.push_back(&frame);
    }
    const auto rect = ui->GetRect(false);
    width = rect.Width;
    height = rect.Height;
    root.UpdateLayout(width, height);
  }
};

void BM_ForcedLayout(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  InGameUILayoutComponent& root = tree.ui->GetRootLayout();
  for (auto _ : state) {
    tree.ui->ForceLayout = true;
    benchmark::DoNotOptimize(root.UpdateLayoutIfDirty(tree.width, tree.height));
    tree.ui->ForceLayout = false;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ForcedLayout)->Arg(1000);

void BM_RelayoutAfterLeafChange(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  InGameUILayoutComponent& root = tree.ui->GetRootLayout();
  InGameUILayoutComponent& leaf = *tree.leaves[tree.leaves.size() / 2];
  float width = leaf.MinWidth;
  for (auto _ : state) {
    width = width == 20 ? 21 : 20;
    leaf.MinWidth = width;
    leaf.MarkDirty(false);
    benchmark::DoNotOptimize(root.UpdateLayoutIfDirty(tree.width, tree.height));
  }
}
BENCHMARK(BM_RelayoutAfterLeafChange)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();

// The UI.xml builder: a raw build of a 500-element description, a tenth of whose elements
// include a registered three-frame row, on a standalone host, against pugixml's parse of the
// same text (goal: the build within 10x of the parse). The built frames are destroyed outside
// the timed part of each iteration.

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace {

using namespace VORN::Engine::Ui;

constexpr int ElementCount = 500;

// 50 groups of ten elements: a stack holding a text, a button, an include of "Row", a frame
// with two texts, a scroll view with a content element holding a frame, under one top frame.
std::string Description() {
  std::string text = "<Frame id=\"top\" xmlns:bind=\"urn:vorn\">\n";
  int elements = 1;
  for (int group = 0; elements < ElementCount; ++group) {
    const std::string id = std::to_string(group);
    text += "  <VStack id=\"stack" + id + "\">\n"
            "    <Text id=\"label" + id + "\"/>\n"
            "    <Button active=\"true\"/>\n"
            "    <include id=\"row" + id + "\" name=\"Row\"/>\n"
            "    <Frame><Text/><Text/></Frame>\n"
            "    <VScroll><ScrollContent><Frame/></ScrollContent></VScroll>\n"
            "  </VStack>\n";
    elements += 10;
  }
  return text + "</Frame>\n";
}

const std::vector<std::string> Rows = {"<UI><HStack name=\"Row\"><Text id=\"name\"/><Text id=\"value\"/></HStack></UI>"};

void BM_BuildRaw(benchmark::State& state) {
  const std::unique_ptr<InGameUi> host = InGameUi::CreateStandalone();
  XmlUiBuilder& builder = host->GetXmlUiBuilder();
  builder.LoadUiXmls(Rows);
  const std::string text = Description();
  auto& canvas = host->GetRoot().OwnerCanvas();
  const std::size_t nodesBefore = canvas.NodeCount();
  std::size_t nodesBuilt = 0;
  for (auto _ : state) {
    std::string error;
    auto* frame = builder.BuildRaw(host->GetRoot(), text, error);
    benchmark::DoNotOptimize(frame);
    state.PauseTiming();
    if (frame == nullptr || !error.empty()) {
      state.SkipWithError(("the build failed: " + error).c_str());
      break;
    }
    nodesBuilt = canvas.NodeCount() - nodesBefore;
    canvas.Destroy(*frame);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ElementCount);
  // The canvas nodes one build makes: frames and the pieces their templates bring.
  state.counters["nodes"] = static_cast<double>(nodesBuilt);
}
BENCHMARK(BM_BuildRaw)->Unit(benchmark::kMicrosecond);

// What the frames alone cost: the same tree made through the host's factory with no XML.
void BM_FactoryOnly(benchmark::State& state) {
  const std::unique_ptr<InGameUi> host = InGameUi::CreateStandalone();
  auto& canvas = host->GetRoot().OwnerCanvas();
  for (auto _ : state) {
    std::string error;
    auto& top = host->NewFrame(host->GetRoot(), error);
    for (int group = 0; group * 10 + 1 < ElementCount; ++group) {
      auto& stack = host->NewVStack(top, error);
      host->NewText(stack, error);
      host->NewButton(stack, error);
      auto& row = host->NewHStack(stack, error);
      host->NewText(row, error);
      host->NewText(row, error);
      auto& frame = host->NewFrame(stack, error);
      host->NewText(frame, error);
      host->NewText(frame, error);
      auto& scroll = host->NewVScroll(stack, error);
      auto* content = InGameUILayoutComponent::Of(scroll)->GetScrollContent();
      host->NewFrame(content != nullptr ? content->GetNode() : scroll, error);
    }
    benchmark::DoNotOptimize(&top);
    state.PauseTiming();
    canvas.Destroy(top);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(BM_FactoryOnly)->Unit(benchmark::kMicrosecond);

// The baseline: pugixml's parse of the same text with the options the builder uses.
void BM_PugixmlParse(benchmark::State& state) {
  const std::string text = Description();
  for (auto _ : state) {
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// `vorn ui <level-folder> <name> [--packages DIR] [--data NAME]... [--size WxH] [--screenshot FILE]`: builds one
// named XML UI of a level's UI.xml documents on a script-built UI host of its own, as a level
// script's NewUiFromXml(GetUiRoot(), name) would, lays it out once for a screen of --size
// (default 1280x720) and prints the frame tree: one line per frame, indented by depth, with its
// type, its XML id, its size and its position (the offset of its centre from its parent's centre,
// x right and y up, in canvas units, then its centre on the screen in pixels, from the bottom-left
// corner), and the text of text frames. The sizes come from the engine's deterministic text
// measurer, the same on every machine.
//
// The level is loaded through the whole load pipeline (vorn check), which gathers the UI.xml
// documents of the level and of the packages it uses, in load order. A Lua interpreter of the
// command's own holds the UI states and evaluates the `bind:` attributes; no level script runs,
// so bindings read no value. A binding is read as Lua data when its first name is a data-binding
// variable, which a level script makes with BindData: --data NAME makes one (an empty table), so
// that the UI's bindings of that name parse as the game parses them.
//
// With --screenshot the tree is laid out again with the real fonts and drawn headless (EGL) over
// a dark background into a PNG of --size.
//
// Standard error: the loading progress, then the builder's messages. Exit 0 when the UI builds
// without an error; 1 when the level does not load, has no UI.xml, a document does not parse
// (with its line), the name is unknown (listing the level's names), the build reports or logs an
// error, or a file cannot be written or the display cannot be had; 2 for a bad --size.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <pugixml.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/HudPresenter.h"
#include "Engine/Scripting/Lua/BundledLuaFiles.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LevelData.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Pictures.h"
#include "apps/vorn/LevelPaths.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/log/Log.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Host = Platform::Host;
using Engine::Ui::InGameUi;
using Engine::Ui::InGameUILayoutComponent;
using Engine::Ui::XmlUiBuilder;
using Platform::Canvas::Node;
using LuaEngine = Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

struct UiOptions {
  std::string folder;
  std::string name;
  std::string packages;
  std::vector<std::string> data;  // data-binding variables, as a level script would bind them
  std::string size = "1280x720";
  std::string screenshot;
};

int Fail(const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "vorn ui: %s\n", reason.c_str());
  return 1;
}

// A number as the tree prints it: whole numbers without a point, others with up to two decimals.
std::string Number(float value) {
  if (value == 0.0f) value = 0.0f;  // no "-0"
  char text[48];
  if (std::nearbyint(value) == value && std::fabs(value) < 1e9f) {
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  } else {
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  }
  return text;
}

// A text frame's text on one line: line breaks and quotes escaped, long texts cut.
std::string Quoted(const std::string& text) {
  constexpr std::size_t MaxShown = 80;
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < MaxShown; ++i) {
    const char c = text[i];
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (c == '\t') shown += "\\t";
    else if (c == '"' || c == '\\') shown += std::string("\\") + c;
    else shown += c;
  }
  shown += text.size() > MaxShown ? "\"..." : "\"";
  return shown;
}

void PrintFrame(const InGameUILayoutComponent& frame, int depth) {
  const Node& node = frame.GetNode();
  std::string line(static_cast<std::size_t>(2 * depth), ' ');
  line += Engine::Ui::FrameTypeName(frame.GetFrameType());
  if (frame.XmlId) line += " #" + *frame.XmlId;
  const Platform::Canvas::Rect rect = node.LocalRect();
  const Platform::Vector2 at = node.LocalPosition();
  const Platform::Vector2 screen = node.WorldPosition();
  line += " " + Number(rect.Width) + "x" + Number(rect.Height) + " at (" + Number(at.x) + ", " + Number(at.y) + ") screen (" +
          Number(screen.x) + ", " + Number(screen.y) + ")";
  if (const Platform::Canvas::Text* text = frame.GetTextElement(); text != nullptr && frame.GetFrameType() == Engine::Ui::FrameType::Text)
    line += " " + Quoted(text->Value);
  if (!node.ActiveSelf()) line += " (inactive)";
  std::printf("%s\n", line.c_str());
}

// The frames below `node` in child order; nodes that are no frame (a scroll frame's viewport)
// are walked through without a line of their own. Iterative: a built tree may be deep.
void PrintTree(const InGameUILayoutComponent& top) {
  struct Entry {
    const Node* node;
    int depth;
  };
  std::vector<Entry> stack{{&top.GetNode(), 0}};
  while (!stack.empty()) {
    const Entry entry = stack.back();
    stack.pop_back();
    int childDepth = entry.depth;
    if (const InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(*entry.node)) {
      PrintFrame(*frame, entry.depth);
      childDepth = entry.depth + 1;
    }
    for (std::size_t i = entry.node->ChildCount(); i-- > 0;) stack.push_back({&entry.node->Child(i), childDepth});
  }
}

// Applies the bound properties of the UI states the build modified, as the end of a tick's
// action drain does, then hands the host the data-binding values.
void RefreshStates(InGameUi& ui, LuaEngine& engine) {
  std::vector<InGameUILayoutComponent*> modified;
  engine.GetModifiedStates(modified);
  for (InGameUILayoutComponent* root : modified) {
    if (!ui.IsLiveStateRoot(root)) continue;
    try {
      root->StateUpdate();
    } catch (const std::exception& error) {
      Platform::Log::Error(std::string("A UI state's bound properties failed: ") + error.what());
    }
  }
}

// Draws the canvas into one headless frame of `size` and writes it as PNG.
class CanvasPicture final : public Host::FrameHandler {
 public:
  explicit CanvasPicture(Engine::QVBridge::HudPresenter& presenter, Host::ScreenSize size) : m_presenter(&presenter), m_size(size) {}
  void OnGui(Host::Renderer&) override { m_presenter->Render(m_size.Width, m_size.Height); }

 private:
  Engine::QVBridge::HudPresenter* m_presenter;
  Host::ScreenSize m_size;
};

int Screenshot(InGameUi& ui, Host::ScreenSize size, const std::string& path) {
  std::unique_ptr<Host::HostBackend> backend;
  try {
    backend = OpenDisplay(true, size, "VORN - ui");
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  Platform::Canvas::Canvas& canvas = ui.GetHostNode().OwnerCanvas();
  // The presenter draws with the real fonts: the measurer goes, and the layout is redone.
  Platform::Canvas::TextDrawer* measurer = canvas.Texts();
  canvas.SetTextDrawer(nullptr);
  std::string png;
  {
    Engine::QVBridge::HudPresenter presenter(backend->GetRenderer(), &canvas);
    ui.ForceLayout = true;
    ui.UpdateLayout();
    CanvasPicture handler(presenter, size);
    Host::FakeClock clock;
    Host::FrameLoop loop(*backend, clock, handler);
    loop.SetClearColor({0.12f, 0.14f, 0.18f, 1.0f});
    loop.MainCamera().PixelWidth = size.Width;
    loop.MainCamera().PixelHeight = size.Height;
    ShowFrames(loop, 1, [&loop] { loop.RunFrame(); }, &png);
  }
  canvas.SetTextDrawer(measurer);
  if (png.empty()) return Fail("no frame was captured for " + path);
  if (!WriteFileBytes(path, png)) return Fail(path + " cannot be written");
  return 0;
}

int BuildUi(const UiOptions& options) {
  QuietLog quiet;
  const fs::path folder(options.folder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Fail(options.folder + " is not a folder");
  Host::ScreenSize size;
  if (!ParseScreenSize(options.size, size)) {
    std::fprintf(stderr, "vorn ui: --size %s is not WIDTHxHEIGHT (16 to 8192 pixels each)\n", options.size.c_str());
    return 2;
  }
  const fs::path absolute = AbsoluteLevelFolder(folder);
  const LevelDataLoad load = LoadLevelData(absolute, options.packages);
  if (load.failure) return Fail("loading " + load.name + " failed: " + Platform::Log::Describe(load.failure));

  // The documents in load order, one per module; a module without UI.xml has an empty one.
  const std::vector<std::string>& xmls = load.loader->SharedData->UiXmls;
  std::size_t documents = 0;
  for (const std::string& xml : xmls) documents += xml.empty() ? 0 : 1;
  if (documents == 0) return Fail(load.name + " has no UI.xml");
  // The host leaves out a document that does not parse; here that is the answer.
  for (std::size_t module = 0; module < xmls.size(); ++module) {
    if (xmls[module].empty()) continue;
    try {
      pugi::xml_document document;
      XmlUiBuilder::ParseDocument(xmls[module], document);
    } catch (const Engine::Ui::XmlUiParseError& error) {
      const std::string which = documents == 1 ? "the UI.xml" : "the UI.xml of module " + std::to_string(module);
      return Fail(which + " of " + load.name + " does not parse: " + error.what());
    }
  }

  // The interpreter outlives the host, whose frames hand their states back to it.
  Scenes::LevelPlayer::BundledLuaEngineHost luaHost;
  LuaEngine engine(std::string(Scenes::LevelPlayer::DefaultTriggerBuiltIn()), {}, &luaHost);
  const std::vector<Engine::Scripting::NamedScript> noScripts;
  engine.Initialize(&noScripts, &noScripts, nullptr, "", 0, nullptr, nullptr);
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  ui->SetScriptingEngine(&engine);
  ui->GetHostNode().OwnerCanvas().SetScreenSize({static_cast<float>(size.Width), static_cast<float>(size.Height)});
  ui->SetUiXmls(xmls);
  for (const std::string& variable : options.data) ui->RegisterBinding(variable, engine.Evaluate("return {}", "vorn ui"));

  const std::vector<std::pair<std::string, std::string>> names = ui->GetXmlUiBuilder().GetUiXmls();
  bool known = false;
  std::string listed;
  for (const auto& [name, tag] : names) {
    known = known || name == options.name;
    listed += (listed.empty() ? "" : ", ") + name + " (" + tag + ")";
  }
  if (!known) {
    return Fail(load.name + " has no XML UI named \"" + options.name + "\" (its names: " + (listed.empty() ? "none" : listed) + ")");
  }

  std::string error;
  Node* top = nullptr;
  std::vector<std::string> messages;
  {
    LoadLog log(true);
    try {
      top = ui->NewUiFromNamedXml(ui->GetRoot(), options.name, error);
      RefreshStates(*ui, engine);
      std::optional<std::map<std::string, Engine::Scripting::ScriptValue>> values;
      if (const auto* published = engine.GetDataBindingValues()) values = *published;
      ui->UpdateDataBindingValues(values ? &*values : nullptr);
      ui->UpdateBinding();
      ui->UpdateDataBindingValues(nullptr);  // `values` goes out of scope here
      ui->UpdateLayout();
    } catch (const std::exception& failure) {
      ui->UpdateDataBindingValues(nullptr);
      messages = log.Lines();
      for (const std::string& message : messages) std::fprintf(stderr, "%s\n", message.c_str());
      return Fail("building \"" + options.name + "\" failed: " + failure.what());
    }
    messages = log.Lines();
  }

  const InGameUILayoutComponent* frame = top != nullptr ? InGameUILayoutComponent::Of(*top) : nullptr;
  std::printf("XML UI \"%s\" of %s on a %dx%d screen (canvas %sx%s)\n", options.name.c_str(), load.name.c_str(), size.Width, size.Height,
              Number(ui->GetRect(false).Width).c_str(), Number(ui->GetRect(false).Height).c_str());
  if (frame != nullptr) PrintTree(*frame);
  else std::printf("(no frame was built)\n");
  std::fflush(stdout);

  bool failed = top == nullptr || !error.empty();
  for (const std::string& message : messages) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (message.rfind("Error: ", 0) == 0 || message.rfind("Exception: ", 0) == 0) failed = true;
  }
  if (!error.empty()) std::fprintf(stderr, "vorn ui: %s\n", error.c_str());

  if (!options.screenshot.empty()) {
    const int written = Screenshot(*ui, size, options.screenshot);
    if (written != 0) return written;
  }
  if (failed) return Fail("building \"" + options.name + "\" reported errors");
  return 0;
}

}  // namespace

Command AddUiCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("ui", "Build a named XML UI of a level's UI.xml and print its frame tree");
  parser->footer(
      "Loads the level, builds the named UI of its UI.xml documents on a UI host of its own, lays it\n"
      "out for a screen of --size and prints one line per frame: type, #id, size, position in its\n"
      "parent and centre on the screen, and the text of text frames. No level script runs: bindings\n"
      "read no value, and --data names the variables its BindData calls would make.\n\n"
      "Exit status: 0 when the UI builds; 1 when the level does not load or has no UI.xml, a\n"
      "document does not parse, the name is unknown, the build reports an error or the picture\n"
      "cannot be made; 2 for a bad --size.");
  auto options = std::make_shared<UiOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder")->required();
  parser->add_option("name", options->name, "The XML UI's name (a top-level element of UI.xml)")->required();
  parser->add_option("--packages", options->packages,
                     "The folder of registry packages (default: the levels folder's Packages, else a packages folder beside it)");
  parser->add_option("--data", options->data,
                     "A data-binding variable the level script binds with BindData (repeatable); its bindings read no value")
      ->expected(1)
      ->take_all();
  parser->add_option("--size", options->size, "The screen size, WIDTHxHEIGHT (default 1280x720)");
  parser->add_option("--screenshot", options->screenshot, "Draw the UI headless with the real fonts and write it as PNG");
  return {parser, [options] { return BuildUi(*options); }};
}

}  // namespace VORN::App

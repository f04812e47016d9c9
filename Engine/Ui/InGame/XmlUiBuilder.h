#pragma once
// XmlUiBuilder: reads a level's UI.xml documents and builds frames of the script-built UI from
// their named layouts or from XML text.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Ui {

class InGameUi;

class XmlUiBuilder {
 public:
  using Node = Platform::Canvas::Node;

  explicit XmlUiBuilder(InGameUi& host);
  ~XmlUiBuilder();
  XmlUiBuilder(const XmlUiBuilder&) = delete;
  XmlUiBuilder& operator=(const XmlUiBuilder&) = delete;

  // The level's documents in load order; a document that does not parse is reported with its
  // line and left out.
  void LoadUiXmls(const std::vector<std::string>& xmls);
  // Documents registered whole under the names given.
  void LoadUiXmls(const std::vector<std::pair<std::string, std::string>>& namedXmls);
  // The registered layout names in the builder's order, each with its top element's tag.
  std::vector<std::pair<std::string, std::string>> GetUiXmls() const;
  // Builds a named layout, or the document element of XML text, under `parent`; the top frame
  // or null, with the build's problems in `error`.
  Node* Build(Node& parent, const std::string& name, std::string& error);
  Node* BuildRaw(Node& parent, const std::string& xml, std::string& error);

 private:
  InGameUi* m_host;
};

}  // namespace VORN::Engine::Ui

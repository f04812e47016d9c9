// Placeholder bodies until the UI.xml builder lands.
#include "Engine/Ui/InGame/XmlUiBuilder.h"

namespace VORN::Engine::Ui {

XmlUiBuilder::XmlUiBuilder(InGameUi& host) : m_host(&host) {}
XmlUiBuilder::~XmlUiBuilder() = default;
void XmlUiBuilder::LoadUiXmls(const std::vector<std::string>&) {}
void XmlUiBuilder::LoadUiXmls(const std::vector<std::pair<std::string, std::string>>&) {}
std::vector<std::pair<std::string, std::string>> XmlUiBuilder::GetUiXmls() const { return {}; }
XmlUiBuilder::Node* XmlUiBuilder::Build(Node&, const std::string&, std::string&) { return nullptr; }
XmlUiBuilder::Node* XmlUiBuilder::BuildRaw(Node&, const std::string&, std::string&) { return nullptr; }

}  // namespace VORN::Engine::Ui

#include "Engine/Ui/InGame/XmlUiAttributeParsers.h"

#include <pugixml.hpp>

#include <cstring>
#include <stdexcept>

#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui {

bool ButtonAttributeParser::ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                                           InGameUILayoutComponent& stateRoot) {
  if (std::strcmp(attribute.name(), "bind:onClick") != 0) return false;
  InGameUILayoutComponent* button = InGameUILayoutComponent::Of(frame);
  if (button == nullptr) throw std::logic_error("A button frame has no frame component.");
  button->SetXMLBindOnClickCallback(stateRoot.CreateCallbackFunction(GetString(attribute)));
  return true;
}

}  // namespace VORN::Engine::Ui

#pragma once
// The per-type attribute parsers the UI.xml builder registers, one class per frame type that has
// attributes of its own. Internal to the builder.

#include "Engine/Ui/InGame/XmlUiBuilder.h"

namespace VORN::Engine::Ui {

// Button frames: "bind:onClick" compiles its statements in the state root's Lua state and stores
// the action on the button's own frame, which runs it on click.
class ButtonAttributeParser final : public XmlUiBuilder::AttributeParser {
 public:
  using AttributeParser::AttributeParser;
  bool ParseAttribute(XmlUiBuilder::Node& frame, const pugi::xml_attribute& attribute,
                      InGameUILayoutComponent& stateRoot) override;
};

}  // namespace VORN::Engine::Ui

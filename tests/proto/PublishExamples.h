// A fully populated published bundle of vorn/engine/publish.proto, shared by the binary and
// the JSON tests.
#pragma once

#include "vorn/engine/publish.pb.h"

namespace VORN::Test::PublishExamples {

namespace pb = vorn::engine::proto;

inline pb::PublishedBundle FullBundle() {
  pb::PublishedBundle b;
  auto* level = b.add_modules();
  level->set_name("levels/first");
  level->mutable_data();
  level->set_ui_xml("<UI/>");
  level->set_module("");
  level->set_terrain("{}");
  level->set_waypoints(R"({"routes":[]})");
  level->set_gameentitylist("[]");
  level->set_pathfinding("AAEC");
  level->set_trigger("print('start')");
  auto* image = level->mutable_image_data()->add_images();
  image->set_name("logo.png");
  image->set_data("iVBORw0KGgo=");
  auto* audio = level->mutable_audio_data()->add_audios();
  audio->set_name("hit.ogg");
  audio->set_data("T2dnUw==");
  auto* script = level->mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("helpers.lua.txt");
  script->set_data("return {}");
  auto* packaged = b.add_modules();
  packaged->set_name("Main");
  packaged->set_module("core@1.0.0");
  auto* package = b.add_packages();
  package->set_identifier("core");
  package->set_version("1.0.0");
  package->set_entry("Main");
  b.set_entry_point("levels/first");
  return b;
}

}  // namespace VORN::Test::PublishExamples

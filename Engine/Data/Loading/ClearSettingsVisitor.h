// Strips every settings block from a data file, leaving its definitions.
#pragma once

#include "Engine/Data/Loading/DataFileVisitor.h"

namespace VORN::Engine::QVBridge {

// Whatever file it visits, makes all twelve settings blocks of `result` absent (the visited
// file's blocks are not looked at, so `result` may be the visited file itself or another).
class ClearSettingsVisitor final : public Data::Normalizer::MapsIgnoringVisitor {
 public:
  explicit ClearSettingsVisitor(vorn::engine::proto::DataFile& result) : m_result(result) {}

  void VisitMapSettings(vorn::engine::proto::MapSettings*) override { m_result.clear_settings(); }
  void VisitPlayerSettings(vorn::engine::proto::PlayerSettings*) override { m_result.clear_player_settings(); }
  void VisitDisplaySettings(vorn::engine::proto::DisplaySettings*) override { m_result.clear_display_settings(); }
  void VisitCustomAssetSettings(vorn::engine::proto::CustomAssetSettings*) override {
    m_result.clear_custom_asset_settings();
  }
  void VisitFontSettings(vorn::engine::proto::FontSettings*) override { m_result.clear_font_settings(); }
  void VisitCameraSettings(vorn::engine::proto::CameraSettings*) override { m_result.clear_camera_settings(); }
  void VisitMusicSettings(vorn::engine::proto::MusicSettings*) override { m_result.clear_music_settings(); }
  void VisitTriggerSettings(vorn::engine::proto::TriggerSettings*) override { m_result.clear_trigger_settings(); }
  void VisitWeatherSettings(vorn::engine::proto::WeatherSettings*) override { m_result.clear_weather_settings(); }
  void VisitInGameSettings(vorn::engine::proto::InGameSettings*) override { m_result.clear_ingame_settings(); }
  void VisitInputSettings(vorn::engine::proto::InputSettings*) override { m_result.clear_input_settings(); }
  void VisitGraphicsSettings(vorn::engine::proto::GraphicsSettings*) override { m_result.clear_graphics_settings(); }

 private:
  vorn::engine::proto::DataFile& m_result;
};

}  // namespace VORN::Engine::QVBridge

// Helpers for the catalog tests: data files from JSON text or from a fixture file beside the
// tests, and the log lines a step writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Test {

inline vorn::engine::proto::DataFile DataFromJson(std::string_view json) {
  vorn::engine::proto::DataFile file;
  const Proto::JsonResult result = Proto::ParseJson(json, file);
  EXPECT_TRUE(result.ok()) << result.message;
  return file;
}

// A fixture of testdata/catalogs/, read as a DataFile.
inline vorn::engine::proto::DataFile DataFromFixture(std::string_view name) {
  const auto path = std::filesystem::path(VORN_DATA_TESTDATA) / "catalogs" / std::string(name);
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return DataFromJson(text.str());
}

// Error and warning lines in the order written.
inline std::vector<std::string> Errors(const Platform::CapturingLogSink& log) {
  return log.Messages(Platform::LogLevel::Error);
}
inline std::vector<std::string> Warnings(const Platform::CapturingLogSink& log) {
  return log.Messages(Platform::LogLevel::Warning);
}

// A validator catalog that knows a fixed list of names, ids 1..n in list order.
class FakeValidators final : public Engine::Data::ValidatorLookup {
 public:
  explicit FakeValidators(std::vector<std::string> names) : m_names(std::move(names)) {}
  bool Exists(std::string_view name) const override { return Find(name) != 0; }
  std::int32_t GetValidatorId(std::string_view name) const override {
    const std::int32_t id = Find(name);
    if (id == 0) Platform::Log::Error("no validator " + std::string(name));
    return id;
  }

 private:
  std::int32_t Find(std::string_view name) const {
    for (size_t i = 0; i < m_names.size(); ++i) {
      if (m_names[i] == name) return static_cast<std::int32_t>(i + 1);
    }
    return 0;
  }
  std::vector<std::string> m_names;
};

// The catalogs of one level, loaded from one data file (kept alive here) in the loader's order.
struct LoadedCatalogs {
  explicit LoadedCatalogs(vorn::engine::proto::DataFile data, std::vector<std::string> validatorNames = {})
      : file(std::move(data)), validators(std::move(validatorNames)) {
    units.Load(file);
    patterns.Load(file);
    effects.Load(file);
    abilities.Load(file);
    weapons.Load(file);
    behaviors.Load(file);
    set.Units = &units;
    set.UnitSpawnPatterns = &patterns;
    set.Effects = &effects;
    set.Abilities = &abilities;
    set.Weapons = &weapons;
    set.Behaviors = &behaviors;
    set.Validators = &validators;
  }

  vorn::engine::proto::DataFile file;
  FakeValidators validators;
  Engine::Data::UnitTypeData units;
  Engine::Data::UnitSpawnPatternData patterns;
  Engine::Data::EffectData effects;
  Engine::Data::AbilityData abilities;
  Engine::Data::WeaponData weapons;
  Engine::Data::BehaviorData behaviors;
  Engine::Data::CatalogSet set;
};

}  // namespace VORN::Test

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
#include "Engine/Data/Validators/ValidatorData.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "tests/Engine/Data/LoadedCatalogs.h"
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

}  // namespace VORN::Test

#pragma once
// A level for the benchmarks: the catalogs of one JSON data file with their cross-catalog
// checks, its named formulas and the blob records built from them, as a loaded level holds
// them. An unreadable text aborts: a benchmark must not measure half a level.

#include <cstdlib>
#include <string_view>

#include "Engine/Data/Blobs/BlobSharedData.h"
#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "tests/Engine/Data/LoadedCatalogs.h"

namespace VORN::Bench {

struct BlobLevel : Test::LoadedCatalogs {
  explicit BlobLevel(std::string_view json) : LoadedCatalogs(json) {
    if (!parsed.ok()) std::abort();
    expressions.Load(file);
    validators.Validate(set);
    Validate();
    shared = Engine::Data::BlobSharedData{&set, nullptr, &upgrades, &tags, &expressions};
    blobs.BuildBlobData(shared, &validators, &expressions);
    view = Engine::Data::DataView(&validators, &expressions, &blobs);
  }
  Engine::Data::ExpressionData expressions;
  Engine::Data::DataUpgradeData upgrades;
  Engine::Data::BlobSharedData::NameIds tags;
  Engine::Data::BlobSharedData shared;
  Engine::Data::LevelBlobs blobs;
  Engine::Data::DataView view;
};

}  // namespace VORN::Bench

// The per-type debug switches that load actor resources without their type. The switches are
// one table for the whole program, made on first use, so this program sets the stored values
// up before anything loads an actor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

using Test::DataFromJson;

std::vector<ActorResourceType> TypesOf(const ActorInfo& actor) {
  std::vector<ActorResourceType> types;
  if (actor.Resource) types.push_back(actor.Resource->ResourceType);
  if (actor.AdditionalResources) {
    for (const ActorResource& resource : *actor.AdditionalResources) types.push_back(resource.ResourceType);
  }
  return types;
}

TEST(ActorResourceFlags, SwitchedOffTypesLoadAsNone) {
  Platform::ScopedDataFolder folder;
  // One switch on through the stored preference, one through the marker file.
  Platform::Preferences::Shared().SetInt("VivideUtil.DebugFlag.disable_sound", 1);
  folder.WriteFile("enable_disable_sprite.txt");

  const std::string keys[] = {"disable_none", "disable_gpuanimation", "disable_beamanimation", "disable_particleanimation",
                              "disable_sound", "disable_propmodel", "disable_sprite"};
  for (int type = 0; type < 7; ++type) {
    const auto& flag = ActorData::DisabledResourceTypes(static_cast<ActorResourceType>(type));
    EXPECT_NE(flag.Key().find(keys[type]), std::string::npos) << flag.Key();
    EXPECT_EQ(flag.Value(), type == 4 || type == 6) << keys[type];
  }

  const auto file = DataFromJson(R"({"actors": {
      "Horn": {"modelActor": {"resource": {"type": "Sound", "name": "horn.wav"}, "additionalResources": [
          {"type": "sprite", "name": "flash.png"}, {"type": "gpuanimation", "name": "horn.anim"}, {"type": "Sound", "name": "echo"}]}},
      "Bird": {"unitActor": {"resource": {"type": "ParticleAnimation", "name": "feathers"}}}}})");
  ActorData actors;
  actors.Load(file);
  using T = ActorResourceType;
  const std::vector<T> horn = {T::None, T::None, T::GpuAnimation, T::None};
  EXPECT_EQ(TypesOf(*actors.GetActorInfo("Horn")), horn);
  EXPECT_EQ(actors.GetActorInfo("Horn")->Resource->Name, "horn.wav");  // the name stays
  EXPECT_EQ(TypesOf(*actors.GetActorInfo("Bird")), std::vector<T>{T::ParticleAnimation});

  // A change reaches the next load, not the records already loaded.
  ActorData::DisabledResourceTypes(T::Sound).SetValue(false);
  ActorData::DisabledResourceTypes(T::ParticleAnimation).SetValue(true);
  EXPECT_EQ(TypesOf(*actors.GetActorInfo("Horn")), horn);
  ActorData reloaded;
  reloaded.Load(file);
  EXPECT_EQ(TypesOf(*reloaded.GetActorInfo("Horn")), (std::vector<T>{T::Sound, T::None, T::GpuAnimation, T::Sound}));
  EXPECT_EQ(TypesOf(*reloaded.GetActorInfo("Bird")), std::vector<T>{T::None});
  ActorData::DisabledResourceTypes(T::ParticleAnimation).SetValue(false);
}

}  // namespace
}  // namespace VORN::Engine::Data

// The effect facade: kinds from the catalogue, the id scheme, forwarding to each kind's manager,
// ids of no manager, clearing and the per-frame update.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Animation/Effects/ParticleManager.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "tests/Animation/Effects/EffectTestSupport.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Testing::SheetMaterial;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how the facade registers effect names by catalogue kind, packs a kind and a sub-id into
// one id, and routes each call to that kind's manager. Flipbooks, kind 0, go through the real
// manager, reached by SiManager; kinds 1 to 3 are replaced by journal managers built from the
// factories. A test loads names, spawns, usually clears the journal, and then compares the exact
// calls it holds. The last two tests build their own facade, one to watch its destruction and one
// to run the default managers.
constexpr Quaternion NoRotation{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};

// A kind's manager that hands out ids 1, 2, 3, ... and writes every call it gets to a shared
// journal as "<tag>.<operation> <sub-id>".
class JournalManager final : public EffectUnitManager {
 public:
  // Keeps only the address of the journal, so the journal must outlive the manager, including the
  // Clear that arrives when the facade is destroyed.
  JournalManager(std::string tag, std::vector<std::string>& journal) : m_tag(std::move(tag)), m_journal(&journal) {}

  void Init() override { Note("Init", 0); }
  // The names are taken by value, so the coroutine owns them and may run after the caller's list
  // is gone. An empty list still leaves a line, "tl.Load" for instance, which shows that the
  // manager was called.
  Platform::Routine ASyncLoadUnits(std::vector<std::string> names) override {
    std::string line = m_tag + ".Load";
    for (const std::string& name : names) line += " " + name;
    m_journal->push_back(line);
    co_return;
  }
  void Clear() override { Note("Clear", 0); }
  void ClearAllUnits() override { Note("ClearAllUnits", 0); }
  void UpdateAllAnimator() override { Note("Update", 0); }
  std::int32_t SpawnNewUnit(const std::string&, std::int32_t, Vector3, Quaternion, Vector3) override {
    // Counting up before use makes the first sub-id 1. Each manager counts for itself, so equal
    // sub-ids of different kinds are told apart only by the kind packed into the facade's id.
    Note("Spawn", ++m_last);
    return m_last;
  }
  void SetUnitTintColor(std::int32_t id, Color, std::int32_t, std::int32_t) override { Note("Tint", id); }
  void ClearUnitTintColor(std::int32_t id, std::int32_t) override { Note("ClearTint", id); }
  void SetUnitInitialScale(std::int32_t id, Vector3) override { Note("InitialScale", id); }
  void SetUnitAnimationSpeed(std::int32_t id, float) override { Note("Speed", id); }
  // Answers false every time, so a true from the facade must be its own answer for an id without a
  // manager.
  bool IsFinishPlaying(std::int32_t id) override {
    Note("IsFinish", id);
    return false;
  }
  void UpdateUnitTransform(std::int32_t id, Vector3, Quaternion) override { Note("Transform", id); }
  void UpdateUnitTransform(std::int32_t id, Vector3, Quaternion, Vector3) override { Note("TransformScale", id); }
  void Stop(std::int32_t id) override { Note("Stop", id); }
  void PlayClip(std::int32_t id, std::int32_t) override { Note("PlayClip", id); }
  void Play(std::int32_t id) override { Note("Play", id); }
  void PlayClip(std::int32_t id, std::int32_t, float, float, bool) override { Note("PlayRange", id); }
  void PlayClip(std::int32_t id, const std::string&) override { Note("PlayName", id); }
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t id) override {
    Note("Matrix", id);
    // Differs from the identity matrix that the facade gives for ids of no manager, so the two
    // cannot be confused.
    return Platform::Host::Matrix4::Zero();
  }
  void GetAttachmentPositionAndRotation(std::int32_t id, Vector3& position, Quaternion& rotation) override {
    Note("Attachment", id);
    // Values unlike any default, so finding them in the caller's variables proves that the outputs
    // were passed through.
    position = {7.0f, 7.0f, 7.0f};
    rotation = {1.0f, 0.0f, 0.0f, 0.0f};
  }
  void RemoveUnit(std::int32_t id) override { Note("Remove", id); }
  void SetVisible(std::int32_t id, bool) override { Note("Visible", id); }

 private:
  void Note(const char* operation, std::int32_t id) {
    // A zero id stands for a call about no single unit and is left out of the line. Spawned
    // sub-ids start at 1, so no unit loses its number.
    m_journal->push_back(m_tag + "." + operation + (id ? " " + std::to_string(id) : ""));
  }
  std::string m_tag;
  std::vector<std::string>* m_journal;
  std::int32_t m_last = 0;
};

class EffectFacadeTest : public ::testing::Test {
 protected:
  // The factories read the journal through this fixture, which works because the facade is the
  // last member and the journal is already built. In the other direction the facade goes first,
  // while the journal can still take its closing calls.
  EffectFacadeTest() : facts(Platform::DeviceFacts{}), facade(renderer, &time, assets.Loader(), Factories()) {
    assets.Materials["Assets/BakedAssets/Effect/spark.mat"] = SheetMaterial(2, 2, 1.0f, true, true);
    auto catalogue = std::make_shared<AnimationModelCollection>();
    catalogue->ParticleNameList = {"spark", "smoke", "ribbon", "flag", "odd", "fire", "orphan"};
    // Entries pair with the names by position: "spark" is 0, "flag" is 3, and "odd" has 7, a kind
    // without a manager.
    catalogue->ParticleTypeList = {0, 1, 2, 3, 7, 1};  // "orphan" has no kind entry
    facade.SetAnimationModelCollection(catalogue);
    facade.Init();
  }

  // The order is the order of the kinds, 1 to 3. Kind 0 has no factory here because the facade
  // brings its own flipbook manager.
  EffectManagerFactories Factories() {
    auto make = [this](const char* tag) {
      return [this, tag](ParticleManager&) { return std::make_unique<JournalManager>(tag, journal); };
    };
    return {make("ps"), make("tl"), make("misc")};
  }

  void Load(std::vector<std::string> names) { Testing::RunToEnd(facade.ASyncLoadUnits(std::move(names))); }

  Platform::ScopedDeviceFacts facts;
  Platform::Host::RecordingRenderer renderer;
  Platform::Host::FrameTime time;
  Testing::EffectAssets assets;
  Platform::CapturingLogSink log;
  std::vector<std::string> journal;
  ParticleManager facade;
};

TEST_F(EffectFacadeTest, NamesRegisterOnceByCatalogueKindAndEachKindLoadsItsOwn) {
  bool called = false;
  Testing::RunToEnd(facade.ASyncLoadUnits({"smoke", "spark", "missing", "smoke", "odd", "fire", "orphan", "flag"},
                                          [&called] { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_TRUE(facade.FinishLoading());
  // Names keep the order in which they were first asked for, and a name's index in this list is
  // its type id. Repeats and the two names without a usable catalogue entry take no place.
  EXPECT_THAT(facade.UnitNames(), ElementsAre("smoke", "spark", "odd", "fire", "flag"));
  EXPECT_EQ(facade.GetAnimationTypeId("smoke"), 0);
  EXPECT_EQ(facade.GetAnimationTypeId("missing"), -1);
  EXPECT_THAT(log.Messages(Platform::LogLevel::Error),
              ElementsAre("missing not exists please check", "orphan not exists please check"));
  EXPECT_THAT(log.Messages(Platform::LogLevel::Info), ElementsAre("Finishing loading all particle effects"));
  // Every kind is loaded even when it has no names, and "odd" is handed to none of these managers.
  EXPECT_THAT(journal, ElementsAre("ps.Init", "tl.Init", "misc.Init", "ps.Load smoke fire", "tl.Load", "misc.Load flag"));
  // The flipbook manager numbers its own names from 0, although the facade knows "spark" as type
  // 1. The facade has to translate between the two.
  EXPECT_EQ(facade.SiManager()->GetAnimationTypeId("spark"), 0);
  // A name of a kind no manager has is registered but spawns nothing.
  EXPECT_EQ(facade.SpawnNewUnit(facade.GetAnimationTypeId("odd"), 0, {}, NoRotation, One), -1);
  // An unregistered name or index throws, unlike a registered name of an unknown kind, which gives
  // -1.
  EXPECT_THROW(facade.SpawnNewUnit("missing", 0, {}, NoRotation), std::out_of_range);
  EXPECT_THROW(facade.SpawnNewUnit(99, 0, {}, NoRotation), std::out_of_range);

  // Init again forgets the names and the flag but keeps the managers as they are.
  journal.clear();
  facade.Init();
  EXPECT_THAT(facade.UnitNames(), IsEmpty());
  EXPECT_FALSE(facade.FinishLoading());
  // An empty journal shows that the managers were neither built nor initialised a second time.
  EXPECT_THAT(journal, IsEmpty());
}

// An id is the sub-id times 4 plus the kind, as the spawns below show.
TEST_F(EffectFacadeTest, IdsPackTheKindAndCallsReachTheirManager) {
  Load({"spark", "smoke", "ribbon", "flag"});
  EXPECT_EQ(facade.SpawnNewUnit("spark", 0, {}, NoRotation), 4);
  EXPECT_EQ(facade.SpawnNewUnit("smoke", 0, {}, NoRotation), 5);
  EXPECT_EQ(facade.SpawnNewUnit("ribbon", 0, {}, NoRotation), 6);
  EXPECT_EQ(facade.SpawnNewUnit("flag", 0, {}, NoRotation), 7);
  // Type 1 is "smoke", the second unit of kind 1: 2 * 4 + 1 = 9. The second "spark" after it is 2
  // * 4 + 0 = 8, so ids do not rise in the order of spawning.
  EXPECT_EQ(facade.SpawnNewUnit(1, 0, {}, NoRotation, One), 9);
  EXPECT_EQ(facade.SpawnNewUnit("spark", 0, {}, NoRotation), 8);

  journal.clear();
  // 9 splits into kind 9 % 4 = 1 and sub-id 9 / 4 = 2, which gives "ps.Stop 2" in the journal.
  facade.Stop(9);
  facade.PlayClip(6, 0);
  // The real-timer form reaches a manager as a plain PlayClip, so the journal shows the same entry
  // for both.
  facade.PlayClipWithRealTimer(6, 0);
  facade.PlayClipWithRealTimer(5, 0);
  facade.Play(7);
  facade.PlayClip(5, 0, 0.0f, 1.0f, false);
  facade.PlayClip(7, std::string("idle"));
  facade.SetUnitAnimationSpeed(6, 2.0f);
  facade.SetUnitInitialScale(7, One);
  facade.UpdateUnitTransform(5, {}, NoRotation);
  facade.UpdateUnitTransform(9, {}, NoRotation, One);
  facade.SetUnitTintColor(6, Color{}, 1, 1);
  facade.ClearUnitTintColor(6, -1);
  EXPECT_FALSE(facade.IsFinishPlaying(9));
  facade.RemoveUnit(7);
  EXPECT_THAT(journal, ElementsAre("ps.Stop 2", "tl.PlayClip 1", "tl.PlayClip 1", "ps.PlayClip 1", "misc.Play 1",
                                   "ps.PlayRange 1", "misc.PlayName 1", "tl.Speed 1", "misc.InitialScale 1",
                                   "ps.Transform 1", "ps.TransformScale 2", "tl.Tint 1", "tl.ClearTint 1",
                                   "ps.IsFinish 2", "misc.Remove 1"));
  Vector3 position;
  Quaternion rotation;
  facade.GetAttachmentPositionAndRotation(5, "muzzle", position, rotation);
  EXPECT_EQ(position, (Vector3{7.0f, 7.0f, 7.0f}));

  // Only particle systems can be hidden.
  journal.clear();
  facade.SetVisible(5, false);
  facade.SetVisible(6, false);
  facade.SetVisible(7, false);
  // Kind 0 is the real flipbook manager and writes no journal, so its animator is asked directly
  // below.
  facade.SetVisible(4, false);
  EXPECT_THAT(journal, ElementsAre("ps.Visible 1"));
  EXPECT_TRUE(facade.SiManager()->GetAnimatorInstance(1)->IsVisibale());

  // Flipbook calls reach the real flipbook manager.
  facade.PlayClip(4, 0, 0.5f, 1.0f, false);
  // The "spark" sheet has 2 * 2 = 4 cells, so a start at 0.5 of the clip is cell 2.
  EXPECT_EQ(facade.SiManager()->GetAnimatorInstance(1)->CurrentFrameIndex, 2);
  EXPECT_FALSE(facade.IsFinishPlaying(4));
  // 12 is kind 0 with sub-id 3, and only two flipbooks were spawned. Play throws for it, while
  // RemoveUnit lets it pass.
  EXPECT_THROW(facade.Play(12), NoSuchUnitError);  // flipbook 3 does not exist
  EXPECT_NO_THROW(facade.RemoveUnit(12));
}

TEST_F(EffectFacadeTest, IdsOfNoManagerAreIgnoredAndReportFinished) {
  Load({"spark", "smoke"});
  facade.SpawnNewUnit("smoke", 0, {}, NoRotation);
  journal.clear();
  // C++ division rounds toward zero, so these ids leave remainders of -1 to -3, which match no
  // kind: -5 gives -1 and -7 gives -3. Masking the low bits instead would turn -5 into kind 3.
  for (const std::int32_t id : {-1, -2, -3, -5, -7}) {
    SCOPED_TRACE(id);
    facade.Stop(id);
    facade.Play(id);
    facade.PlayClip(id, 0);
    facade.SetUnitTintColor(id, Color{}, 0, 50);
    facade.UpdateUnitTransform(id, {}, NoRotation, One);
    facade.SetVisible(id, false);
    facade.RemoveUnit(id);
    // Nothing can end for such an id, so nothing may wait for it.
    EXPECT_TRUE(facade.IsFinishPlaying(id));
    const Platform::Host::Matrix4 m = facade.GetAttachmentMatrix(id, 0);
    // A one on the diagonal and no translation: the identity, where a journal manager would have
    // given zeros.
    EXPECT_EQ(m.At(0, 0), 1.0f);
    EXPECT_EQ(m.At(0, 3), 0.0f);
    // Both outputs start with other values, so the checks show that they are overwritten and not
    // merely left alone.
    Vector3 position{1.0f, 1.0f, 1.0f};
    Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    facade.GetAttachmentPositionAndRotation(id, 0, position, rotation);
    EXPECT_EQ(position, Vector3{});
    EXPECT_EQ(rotation, NoRotation);
  }
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_EQ(ParticleManager::KindOf(-8), 0);  // a negative multiple of 4 decodes to a flipbook
  EXPECT_EQ(ParticleManager::SubIdOf(-8), -2);
  // Because -8 decodes to a real kind, it is not ignored like the ids above but refused by the
  // flipbook manager, which has no unit -2.
  EXPECT_THROW(facade.Play(-8), NoSuchUnitError);
}

TEST_F(EffectFacadeTest, SpawnTintIsLabelZeroAtPriorityFifty) {
  Load({"spark"});
  const Color red{1.0f, 0.0f, 0.0f, 1.0f}, blue{0.0f, 0.0f, 1.0f, 1.0f}, green{0.0f, 1.0f, 0.0f, 1.0f};
  const std::int32_t id = facade.SpawnNewUnit(0, 0, {}, NoRotation, One, red);
  // A reference to the live animator, so each later check sees the tint left by the call before
  // it.
  const SequenceImageAnimator& a = *facade.SiManager()->GetAnimatorInstance(ParticleManager::SubIdOf(id));
  EXPECT_EQ(a.TintColor, red);
  facade.SetUnitTintColor(id, blue, 0, 49);
  EXPECT_EQ(a.TintColor, red);
  // An equal priority replaces the current tint while a lower one does not, so 50 is the least
  // that can override the colour given at spawn.
  facade.SetUnitTintColor(id, green, 0, 50);
  EXPECT_EQ(a.TintColor, green);
}

TEST_F(EffectFacadeTest, FrameDrawsFlipbooksOnlyAfterLoadingAndClearingEndsEveryKind) {
  Platform::Routine loading = facade.ASyncLoadUnits({"spark", "smoke"});
  // The routine exists but has not been pumped to its end, so the frame must queue nothing.
  facade.Update();
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());
  Testing::RunToEnd(std::move(loading));
  facade.SpawnNewUnit("spark", 0, {}, NoRotation);
  facade.SpawnNewUnit("spark", 0, {}, NoRotation);
  journal.clear();
  facade.Update();
  ASSERT_EQ(renderer.QueuedModelDraws().size(), 1u);
  // Two flipbooks of one effect share a single draw.
  EXPECT_EQ(renderer.QueuedModelDraws()[0].InstanceCount, 2);
  EXPECT_THAT(journal, ElementsAre("ps.Update", "tl.Update", "misc.Update"));

  journal.clear();
  // Draws stay queued until discarded, so the earlier frame would otherwise be taken for one made
  // after the clear.
  renderer.DiscardModelDraws();
  facade.ClearAllParticles();
  EXPECT_THAT(journal, ElementsAre("ps.ClearAllUnits", "tl.ClearAllUnits", "misc.ClearAllUnits"));
  facade.Update();
  EXPECT_TRUE(renderer.QueuedModelDraws().empty());
  // Two flipbooks were spawned before, so the next sub-id is 3 and the id 3 * 4 = 12. An id kept
  // from before the clear therefore cannot point at a new unit.
  EXPECT_EQ(facade.SpawnNewUnit("spark", 0, {}, NoRotation), 12);  // ids go on after a clear
}

TEST(EffectFacadeDestroyTest, ForgetsLoadedEffectsOfThreeKindsInOrder) {
  Platform::ScopedDeviceFacts facts{Platform::DeviceFacts{}};
  Platform::Host::RecordingRenderer renderer;
  std::vector<std::string> journal;
  auto make = [&journal](const char* tag) {
    return [&journal, tag](ParticleManager&) { return std::make_unique<JournalManager>(tag, journal); };
  };
  {
    // The inner block ends the facade's life while the journal still exists. Clearing the journal
    // after Init leaves only what the destructor calls: Clear on kind 1, then on kind 2, and none
    // on kind 3.
    ParticleManager facade(renderer, nullptr, {}, {make("ps"), make("tl"), make("misc")});
    facade.Init();
    journal.clear();
  }
  EXPECT_THAT(journal, ElementsAre("ps.Clear", "tl.Clear"));
}

TEST(EffectFacadeDefaults, KindsWithoutTemplatesLoadNothingAndRefuseTheirSpawns) {
  Platform::ScopedDeviceFacts facts{Testing::InstancingFacts(false)};
  Platform::Host::RecordingRenderer renderer;
  Platform::CapturingLogSink log;
  // Without factories the facade builds its default managers, and it gets neither a clock nor a
  // material loader.
  ParticleManager facade(renderer, nullptr, {});
  auto catalogue = std::make_shared<AnimationModelCollection>();
  catalogue->ParticleNameList = {"smoke", "ribbon", "flag"};
  catalogue->ParticleTypeList = {1, 2, 3};
  facade.SetAnimationModelCollection(catalogue);
  facade.Init();
  Testing::RunToEnd(facade.ASyncLoadUnits({"smoke", "ribbon", "flag"}));
  // Without a template loader no particle system, trail or marker loads, and each says so.
  std::string logged;
  // Errors and warnings are joined because the test asks only that each name is mentioned, not at
  // which level.
  for (const std::string& line : log.Messages(Platform::LogLevel::Error)) logged += line + "\n";
  for (const std::string& line : log.Messages(Platform::LogLevel::Warning)) logged += line + "\n";
  for (const char* name : {"smoke", "ribbon", "flag"}) EXPECT_NE(logged.find(name), std::string::npos) << name << "\n" << logged;
  // A spawn of an effect that did not load is refused before it takes an id; the frame goes on.
  for (const char* name : {"smoke", "ribbon", "flag"}) EXPECT_ANY_THROW(facade.SpawnNewUnit(name, 0, {}, NoRotation)) << name;
  EXPECT_TRUE(facade.IsFinishPlaying(-1));
  // A frame must pass even though there is no clock and nothing was loaded.
  EXPECT_NO_THROW(facade.Update());
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem

/*
 * Exercises the shared animator manager and animator base through small test doubles that log
 * destruction, creation numbers and shown tints. Spawning passes through the base's AddAnimator,
 * which calls back into CreateAnimator and stores the result in a table owned by the test manager.
 * The tests then pin down how ids are handed out, the order in which the table is walked after
 * removals, and which entry of a unit's labelled tint stack is shown. The last test covers an
 * animator on its own, chiefly how it normalises its root rotation.
 */
#include "Animation/Managers/BaseAnimationManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace VORN::ZQ_AnimationSystem {
namespace {

namespace Colors = Platform::Host::Colors;
// Gives the equal-priority step of the label 0 case a colour that differs from the green and
// yellow used before it.
constexpr Color Cyan{0.0f, 1.0f, 1.0f, 1.0f};

// Destroy() and the shown tint go to logs the test reads.
class TestAnimator : public BaseAnimator {
 public:
  // The log is held by reference and belongs to the caller, so it must outlive the animator.
  TestAnimator(std::int32_t instanceId, std::string unitType, std::vector<std::string>& destroyed)
      : BaseAnimator(instanceId, std::move(unitType), {}), m_destroyed(destroyed) {}
  std::vector<Color> shown;
  bool playing = false;

  bool IsPlaying() const override { return playing; }
  // Destroy only writes the name to the log and frees nothing, so a second call on the same
  // animator would show up as a repeated entry.
  void Destroy() override { m_destroyed.push_back(Name); }
  void Play(const std::string&) override {}
  void Play(std::int32_t) override {}
  void Play() override {}
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  std::int32_t GetClipCount() const override { return 0; }
  void SetEnable(bool enable) override { Enabled = enable; }
  // Each call is appended even if the colour has not changed, which lets the tint tests count
  // updates as well as read the latest one.
  void SetTintColor(Color tintColor) override { shown.push_back(tintColor); }

 private:
  std::vector<std::string>& m_destroyed;
};

// Supplies the storage and creation hooks that the base manager leaves to its subclasses. The
// destroyed list is declared before the table, so it is still alive when the table and its
// animators go away.
class TestManager : public BaseAnimationManager<TestAnimator> {
 public:
  std::vector<std::string> destroyed;  // names, in Destroy() order
  std::vector<std::int32_t> creationNumbers;

  std::unique_ptr<TestAnimator> CreateAnimator(const std::string& unitType, std::int32_t id) override {
    creationNumbers.push_back(id);
    return std::make_unique<TestAnimator>(id, unitType, destroyed);
  }
  // Null until a table has been set, which is the state a manager is in before Init or its first
  // spawn.
  AnimatorTable* AnimatorCollection() override { return m_table.get(); }
  void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) override { m_table = std::move(table); }
  void RemoveAnimator(std::int32_t id) override {
    // Destroy comes first, while the id still finds the animator; after Remove, a lookup of that
    // id gives null.
    Require(id).Destroy();
    m_table->Remove(id);
  }
  void UpdateAllAnimator() override {}

  // A spawn as the concrete managers do it: the id, then the name.
  std::int32_t Spawn(const std::string& name) {
    // The name can be set only once AddAnimator has stored the animator under its id. Destroy logs
    // Name, so the destruction tests depend on this assignment.
    const std::int32_t id = AddAnimator(name);
    GetAnimatorInstance(id)->Name = name;
    return id;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // The names come in the order in which the manager walks its table, which is not always id
    // order.
    GetAnimators([&names](TestAnimator& animator) { names.push_back(animator.Name); });
    return names;
  }

 private:
  std::unique_ptr<AnimatorTable> m_table;
};

// ---- Unit ids ----

TEST(AnimationManagerIds, StartAtOneGrowAndAreNeverReusedBeforeAReset) {
  TestManager manager;
  manager.Init();
  EXPECT_EQ(manager.Spawn("a"), 1);
  EXPECT_EQ(manager.Spawn("b"), 2);
  EXPECT_EQ(manager.Spawn("c"), 3);
  // Removing 2 leaves a gap that the next spawn must not fill: it gets 4.
  manager.RemoveAnimator(2);
  EXPECT_EQ(manager.GetAnimatorInstance(2), nullptr);
  EXPECT_EQ(manager.Spawn("d"), 4);
  EXPECT_EQ(manager.CurrentId(), 4);
  // The creation number is the counter before the increment.
  EXPECT_EQ(manager.creationNumbers, (std::vector<std::int32_t>{0, 1, 2, 3}));
  // The animator's own id is its creation number, one less than the unit id it is looked up by:
  // unit 4 reports 3.
  EXPECT_EQ(manager.GetAnimatorInstance(4)->GetId(), 3);
  EXPECT_EQ(manager.GetAnimatorInstance(4)->UnitType, "d");
}

TEST(AnimationManagerIds, ClearAnimatorsDestroysEachOnceAndRestartsAtOne) {
  TestManager manager;
  manager.Init();
  manager.Spawn("a");
  manager.Spawn("b");
  manager.Spawn("c");
  manager.RemoveAnimator(1);
  manager.Spawn("d");  // takes a's place in the table
  // Drops the "a" logged by RemoveAnimator, so that the list holds only what ClearAnimators
  // destroys.
  manager.destroyed.clear();
  manager.ClearAnimators();
  // Destruction follows table order, not id order: "d" has id 4 but sits in the first place, ahead
  // of "b" and "c".
  EXPECT_EQ(manager.destroyed, (std::vector<std::string>{"d", "b", "c"}));
  EXPECT_TRUE(manager.AnimatorCollection()->Empty());
  EXPECT_EQ(manager.CurrentId(), 0);
  EXPECT_EQ(manager.Spawn("e"), 1);
}

TEST(AnimationManagerIds, DestoryAllAnimatorKeepsTheCounter) {
  TestManager manager;
  manager.Init();
  manager.Spawn("a");
  manager.Spawn("b");
  // Empties the table like ClearAnimators but leaves the counter at 2, so the next spawn gets 3
  // instead of 1.
  manager.DestoryAllAnimator();
  EXPECT_EQ(manager.destroyed, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(manager.AnimatorCollection()->Empty());
  EXPECT_EQ(manager.Spawn("c"), 3);
}

TEST(AnimationManagerIds, ClearBeforeAnyTableCreatesAnEmptyOne) {
  TestManager manager;
  EXPECT_EQ(manager.AnimatorCollection(), nullptr);
  manager.DestoryAllAnimator();  // nothing to do without a table
  EXPECT_EQ(manager.AnimatorCollection(), nullptr);
  // Unlike DestoryAllAnimator, this leaves a table behind even if there was none before.
  manager.ClearAnimators();
  ASSERT_NE(manager.AnimatorCollection(), nullptr);
  EXPECT_TRUE(manager.AnimatorCollection()->Empty());
  EXPECT_EQ(manager.CurrentId(), 0);
  EXPECT_TRUE(manager.destroyed.empty());
}

TEST(AnimationManagerIds, SpawnWithoutInitCreatesTheTable) {
  TestManager manager;
  EXPECT_EQ(manager.Spawn("a"), 1);
  EXPECT_EQ(manager.Names(), (std::vector<std::string>{"a"}));
}

// ---- Enumeration and lookups ----

TEST(AnimationManagerEnumeration, FollowsTheUnitTableOrder) {
  TestManager manager;
  manager.Init();
  for (const char* name : {"a", "b", "c", "d"}) manager.Spawn(name);
  // Freed places are taken again in reverse order of removal. Id 2 goes first and id 4 second, so
  // "e" lands in the fourth place and "f" in the second, giving a, f, c, e.
  manager.RemoveAnimator(2);
  manager.RemoveAnimator(4);
  manager.Spawn("e");  // id 5, d's place
  manager.Spawn("f");  // id 6, b's place
  EXPECT_EQ(manager.Names(), (std::vector<std::string>{"a", "f", "c", "e"}));
  EXPECT_EQ(manager.GetAnimatorInstance(6)->Name, "f");
}

TEST(AnimationManagerEnumeration, PlayingAnimatorsAndSingleLookups) {
  TestManager manager;
  manager.Init();
  for (const char* name : {"a", "b", "c"}) manager.Spawn(name);
  manager.GetAnimatorInstance(1)->playing = true;
  manager.GetAnimatorInstance(3)->playing = true;
  std::vector<std::string> playing;
  manager.GetPlayingAnimators([&playing](TestAnimator& animator) { playing.push_back(animator.Name); });
  EXPECT_EQ(playing, (std::vector<std::string>{"a", "c"}));

  std::vector<std::string> found;
  // The callback runs only for an id that is present. Ids 7 and 0 match no unit, so only "b" is
  // collected and nothing is thrown.
  manager.GetAnimator(2, [&found](TestAnimator& animator) { found.push_back(animator.Name); });
  manager.GetAnimator(7, [&found](TestAnimator& animator) { found.push_back(animator.Name); });
  manager.GetAnimator(0, [&found](TestAnimator& animator) { found.push_back(animator.Name); });
  EXPECT_EQ(found, (std::vector<std::string>{"b"}));
  EXPECT_EQ(manager.GetAnimatorInstance(-1), nullptr);
}

// ---- Tint stack ----

struct TintStep {
  bool set;  // false: clear the label
  std::int32_t label;
  std::int32_t priority;
  Color color;
  Color expectShown;
};

struct TintCase {
  const char* name;
  std::vector<TintStep> steps;
};

TEST(AnimationManagerTint, EffectiveColourOfTheLabelledStack) {
  // The shown colour is that of the highest priority, with ties going to the entry that sits later
  // in the stack. In the second case green at 7 holds against blue at 3, gives way to red at 9,
  // and returns once red is cleared. White is shown when no entry qualifies: -1 is the lowest
  // priority that can show, so red at -2 leaves the unit white.
  const std::vector<TintCase> cases = {
      {"a tie goes to the later entry; removing it and clearing all",
       {{true, 3, 1, Colors::Red, Colors::Red},
        {true, 5, 1, Colors::Blue, Colors::Blue},
        {false, 5, 0, {}, Colors::Red},
        {false, -1, 0, {}, Colors::White}}},
      {"the highest priority wins whatever the order",
       {{true, 1, 7, Colors::Green, Colors::Green},
        {true, 2, 3, Colors::Blue, Colors::Green},
        {true, 3, 9, Colors::Red, Colors::Red},
        {false, 3, 0, {}, Colors::Green},
        {false, 1, 0, {}, Colors::Blue}}},
      {"clearing the last label restores white",
       {{true, 4, 2, Colors::Yellow, Colors::Yellow}, {false, 4, 0, {}, Colors::White}}},
      {"clearing a label that is not there shows the same colour",
       {{true, 4, 2, Colors::Yellow, Colors::Yellow}, {false, 9, 0, {}, Colors::Yellow}}},
      {"label 0 keeps a higher stored priority and takes an equal one",
       {{true, 0, 5, Colors::Green, Colors::Green},
        {true, 0, 2, Colors::Yellow, Colors::Green},
        {true, 0, 5, Cyan, Cyan}}},
      {"other labels are replaced whatever the priority",
       {{true, 6, 5, Colors::Green, Colors::Green}, {true, 6, 2, Colors::Yellow, Colors::Yellow}}},
      {"a priority below -1 never shows",
       {{true, 2, -2, Colors::Red, Colors::White}, {true, 3, -1, Colors::Blue, Colors::Blue}}},
      {"a label re-added after removals takes the most recently removed place",
       // Label 7 goes to label 1's freed place (removed last), before label 2, so 2 keeps the
       // tie; appended at the end, 7 would show.
       {{true, 1, 4, Colors::Red, Colors::Red},
        {true, 2, 4, Colors::Green, Colors::Green},
        {true, 3, 4, Colors::Blue, Colors::Blue},
        {false, 3, 0, {}, Colors::Green},
        {false, 1, 0, {}, Colors::Green},
        {true, 7, 4, Colors::Yellow, Colors::Green}}},
  };
  for (const TintCase& c : cases) {
    // A new manager for each case keeps entries left in one stack from affecting the next case.
    TestManager manager;
    manager.Init();
    const std::int32_t unit = manager.Spawn("u");
    // The reference stays usable through the steps because nothing is spawned or removed after
    // this point.
    TestAnimator& animator = *manager.GetAnimatorInstance(unit);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const TintStep& step = c.steps[i];
      if (step.set) {
        manager.SetUnitTintColor(unit, step.color, step.label, step.priority);
      } else {
        manager.ClearUnitTintColor(unit, step.label);
      }
      // Each set or clear must push exactly one tint to the animator, even when the result is the
      // same colour. The check is an ASSERT because the next line reads the last element.
      ASSERT_EQ(animator.shown.size(), i + 1) << c.name;
      EXPECT_EQ(animator.shown.back(), step.expectShown) << c.name << ", step " << i;
    }
  }
}

TEST(AnimationManagerTint, UnknownUnitRaisesAndChangesNothing) {
  TestManager manager;
  manager.Init();
  const std::int32_t unit = manager.Spawn("u");
  // After the removal, this id was valid once but no longer is, which covers a stale id as well as
  // the never-issued 42 and 9.
  manager.RemoveAnimator(unit);
  EXPECT_THROW(manager.SetUnitTintColor(unit, Colors::Red, 1, 1), NoSuchUnitError);
  // Clearing with label -1 still needs an existing unit; it is not treated as a harmless no-op.
  EXPECT_THROW(manager.ClearUnitTintColor(42, -1), NoSuchUnitError);
  // EXPECT_THROW checks only the type, so the exception is caught by hand to read the id and
  // message it carries. FAIL is reached only if nothing was thrown.
  try {
    manager.SetUnitTintColor(9, Colors::Red, 1, 1);
    FAIL();
  } catch (const NoSuchUnitError& error) {
    EXPECT_EQ(error.UnitId(), 9);
    EXPECT_STREQ(error.what(), "No such unit: 9");
  }
}

// ---- Animator basics ----

TEST(BaseAnimatorState, ConstructorsAndNormalisedRotation) {
  std::vector<std::string> destroyed;
  TestAnimator animator(7, "tank", destroyed);
  EXPECT_EQ(animator.GetId(), 7);
  EXPECT_EQ(animator.UnitType, "tank");
  EXPECT_EQ(animator.RootRotation(), (Quaternion{0.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(animator.Scale, (Vector3{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(animator.InitialScale, (Vector3{1.0f, 1.0f, 1.0f}));
  EXPECT_TRUE(animator.IsVisibale());
  EXPECT_FALSE(animator.Enabled);
  // The qualified call bypasses the override in TestAnimator and checks the base class's own
  // answer.
  EXPECT_FALSE(animator.BaseAnimator::IsPlaying());
  EXPECT_EQ(animator.EffectiveTintColor(), Colors::White);

  // The rotation is divided by its length when set: 2 becomes 1 here, and (0, 3, 0, 4) below has
  // length 5 and becomes (0, 0.6, 0, 0.8).
  animator.SetRootRotation({0.0f, 0.0f, 0.0f, 2.0f});
  EXPECT_EQ(animator.RootRotation(), (Quaternion{0.0f, 0.0f, 0.0f, 1.0f}));
  animator.SetRootRotation({0.0f, 3.0f, 0.0f, 4.0f});
  EXPECT_FLOAT_EQ(animator.RootRotation().y, 0.6f);
  EXPECT_FLOAT_EQ(animator.RootRotation().w, 0.8f);
  // No direction to keep: the identity rather than a division by zero or NaN.
  for (const Quaternion& degenerate : {Quaternion{0.0f, 0.0f, 0.0f, 0.0f}, Quaternion{NAN, 0.0f, 0.0f, 1.0f},
                                       Quaternion{INFINITY, 0.0f, 0.0f, 1.0f}}) {
    // The first pass starts from the (0, 0.6, 0, 0.8) set above, so it also shows that a
    // degenerate value replaces the old rotation instead of being ignored.
    animator.SetRootRotation(degenerate);
    EXPECT_EQ(animator.RootRotation(), (Quaternion{0.0f, 0.0f, 0.0f, 1.0f}));
  }
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem

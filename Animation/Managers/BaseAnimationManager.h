#pragma once
// BaseAnimationManager<T>: what every animation manager shares: its unit table, unit ids, the
// bulk operations and the labelled tint of a unit.
//
// Ownership: the concrete manager owns the unit table (AnimatorCollection) and the table owns
// the animators; the base reads and replaces the table only through the property. Callers get a
// unit id from AddAnimator (through the manager's spawn) and pass it to the per-unit operations;
// a pointer from GetAnimatorInstance stays valid until that unit is removed or the table is
// cleared.
//
// Unit ids: m_currentId is the last id handed out (0: none since the last reset). Ids start at 1
// after every reset and grow by one per spawn; removal never frees an id. Only ClearAnimators()
// (and Init(), which runs it) resets the counter; DestoryAllAnimator() leaves it unchanged.
//
// Enumeration (drawing and the bulk operations) follows the table's order: insertion order, a
// unit added after removals taking the place of the most recently removed one (SlotOrderedMap).
// Callbacks of GetAnimators and friends must not remove the unit they are given and then use it.
//
// Main thread only; nothing is locked.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Animation/Managers/BaseAnimator.h"
#include "Animation/Managers/IAnimatorFactory.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "Animation/Managers/SlotOrderedMap.h"

namespace VORN::ZQ_AnimationSystem {

template <class T>
class BaseAnimationManager : public IAnimatorFactory<T> {
  static_assert(std::is_base_of_v<BaseAnimator, T>, "an animation manager's animators derive from BaseAnimator");

 public:
  using AnimatorTable = SlotOrderedMap<std::int32_t, std::unique_ptr<T>>;

  BaseAnimationManager() = default;
  ~BaseAnimationManager() override = default;
  BaseAnimationManager(const BaseAnimationManager&) = delete;
  BaseAnimationManager& operator=(const BaseAnimationManager&) = delete;

  // ---- The unit table (supplied by the concrete manager) ----
  // The live units by unit id; null while the manager has no table (before Init()).
  virtual AnimatorTable* AnimatorCollection() = 0;
  virtual void SetAnimatorCollection(std::unique_ptr<AnimatorTable> table) = 0;

  // ---- Lifecycle and bulk operations ----
  // Empties and recreates the unit table and resets the id counter.
  virtual void Init() { ClearAnimators(); }

  // Destroys every animator (DestoryAllAnimator) and empties the table, or creates an empty
  // table when there is none; then resets the id counter, so the next unit gets id 1.
  void ClearAnimators() {
    if (AnimatorTable* table = AnimatorCollection()) {
      DestoryAllAnimator();
      table->Clear();
    } else {
      SetAnimatorCollection(std::make_unique<AnimatorTable>());
    }
    m_currentId = 0;
  }

  // Hands out the next unit id and stores a new animator of `unitType` under it; the animator's
  // creation number is the counter's value before the increment. Creates an empty table first
  // when there is none. Throws std::overflow_error once every positive id has been used since
  // the last reset (nothing changes then).
  virtual std::int32_t AddAnimator(const std::string& unitType) {
    if (m_currentId == std::numeric_limits<std::int32_t>::max()) {
      throw std::overflow_error("Animation manager: no unit id left before the next reset");
    }
    if (!AnimatorCollection()) SetAnimatorCollection(std::make_unique<AnimatorTable>());
    const std::int32_t creationNumber = m_currentId;
    m_currentId = creationNumber + 1;
    std::unique_ptr<T> animator = this->CreateAnimator(unitType, creationNumber);
    if (!animator) throw std::logic_error("Animation manager: CreateAnimator returned no animator");
    AnimatorCollection()->Add(m_currentId, std::move(animator));
    return m_currentId;
  }

  // Removes the unit and frees its animator.
  virtual void RemoveAnimator(std::int32_t id) = 0;

  // Calls Destroy() on every animator in enumeration order, then empties the table; the id
  // counter is unchanged. Does nothing without a table.
  virtual void DestoryAllAnimator() {
    AnimatorTable* table = AnimatorCollection();
    if (!table) return;
    table->ForEach([](std::int32_t, std::unique_ptr<T>& animator) { animator->Destroy(); });
    table->Clear();
  }

  // Advances every unit by one update.
  virtual void UpdateAllAnimator() = 0;

  // ---- Per-unit tint ----
  // Puts the labelled tint on the unit's stack and shows the effective tint. Throws
  // NoSuchUnitError for an id that is not present.
  virtual void SetUnitTintColor(std::int32_t unitId, Color tintColor, std::int32_t labelId, std::int32_t priority) {
    T& animator = Require(unitId);
    animator.SetTintColor(animator.SetTintColorWithLabel(labelId, priority, tintColor));
  }
  // Removes one label (all for a negative id) and shows the effective tint. Throws
  // NoSuchUnitError for an id that is not present.
  virtual void ClearUnitTintColor(std::int32_t unitId, std::int32_t labelId) {
    T& animator = Require(unitId);
    animator.SetTintColor(animator.RemoveTintColorWithLabel(labelId));
  }

  // ---- Lookups ----
  // The unit's animator, or null for an id that is not present.
  virtual T* GetAnimatorInstance(std::int32_t id) {
    AnimatorTable* table = AnimatorCollection();
    if (!table) return nullptr;
    std::unique_ptr<T>* animator = table->Find(id);
    return animator ? animator->get() : nullptr;
  }
  // Calls `callback` for every animator in enumeration order.
  virtual void GetAnimators(const std::function<void(T&)>& callback) {
    if (AnimatorTable* table = AnimatorCollection()) {
      table->ForEach([&callback](std::int32_t, std::unique_ptr<T>& animator) { callback(*animator); });
    }
  }
  // As GetAnimators, for the animators whose IsPlaying() is true.
  virtual void GetPlayingAnimators(const std::function<void(T&)>& callback) {
    if (AnimatorTable* table = AnimatorCollection()) {
      table->ForEach([&callback](std::int32_t, std::unique_ptr<T>& animator) {
        if (animator->IsPlaying()) callback(*animator);
      });
    }
  }
  // Calls `callback` with the unit's animator when the id is present; otherwise does nothing.
  virtual void GetAnimator(std::int32_t id, const std::function<void(T&)>& callback) {
    if (T* animator = GetAnimatorInstance(id)) callback(*animator);
  }

  // The last unit id handed out; 0 when none since the last reset.
  std::int32_t CurrentId() const { return m_currentId; }

 protected:
  // The unit's animator; throws NoSuchUnitError for an id that is not present.
  T& Require(std::int32_t unitId) {
    T* animator = GetAnimatorInstance(unitId);
    if (!animator) throw NoSuchUnitError(unitId);
    return *animator;
  }

  std::int32_t m_currentId = 0;
};

}  // namespace VORN::ZQ_AnimationSystem

#pragma once
// ObjectTracker: live-instance counts of selected heavyweight classes, for the debug overlay.
//
// A class opts in by holding an `ObjectTracker<Self> m_tracker;` member. The member registers a
// small liveness token under the type when constructed and lets it go when destroyed, so the
// registration lives exactly as long as its owner. Copying an owner registers a new instance;
// moving one hands the registration over.
//
// The registry (ObjectTracker<>, the non-template base) holds weak references to the tokens,
// per type in registration order, types in order of their first registration. One lock guards
// it; TotalCount is an atomic counter and may be read without the lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace VORN::Engine::Common {

template <class T = void>
class ObjectTracker;

template <>
class ObjectTracker<void> {
 public:
  // What the registry refers to: one per live tracker.
  class Registration {
   public:
    explicit Registration(std::type_index type) : m_type(type) {}
    std::type_index Type() const noexcept { return m_type; }

   private:
    std::type_index m_type;
  };

  struct TypeCount {
    std::type_index Type;
    std::string Name;  // the type's unqualified name, for display
    std::int32_t Count;
  };

  using ReferenceList = std::vector<std::weak_ptr<const Registration>>;

  // A registration of `type` that lasts as long as this object.
  explicit ObjectTracker(std::type_index type);
  ObjectTracker(const ObjectTracker& other);
  ObjectTracker(ObjectTracker&& other) noexcept = default;
  ObjectTracker& operator=(const ObjectTracker&) noexcept { return *this; }  // keeps its own registration
  ObjectTracker& operator=(ObjectTracker&&) noexcept { return *this; }
  ~ObjectTracker() = default;

  const std::shared_ptr<const Registration>& GetRegistration() const noexcept { return m_registration; }

  // Under the registry lock: appends a weak reference to `target` to the list of `type`, prunes
  // that list and sets the total to its old value plus 1 minus the references pruned.
  static void Update(std::type_index type, const std::shared_ptr<const Registration>& target);
  // Removes the references whose tracker is gone, keeping the order of the others; returns how
  // many were removed.
  static std::int32_t UpdateWeakReferenceList(ReferenceList& references);

  // Prunes every list; each registered type with its number of live trackers (types whose
  // trackers are all gone stay, with 0), in order of first registration.
  static std::vector<TypeCount> Count();
  // Prunes every list; all live trackers, type by type, in registration order within a type.
  static std::vector<std::shared_ptr<const Registration>> Trackers();
  // The running total kept by Update.
  static std::int32_t TotalCount() noexcept;

  // The unqualified, readable name of a type ("SharedData").
  static std::string TypeName(std::type_index type);

 private:
  std::shared_ptr<const Registration> m_registration;
};

template <class T>
class ObjectTracker : public ObjectTracker<void> {
 public:
  ObjectTracker() : ObjectTracker<void>(std::type_index(typeid(T))) {}
};

}  // namespace VORN::Engine::Common

/*
 * Forwards trace calls to the platform trace library, adapting string views to C strings and
 * booleans to integers on the way. For events with callback arguments, it parks the caller's
 * function in a process-wide map under a fresh integer handle and gives the library that integer
 * along with one static callback. When the library calls back, the static callback finds the
 * function by its handle and runs it with the library's context. A scoped object takes the entry
 * out of the map when the call returns or throws. One mutex guards the map and its counter, but it
 * is released before a caller's function runs.
 */
#include "math/Utilities/PerfettoHelper.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "platform/trace/TraceLibrary.h"

namespace Library = VORN::Platform::TraceLibrary;

namespace {

// The default initialisers run in declaration order, so the order of these fields is the order in
// which the names reach the library. Moving a field changes the registration order that the header
// promises.
struct Names {
  std::int32_t frame = Library::PerfettoRegisterName("Frame");
  std::int32_t time = Library::PerfettoRegisterName("Time");
  std::int32_t fps = Library::PerfettoRegisterName("FPS");
  std::int32_t deltaTime = Library::PerfettoRegisterName("DeltaTime");
};

// The local static is built on the first call and only once, even if several threads arrive
// together. If a registration throws, the static stays unbuilt and the next call tries again.
const Names& StaticNames() {
  static const Names names;
  return names;
}

// Callbacks made addressable by integer handles for the duration of one library call.
struct CallbackHandles {
  std::mutex mutex;
  // Counting starts at 1, so 0, the initial value in ScopedHandle, names no entry. Numbers only go
  // up, so a handle kept past its call finds nothing instead of another caller's function.
  std::intptr_t next = 1;
  // Shared ownership lets the dispatcher keep a function alive after it has released the lock,
  // even if the entry is erased meanwhile.
  std::map<std::intptr_t, std::shared_ptr<PerfettoHelper::ArgumentCallback>> live;
};

CallbackHandles& Handles() {
  static CallbackHandles handles;
  return handles;
}

// Ties a map entry to a C++ scope, so that an exception leaving the library call removes the entry
// just as a normal return does.
class ScopedHandle {
 public:
  explicit ScopedHandle(PerfettoHelper::ArgumentCallback callback) {
    CallbackHandles& handles = Handles();
    std::lock_guard lock(handles.mutex);
    m_handle = handles.next++;
    handles.live.emplace(m_handle, std::make_shared<PerfettoHelper::ArgumentCallback>(std::move(callback)));
  }
  ~ScopedHandle() {
    CallbackHandles& handles = Handles();
    std::lock_guard lock(handles.mutex);
    handles.live.erase(m_handle);
  }
  // A copy would carry the same handle, and the first of the two to be destroyed would erase the
  // entry while the other still relied on it.
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  std::intptr_t Value() const noexcept { return m_handle; }

 private:
  std::intptr_t m_handle = 0;
};

}  // namespace

std::int32_t PerfettoHelper::Frame() { return StaticNames().frame; }
std::int32_t PerfettoHelper::Time() { return StaticNames().time; }
std::int32_t PerfettoHelper::Fps() { return StaticNames().fps; }
std::int32_t PerfettoHelper::DeltaTime() { return StaticNames().deltaTime; }
// Asking for the static callback also counts as first use of the standard names, so the four are
// registered before any callback event reaches the library.
PerfettoHelper::PerfettoEventCallback PerfettoHelper::s_callback() {
  StaticNames();
  return &PerfettoEventCallbackImplementation;
}

void PerfettoHelper::PerfettoInitialize() { Library::PerfettoInitialize(); }
void PerfettoHelper::PerfettoStartTracing(std::int32_t bufferSizeKb) { Library::PerfettoStartTracing(bufferSizeKb); }
std::int32_t PerfettoHelper::PerfettoStopTracing(std::string_view outputFilename) {
  // A string view need not end in a null character: a view of the first five characters of
  // "FrameTime" would otherwise be read on past "Frame". The temporary copy lives until the call
  // has returned.
  return Library::PerfettoStopTracing(std::string(outputFilename).c_str());
}
std::int32_t PerfettoHelper::PerfettoRegisterName(std::string_view name) {
  return Library::PerfettoRegisterName(std::string(name).c_str());
}
void PerfettoHelper::PerfettoSimulationEventBegin(std::int32_t name) { Library::PerfettoSimulationEventBegin(name); }
void PerfettoHelper::PerfettoPresentationEventBegin(std::int32_t name) { Library::PerfettoPresentationEventBegin(name); }
void PerfettoHelper::PerfettoSimulationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value) {
  Library::PerfettoSimulationEventBeginWithInteger(name, key, value);
}
void PerfettoHelper::PerfettoPresentationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value) {
  Library::PerfettoPresentationEventBeginWithInteger(name, key, value);
}
void PerfettoHelper::PerfettoSimulationEventEnd() { Library::PerfettoSimulationEventEnd(); }
void PerfettoHelper::PerfettoPresentationEventEnd() { Library::PerfettoPresentationEventEnd(); }
void PerfettoHelper::PerfettoSimulationCounter(std::int32_t name, double value) {
  Library::PerfettoSimulationCounter(name, value);
}
void PerfettoHelper::PerfettoPresentationCounter(std::int32_t name, double value) {
  Library::PerfettoPresentationCounter(name, value);
}
void PerfettoHelper::PerfettoDynamicEventBegin(std::int32_t category, std::int32_t name) {
  Library::PerfettoDynamicEventBegin(category, name);
}
void PerfettoHelper::PerfettoDynamicEventEnd(std::int32_t category) { Library::PerfettoDynamicEventEnd(category); }
void PerfettoHelper::PerfettoDynamicCounter(std::int32_t category, std::int32_t name, double value) {
  Library::PerfettoDynamicCounter(category, name, value);
}
void PerfettoHelper::PerfettoEventAddBool(std::intptr_t context, std::int32_t name, bool value) {
  Library::PerfettoEventAddBool(context, name, value ? 1 : 0);
}
void PerfettoHelper::PerfettoEventAddInteger(std::intptr_t context, std::int32_t name, std::int32_t value) {
  Library::PerfettoEventAddInteger(context, name, value);
}
void PerfettoHelper::PerfettoEventAddDouble(std::intptr_t context, std::int32_t name, double value) {
  Library::PerfettoEventAddDouble(context, name, value);
}
void PerfettoHelper::PerfettoEventAddString(std::intptr_t context, std::int32_t name, std::string_view value) {
  Library::PerfettoEventAddString(context, name, std::string(value).c_str());
}

// The handle must be a named local that outlives the library call; the library has to run the
// callback before it returns, because the entry is gone afterwards. The other ...With methods
// follow the same pattern.
void PerfettoHelper::PerfettoSimulationEventBeginWith(std::int32_t name, ArgumentCallback callback) {
  ScopedHandle handle(std::move(callback));
  Library::PerfettoSimulationEventBeginWith(name, s_callback(), handle.Value());
}
void PerfettoHelper::PerfettoPresentationEventBeginWith(std::int32_t name, ArgumentCallback callback) {
  ScopedHandle handle(std::move(callback));
  Library::PerfettoPresentationEventBeginWith(name, s_callback(), handle.Value());
}
void PerfettoHelper::PerfettoSimulationEventInstantWith(std::int32_t name, ArgumentCallback callback) {
  ScopedHandle handle(std::move(callback));
  Library::PerfettoSimulationEventInstantWith(name, s_callback(), handle.Value());
}
void PerfettoHelper::PerfettoPresentationEventInstantWith(std::int32_t name, ArgumentCallback callback) {
  ScopedHandle handle(std::move(callback));
  Library::PerfettoPresentationEventInstantWith(name, s_callback(), handle.Value());
}
void PerfettoHelper::PerfettoDynamicEventBeginWith(std::int32_t category, std::int32_t name, ArgumentCallback callback) {
  ScopedHandle handle(std::move(callback));
  Library::PerfettoDynamicEventBeginWith(category, name, s_callback(), handle.Value());
}
void PerfettoHelper::PerfettoDynamicEventInstantWith(std::int32_t category, std::int32_t name,
                                                     ArgumentCallback callback) {
  ScopedHandle handle(std::move(callback));
  Library::PerfettoDynamicEventInstantWith(category, name, s_callback(), handle.Value());
}

// Runs inside a ...With call, on the handle that call passed as its last argument.
void PerfettoHelper::PerfettoEventCallbackImplementation(std::intptr_t data, std::intptr_t context) {
  std::shared_ptr<ArgumentCallback> callback;
  {
    CallbackHandles& handles = Handles();
    // The lock covers the lookup only. Held during the callback, it would block a callback that
    // opens another ...With event or asks for LiveCallbackCount, since std::mutex is not
    // recursive.
    std::lock_guard lock(handles.mutex);
    auto it = handles.live.find(data);
    if (it != handles.live.end()) callback = it->second;
  }
  // An empty std::function counts as missing too, so it raises the same std::bad_cast as an
  // unknown handle.
  if (!callback || !*callback) throw std::bad_cast();
  (*callback)(context);
}

// Nested events add up: when a callback with handle 1 opens another ...With event, that one gets
// handle 2, and the count is 2 until the inner call returns.
std::size_t PerfettoHelper::LiveCallbackCount() {
  CallbackHandles& handles = Handles();
  std::lock_guard lock(handles.mutex);
  return handles.live.size();
}

// The name is registered here, once, so that Auto() passes only an integer each time.
PerfettoHelper::SimulationProfilerMarker::SimulationProfilerMarker(std::string_view name)
    : m_name(PerfettoRegisterName(name)), m_vivideProfilerMarker(name) {}

PerfettoHelper::SimulationProfilerMarker::AutoScope PerfettoHelper::SimulationProfilerMarker::Auto() const {
  // The slice begins before the scope exists, because the scope's destructor ends a slice without
  // checking that one was begun.
  PerfettoSimulationEventBegin(m_name);
  return AutoScope(m_vivideProfilerMarker);
}

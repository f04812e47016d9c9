#pragma once
// The entry points of the native trace library, served in-process by TraceRecorder.
//
// Three tracks: simulation, presentation, and a dynamic track addressed by an integer category.
// Names are registered once and referred to by id. Texts are NUL-terminated UTF-8, bools pass
// as 0 or 1. The ...With entries call `callback(data, context)` synchronously, zero or more
// times, before they return; the callback adds arguments to the event through the
// PerfettoEventAdd... entries with that context. Nothing is recorded unless tracing was started.

#include <cstdint>

namespace VORN::Platform::TraceLibrary {

using EventCallback = void (*)(std::intptr_t data, std::intptr_t context);

void PerfettoInitialize();
void PerfettoStartTracing(std::int32_t bufferSizeKb);
// Stops tracing; writes the recorded events as JSON to `outputFilename` unless it is empty.
// Returns the number of events recorded, or -1 when the file could not be written.
std::int32_t PerfettoStopTracing(const char* outputFilename);
std::int32_t PerfettoRegisterName(const char* name);

void PerfettoSimulationEventBegin(std::int32_t name);
void PerfettoPresentationEventBegin(std::int32_t name);
void PerfettoSimulationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value);
void PerfettoPresentationEventBeginWithInteger(std::int32_t name, std::int32_t key, std::int32_t value);
void PerfettoSimulationEventEnd();
void PerfettoPresentationEventEnd();
void PerfettoSimulationCounter(std::int32_t name, double value);
void PerfettoPresentationCounter(std::int32_t name, double value);
void PerfettoDynamicEventBegin(std::int32_t category, std::int32_t name);
void PerfettoDynamicEventEnd(std::int32_t category);
void PerfettoDynamicCounter(std::int32_t category, std::int32_t name, double value);

void PerfettoSimulationEventBeginWith(std::int32_t name, EventCallback callback, std::intptr_t data);
void PerfettoPresentationEventBeginWith(std::int32_t name, EventCallback callback, std::intptr_t data);
void PerfettoSimulationEventInstantWith(std::int32_t name, EventCallback callback, std::intptr_t data);
void PerfettoPresentationEventInstantWith(std::int32_t name, EventCallback callback, std::intptr_t data);
void PerfettoDynamicEventBeginWith(std::int32_t category, std::int32_t name, EventCallback callback,
                                   std::intptr_t data);
void PerfettoDynamicEventInstantWith(std::int32_t category, std::int32_t name, EventCallback callback,
                                     std::intptr_t data);

void PerfettoEventAddBool(std::intptr_t context, std::int32_t name, std::int32_t value);
void PerfettoEventAddInteger(std::intptr_t context, std::int32_t name, std::int32_t value);
void PerfettoEventAddDouble(std::intptr_t context, std::int32_t name, double value);
void PerfettoEventAddString(std::intptr_t context, std::int32_t name, const char* value);

}  // namespace VORN::Platform::TraceLibrary

#pragma once
// A UTC time in the sortable form "2024-03-05T07:08:09" (whole seconds, no zone), as the shell
// writes it into crash reports, analytics and the scripts' time calls. Safe on any thread.

#include <chrono>
#include <string>

namespace VORN::BrackMoor {

std::string SortableUtcText(std::chrono::system_clock::time_point time);

}  // namespace VORN::BrackMoor

#pragma once
// `vorn serve --publish`: level folders packed as signed, encrypted packages and published on the
// content platform stand-in, one project each.

#include <functional>
#include <string>
#include <vector>

#include "platform/servers/ContentPlatform.h"

namespace VORN::App {

// The bundled sample level ("levels/sample" in the working folder or above the program), or
// empty when there is none.
std::string FindSampleLevel();

// Publishes each folder as project 1, 2, ... (named after the folder, with a picture), printing
// one line each. Throws std::runtime_error naming the folder that could not be packed.
void PublishLevels(Platform::Servers::ContentPlatform& platform, const std::vector<std::string>& folders,
                   const std::function<void(const std::string&)>& print);

}  // namespace VORN::App

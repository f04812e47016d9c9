#pragma once
// The sample published on the loopback content platform as `vorn serve` publishes it
// (PublishSample.cpp, which compiles alone: the package format and its schema stay out of the
// test files that publish).

namespace VORN::Platform::Servers {
class LocalServices;
}

namespace VORN::Testing {

// Project 1, named after its folder.
void PublishSample(Platform::Servers::LocalServices& services);

}  // namespace VORN::Testing

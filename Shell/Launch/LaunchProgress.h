#pragma once
// Where the kernel's initialisation sits on the launch page's progress bar: its 0..1 progress
// maps to 0.2..0.8 of the bar (the scripts' initialisation takes the rest up to 1).

namespace VORN::BrackMoor {

constexpr float KernelLaunchProgress(float kernelProgress) noexcept { return 0.2f + 0.6f * kernelProgress; }

}  // namespace VORN::BrackMoor

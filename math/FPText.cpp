// Text forms of FP: the value as a float, for display only.

#include "math/FP.h"
#include "math/NumberText.h"

namespace VORN::Engine::Common::FixedPointMath {

std::string FP::ToString() const { return FormatSingle(AsFloat(), "G7"); }

std::string FP::ToString(const NumberFormat& provider) const { return FormatSingle(AsFloat(), "G7", provider); }

std::string FP::ToString(std::string_view format) const { return FormatSingle(AsFloat(), format); }

}  // namespace VORN::Engine::Common::FixedPointMath

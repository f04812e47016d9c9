// Placeholder bodies: the number formats come next.
#include "Engine/Ui/InGame/NumberFormat.h"

#include <stdexcept>

namespace VORN::Engine::Ui::NumberFormat {

std::string FormatDefault(double) { throw std::logic_error("number formats are not built yet"); }
std::string FormatNumber(double, std::string_view) { throw std::logic_error("number formats are not built yet"); }
std::string FormatKMB(double, std::int32_t) { throw std::logic_error("number formats are not built yet"); }
std::string FormatFixedPoint(double, std::int32_t) { throw std::logic_error("number formats are not built yet"); }
std::string FormatNumeric(double, std::string_view) { throw std::logic_error("number formats are not built yet"); }

}  // namespace VORN::Engine::Ui::NumberFormat

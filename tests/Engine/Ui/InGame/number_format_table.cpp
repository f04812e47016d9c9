// Reads lines "<number>\t<format>" from standard input (the number in its shortest round-trip
// text) and writes one line per input: the UI binding formatter's text, or "error: " and the
// message. The number-format comparison with Python runs it.
#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "Engine/Ui/InGame/NumberFormat.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cout << "error: no tab\n";
      continue;
    }
    const std::string_view text(line.data(), tab);
    double value = 0;
    // nan and inf are read as such; from_chars is independent of the C locale.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
      std::cout << "error: bad number\n";
      continue;
    }
    try {
      std::cout << VORN::Engine::Ui::NumberFormat::FormatNumber(value, std::string_view(line).substr(tab + 1)) << '\n';
    } catch (const std::exception& e) {
      std::cout << "error: " << e.what() << '\n';
    }
  }
  return 0;
}

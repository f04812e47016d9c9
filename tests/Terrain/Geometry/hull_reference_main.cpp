// Reads point sets from standard input, one per line as "x0 y0 x1 y1 ...", and writes the
// convex hull of each on its own line in the same form, for comparison against an outside
// implementation (hull_reference_test.py).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Terrain/Geometry/Hull.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::vector<VORN::Platform::Vector2> points;
    float x = 0.0f, y = 0.0f;
    while (in >> x >> y) points.push_back({x, y});
    const auto hull = VORN::GraphicUtils::Hull::ConvexHull(points);
    std::string out;
    char buffer[64];
    for (const auto& p : hull) {
      std::snprintf(buffer, sizeof buffer, "%.9g %.9g ", static_cast<double>(p.x), static_cast<double>(p.y));
      out += buffer;
    }
    std::cout << out << '\n';
  }
  return 0;
}

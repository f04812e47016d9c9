#pragma once
// Forward declarations of the road library's types.

namespace VORN::RoadSystem {

struct Node;
struct Edge;
class Util;

}  // namespace VORN::RoadSystem

#pragma once
// The data-path walk over a protobuf message (see DataPathApi.cpp) and the deprecation notice.

#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"

namespace google::protobuf {
class Message;
}

namespace VORN::Engine::Scripting {

struct DataPath {
  // Whether every step applies (an empty path is valid). Never changes `root`.
  static bool Validate(const google::protobuf::Message& root, const std::vector<std::string>& paths);
  // The number (as a double) or string at the end of the path. Raises "GetValueFromDataPath: [a.b]
  // is not a valid data path" or "... doesn't reference a number or string value". Never changes
  // `root`.
  static ScriptObject GetValue(const google::protobuf::Message& root, const std::vector<std::string>& paths);

  // The first call for a name in the run writes "[DEPRECATED-<start>] <name> is deprecated.
  // <message>": an error when `startTime` sorts before `errorThreshold` ("yyyy-MM-dd", 60 days
  // before today), else a warning.
  static void LogDeprecation(const std::string& name, const std::string& startTime, const std::string& message,
                             const std::string& errorThreshold);
  // The date 60 days before today (universal time), "yyyy-MM-dd".
  static std::string DeprecationErrorThreshold();
  static void ForgetDeprecationNotices();
};

}  // namespace VORN::Engine::Scripting

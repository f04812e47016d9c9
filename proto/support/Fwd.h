#pragma once
// Forward declarations of the protobuf support layer.

namespace google::protobuf {
class Message;
class Descriptor;
class FieldDescriptor;
}  // namespace google::protobuf

namespace VORN::Proto {

using Message = google::protobuf::Message;

enum class JsonError;
struct JsonResult;
struct JsonWriteOptions;
enum class FieldNames;
enum class PathTargetKind;
struct PathTarget;
struct FieldPathResult;
struct ScalarValue;

}  // namespace VORN::Proto

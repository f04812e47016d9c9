#include "proto/support/MessageTypes.h"

#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace VORN::Proto {

namespace Detail {
// Generated with the schema library: names every schema file, so that linking this layer
// registers all of them in the generated pool.
std::size_t SchemaFileCount();
}  // namespace Detail

const google::protobuf::Descriptor* FindMessageType(std::string_view fullName) {
  static const std::size_t files = Detail::SchemaFileCount();
  (void)files;
  return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(fullName));
}

std::unique_ptr<Message> NewMessage(const google::protobuf::Descriptor* type) {
  if (type == nullptr || type->file()->pool() != google::protobuf::DescriptorPool::generated_pool()) return nullptr;
  const Message* prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
  return prototype ? std::unique_ptr<Message>(prototype->New()) : nullptr;
}

std::unique_ptr<Message> NewMessage(std::string_view fullName) { return NewMessage(FindMessageType(fullName)); }

}  // namespace VORN::Proto

// The per-type tables: a field found by its number, swept over every number of every type the
// level data reaches, against the descriptor's own lookup as the oracle.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "proto/support/TypeInfo.h"
#include "vorn/engine/data.pb.h"
#include "vorn_test/layer.pb.h"

namespace VORN::Proto::Detail {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// `root` and every message type reachable from it.
std::vector<const Descriptor*> Reachable(const Descriptor* root) {
  std::vector<const Descriptor*> order{root};
  std::set<const Descriptor*> seen{root};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (int k = 0; k < order[i]->field_count(); ++k) {
      const Descriptor* type = order[i]->field(k)->message_type();
      if (type != nullptr && seen.insert(type).second) order.push_back(type);
    }
  }
  return order;
}

// Every number up to past the highest, the numbers around the table's end, and the extremes.
void ExpectLookupsMatchTheDescriptor(const Descriptor* descriptor) {
  SCOPED_TRACE(descriptor->full_name());
  const TypeInfo& info = GetTypeInfo(descriptor);
  int highest = 0;
  for (int k = 0; k < descriptor->field_count(); ++k) highest = std::max(highest, descriptor->field(k)->number());
  std::vector<int> numbers = {-1, 1023, 1024, 1025, FieldDescriptor::kMaxNumber, FieldDescriptor::kMaxNumber + 1};
  for (int n = 0; n <= highest + 1; ++n) numbers.push_back(n);
  for (int n : numbers) {
    const FieldDescriptor* expected = descriptor->FindFieldByNumber(n);
    const FieldInfo* found = info.ByNumber(n);
    ASSERT_EQ(found != nullptr, expected != nullptr) << "number " << n;
    if (found != nullptr) {
      EXPECT_EQ(found->field, expected) << "number " << n;
    }
  }
}

TEST(TypeInfoNumbers, EveryNumberOfEveryLevelDataTypeFindsItsField) {
  // The catalog types number their template fields 1000 and above, past a dense range.
  for (const Descriptor* type : Reachable(vorn::engine::proto::DataFile::descriptor())) ExpectLookupsMatchTheDescriptor(type);
}

TEST(TypeInfoNumbers, EveryNumberOfTheTestTypesFindsItsField) {
  for (const Descriptor* type : Reachable(vorn::test::Record::descriptor())) ExpectLookupsMatchTheDescriptor(type);
}

}  // namespace
}  // namespace VORN::Proto::Detail

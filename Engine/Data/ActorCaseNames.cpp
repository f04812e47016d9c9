/*
 * Turns a protobuf oneof case number into its field's PascalCase name, read from the schema's
 * descriptor at run time, so a field added to either oneof needs no change here.
 */
#include "Engine/Data/ActorCaseNames.h"

#include <cctype>
#include <string_view>

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

namespace {

// The field name in PascalCase: underscores dropped, the first letter and each letter after an
// underscore upper-cased.
std::string PascalCase(std::string_view name) {
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

std::string CaseName(const google::protobuf::OneofDescriptor* oneof, int number) {
  // An unset oneof has case 0, which is never a field number, so it falls through to "None".
  for (int i = 0; i < oneof->field_count(); ++i)
    if (oneof->field(i)->number() == number) return PascalCase(oneof->field(i)->name());
  return "None";
}

}  // namespace

std::string TermCaseName(pb::ActorTerm::OneofTermTypeCase termCase) {
  // Looked up once, on the first call.
  static const auto* oneof = pb::ActorTerm::descriptor()->FindOneofByName("oneof_term_type");
  return CaseName(oneof, termCase);
}

std::string ActorKindName(pb::Actor::OneofActorTypeCase kindCase) {
  static const auto* oneof = pb::Actor::descriptor()->FindOneofByName("oneof_actor_type");
  return CaseName(oneof, kindCase);
}

}  // namespace VORN::Engine::Data

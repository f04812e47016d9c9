#pragma once
// Formula evaluation of the validator job over blob records: one GetValue per record kind, all
// taking the record by reference (a formula record is tens of kilobytes; a copy per level of
// recursion would exhaust the stack). A kind beyond the schema is reported once as a data error
// and its node gives a neutral value (Int32 0; Bool false for an unknown comparison).

#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"

namespace VORN::Engine::Data {

class BlobExpressionEvaluator {
 public:
  using Expressions = ProtoBlobAsset::ValidatorExpressions;

  explicit BlobExpressionEvaluator(ValidateValidatorJob& job) noexcept : m_job(job) {}

  BlobValue GetValue(const Expressions::Expression& expression);
  BlobValue GetValue(const Expressions::Value& value);

 private:
  BlobValue GetValue(const Expressions::AddExpression& add);
  BlobValue GetValue(const Expressions::MultiplyExpression& multiply);
  BlobValue GetValue(const Expressions::DivideExpression& divide);
  BlobValue GetValue(const Expressions::SubtractExpression& subtract);
  BlobValue GetValue(const Expressions::SubtractExpression::ChildExpression& child);
  BlobValue GetValue(const Expressions::CompareExpression& compare);
  BlobValue GetValue(const Expressions::CompareExpression::ChildExpression& child);
  BlobValue GetValue(const Expressions::LogicNotExpression& logicNot);
  BlobValue GetValue(const Expressions::LogicAndExpression& logicAnd);
  BlobValue GetValue(const Expressions::LogicOrExpression& logicOr);
  BlobValue GetValue(const Expressions::NamedExpression& named);
  BlobValue GetValue(const Expressions::IfExpression& ifExpression);
  BlobValue GetRandomValue(const Expressions::RandomValue& random);
  static BlobValue FromProto(const Expressions::ConstantValue& constant);

  // The entity of a UnitLocation: the caster always, the source or target when it is a unit.
  bool SelectUnit(std::int32_t unitLocation, Platform::Ecs::Entity& entity) const;
  // `read` of the component that the world reader `get` gives for the unit of `unitLocation`;
  // Double 0 without the unit or the component.
  template <class Get, class Read>
  BlobValue ReadUnit(std::int32_t unitLocation, Get get, Read read) const;

  ValidateValidatorJob& m_job;
};

}  // namespace VORN::Engine::Data

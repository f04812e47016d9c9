// The protobuf support layer against its baselines, measured in the same run:
// - JSON parse and write of a large formula message, against parsing the same text with the
//   JSON library alone (a document tree, no schema);
// - JSON parse of a map named once per entry in one object ({"m":{"k0":..},"m":{"k1":..},..}),
//   against the same entries given under one member: both must grow linearly;
// - binary parse (with map-key resolution and unknown-field ordering), against protobuf's own
//   ParseFromString of the same bytes.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"
#include "vorn/engine/expression.pb.h"

namespace {

using VE = vorn::engine::proto::ValidatorExpressions;

// One formula of every node kind, about 60 nodes.
void FillFormula(VE::Expression& e, int seed) {
  // The whole formula hangs under one if node: a compare as its condition, five entries in its
  // values and three in its else values. The trailing underscore is protobuf's, since if is a C++
  // keyword.
  auto* ifNode = e.mutable_if_();
  auto* compare = ifNode->mutable_condition()->mutable_compare();
  compare->mutable_left()->mutable_value()->mutable_health_fraction()->set_unit(VE::TARGET_UNIT);
  compare->set_op(VE::CompareExpression::LESS_THAN);
  // Seeds cycle through 0, 0.25, 0.5 and 0.75; seed 6 gives 0.25 * 2 = 0.5.
  compare->mutable_right()->mutable_value()->mutable_constant()->set_double_value(0.25 * (seed % 4));
  auto* values = ifNode->mutable_values();
  auto* product = values->add_expressions()->mutable_multiply();
  product->add_expressions()->mutable_value()->mutable_damage_amount()->set_multiplier(1.5);
  product->add_expressions()->mutable_value()->mutable_constant()->set_int32_value(seed);
  auto* named = values->add_expressions();
  // Names repeat every 17 seeds: seeds 1 and 18 both give bonus_1.
  named->mutable_named_expression()->set_name("bonus_" + std::to_string(seed % 17));
  named->set_comment("scaled by level");
  auto* sub = values->add_expressions()->mutable_subtract();
  auto* div = sub->mutable_left()->mutable_divide();
  div->mutable_left()->mutable_tag_count()->set_tag_name("burning");
  // Calling the mutable accessor is enough: it marks the submessage present, so the node is
  // written even though none of its fields are set. The mana, shield and critical hit nodes rely
  // on the same.
  div->mutable_right()->mutable_unit_level();
  sub->mutable_right()->mutable_multiply()->add_expressions()->mutable_value()->mutable_mana();
  auto* power = values->add_expressions()->mutable_exponent();
  power->mutable_base()->mutable_shield();
  power->mutable_power()->mutable_add_expressions()->add_expressions()->mutable_value()->mutable_max_shield();
  auto* modulo = values->add_expressions()->mutable_modulo();
  modulo->mutable_left()->mutable_behavior_stack_count()->set_behavior("rage");
  auto* cooldown = modulo->mutable_right()->mutable_unit_ability_cooldown();
  cooldown->set_ability("slam");
  cooldown->set_use_cooldown_period(seed % 2 == 0);
  auto* orNode = ifNode->mutable_else_values()->add_expressions()->mutable_logic_or();
  orNode->add_expressions()->mutable_logic_not()->mutable_expression()->mutable_compare()->set_op(VE::CompareExpression::EQUAL);
  auto* andNode = orNode->add_expressions()->mutable_logic_and();
  andNode->add_expressions()->mutable_value()->mutable_effect_critical_hit();
  andNode->add_expressions()->mutable_value()->mutable_upgrade_level()->set_data_upgrade("armor");
  auto* random = ifNode->mutable_else_values()->add_expressions()->mutable_value()->mutable_random();
  // For the seeds used here, from 0 up, max stays above min: seed 5 gives 5 to 16. Both calls
  // reach the same submessage, so the second does not replace the first.
  random->mutable_int32_value()->set_min(seed);
  random->mutable_int32_value()->set_max(seed * 3 + 1);
  auto* range = ifNode->mutable_else_values()->add_expressions()->mutable_value()->mutable_random()->mutable_double_value();
  range->set_min(-0.5);
  range->set_max(1e6 + seed);
  e.set_comment("formula " + std::to_string(seed));
}

// One set of formulas in three forms, so that a layer benchmark and its baseline work on the same
// data.
struct Fixture {
  VE::AddExpression message;
  std::string json;
  std::string bytes;

  Fixture() {
    for (int i = 0; i < 2000; ++i) FillFormula(*message.add_expressions(), i);
    // Both encodings are taken from the finished message; a formula added after this point would
    // be missing from them.
    json = VORN::Proto::ToJson(message);
    bytes = VORN::Proto::ToBinary(message);
  }
};

// The fixture is built on the first call and then shared read-only. Callers fetch it before their
// timed loop, so building it is not measured.
const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

void BM_JsonParse_Layer(benchmark::State& state) {
  const Fixture& f = Data();
  // Declared outside the loop, so constructing and destroying the message is not timed.
  VE::AddExpression m;
  for (auto _ : state) {
    const VORN::Proto::JsonResult r = VORN::Proto::ParseJson(f.json, m);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.json.size()));
}

void BM_JsonParse_JsonLibraryOnly(benchmark::State& state) {
  const Fixture& f = Data();
  for (auto _ : state) {
    // The document lives for one iteration, so freeing its tree is part of the measured time.
    nlohmann::json doc = nlohmann::json::parse(f.json);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.json.size()));
}

void BM_JsonWrite_Layer(benchmark::State& state) {
  const Fixture& f = Data();
  std::string out;
  for (auto _ : state) {
    // AppendJson adds to the string, so without this the text would pile up over the iterations.
    // Clearing normally keeps the capacity, which spares later iterations most of the allocation.
    out.clear();
    VORN::Proto::AppendJson(f.message, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.json.size()));
}

void BM_JsonWrite_JsonLibraryOnly(benchmark::State& state) {
  const Fixture& f = Data();
  // Parsed before the loop, so that only the dump is timed.
  const nlohmann::json doc = nlohmann::json::parse(f.json);
  for (auto _ : state) {
    std::string out = doc.dump();
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the fixture's text rather than the dump's own length, so both write benchmarks divide
  // the same byte count by their time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.json.size()));
}

// The level data's named-formula map with state.range(0) entries, written either as one member
// holding them all or as one member per entry (the member repeated: the map accumulates).
std::string FormulaMapJson(int entries, bool memberPerEntry) {
  std::string text = "{";
  for (int i = 0; i < entries; ++i) {
    // In the repeated form the separator closes the map's object and opens it again under the same
    // name. Two entries give
    // {"expressions":{"f0":{"comment":"c"}},"expressions":{"f1":{"comment":"c"}}}, against a plain
    // comma between f0 and f1 in the other form.
    if (i > 0) text += memberPerEntry ? "},\"expressions\":{" : ",";
    if (i == 0) text += "\"expressions\":{";
    text += "\"f" + std::to_string(i) + "\":{\"comment\":\"c\"}";
  }
  // With no entries the member was never opened, so one brace closes the text and the result is
  // {}.
  text += entries > 0 ? "}}" : "}";
  return text;
}

void JsonParseFormulaMap(benchmark::State& state, bool memberPerEntry) {
  const std::string json = FormulaMapJson(static_cast<int>(state.range(0)), memberPerEntry);
  vorn::engine::proto::DataFile m;
  for (auto _ : state) {
    const VORN::Proto::JsonResult r = VORN::Proto::ParseJson(json, m);
    // The keys f0, f1 and so on are distinct, so the map must end with one entry for each. A
    // parser that kept just the last repeated member would leave 1 instead of 2000.
    if (!r.ok() || m.expressions_size() != state.range(0)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(json.size()));
}

// Both forms hold the same entries, but the repeated one spends 16 more bytes on each entry after
// the first. Compare the times, not the bytes per second.
void BM_JsonParse_MapMemberPerEntry(benchmark::State& state) { JsonParseFormulaMap(state, true); }
void BM_JsonParse_MapInOneMember(benchmark::State& state) { JsonParseFormulaMap(state, false); }

void BM_BinaryParse_Layer(benchmark::State& state) {
  const Fixture& f = Data();
  VE::AddExpression m;
  for (auto _ : state) {
    const bool ok = VORN::Proto::ParseBinary(f.bytes, m);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.bytes.size()));
}

void BM_BinaryParse_Protobuf(benchmark::State& state) {
  const Fixture& f = Data();
  VE::AddExpression m;
  for (auto _ : state) {
    // ParseFromString clears the message first, so entries do not add up over the iterations.
    const bool ok = m.ParseFromString(f.bytes);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.bytes.size()));
}

BENCHMARK(BM_JsonParse_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_JsonLibraryOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_JsonLibraryOnly)->Unit(benchmark::kMillisecond);
// Ten times the entries, so linear growth shows as about ten times the time between the two
// arguments.
BENCHMARK(BM_JsonParse_MapMemberPerEntry)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_MapInOneMember)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryParse_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryParse_Protobuf)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, which has to stand outside the unnamed namespace.
BENCHMARK_MAIN();

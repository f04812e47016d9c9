// User data compiled to Lua: the text for the typed records of a level, the resolving passes
// that write referenced instances first, number formats, and names and strings from hostile
// data that must stay data.
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Scripting/Compiler/LuaSyntaxCheck.h"
#include "Engine/Scripting/Compiler/LuaText.h"
#include "tests/Engine/Scripting/CompilerTesting.h"

namespace VORN::Testing {
namespace {

std::string Record(const std::string& type, const std::string& propertiesJson) {
  return R"({"object": {"userDataType": ")" + type + R"(", "value": {"properties": [)" + propertiesJson + "]}}}";
}
std::string Property(const std::string& name, const std::string& valueJson) {
  return R"({"name": ")" + name + R"(", "value": )" + valueJson + "}";
}
std::string NumberValue(double value) { return R"({"number": {"value": )" + std::to_string(value) + "}}"; }
std::string Reference(const std::string& text) { return R"({"referencingUserDataValue": ")" + text + R"("})"; }

std::string Compile(const std::string& valuesJson, std::vector<std::string>* warnings = nullptr) {
  const Compiled compiled = CompileUserData(ParseData(R"({"userDataValues": )" + valuesJson + "}"));
  EXPECT_TRUE(compiled.errors.empty());
  if (warnings != nullptr) *warnings = compiled.warnings;
  return compiled.text;
}

TEST(UserDataCompiler, InstancesAreWrittenAfterTheDefaultTheyReferTo) {
  std::vector<std::string> warnings;
  const std::string text = Compile(R"({"T": {"instances": {
      "i1": )" + Record("T", Property("hp", NumberValue(5)) + "," + Property("armor", Reference("default"))) + R"(,
      "default": )" + Record("T", Property("hp", NumberValue(1)) + "," + Property("armor", NumberValue(0.5))) + "}}}",
                                   &warnings);
  EXPECT_EQ(text,
            "customData = {}\n"
            "customData[\"T\"]={}\n"
            "customData[\"T\"][\"instance\"]={}\n"
            "customData[\"T\"][\"default\"]={[\"hp\"]=1,[\"armor\"]=0.5}\n"
            "customData[\"T\"][\"instance\"][\"i1\"]={[\"hp\"]=5,[\"armor\"]=customData[\"T\"][\"default\"][\"armor\"]}\n");
  EXPECT_TRUE(warnings.empty());
  LuaState lua;
  ASSERT_EQ(lua.Run(text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.T.instance.i1.armor"), "0.5");

  EXPECT_EQ(Compile("{}"), "customData = {}\n");
  EXPECT_EQ(Compile(R"({"Empty": {}})"), "customData = {}\ncustomData[\"Empty\"]={}\ncustomData[\"Empty\"][\"instance\"]={}\n");
}

TEST(UserDataCompiler, FieldsOfEveryKind) {
  const std::pair<std::string, std::string> cases[] = {
      {Record("T", ""), R"({})"},
      {R"({"object": {"userDataType": "T"}})", R"({})"},
      {Record("T", Property("l", R"({"listOfNumbers": {}})")), R"({["l"]={}})"},
      {Record("T", Property("s", R"({"string": {"value": "say \"hi\""}})")), R"({["s"]="say \"hi\""})"},
      {Record("T", Property("l", R"({"listOfStrings": {"items": [{"value": "a\"b"}, {}]}})")), R"({["l"]={"a\"b",nil}})"},
      {Record("T", Property("b", R"({"boolean": {"value": false}})") + "," + Property("l", R"({"listOfBooleans": {"items": [{"value": true}]}})")),
       R"({["b"]=false,["l"]={true}})"},
      {Record("T", Property("l", R"({"listOfNumbers": {"items": [{"value": 1}, {"value": 2}, {"referencingUserDataValue": "default"}]}})")),
       R"({["l"]={1,2,customData["T"]["default"]["l"][3]}})"},
      {Record("T", Property("r", Reference("nothing"))), R"({["r"]=nil})"},
      {Record("T", Property("r", Reference("T.default"))), R"({["r"]=customData["T"]["default"]})"},
      {Record("T", Property("o", Record("U", Property("x", NumberValue(1))))), R"({["o"]={["x"]=1}})"},
      {Record("T", Property("o", R"({"listOfObjects": {"items": [{"value": {"userDataType": "U", "value": {"properties": [)" +
                                     Property("x", NumberValue(2)) + R"(]}}}, {"referencingUserDataValue": "default"}]}})")),
       R"({["o"]={{["x"]=2},customData["T"]["default"]["o"][2]}})"},
      {Record("T", Property("none", "{}") + "," + R"({"name": "absent"})"), R"({})"},
  };
  for (const auto& [instance, fields] : cases) {
    std::vector<std::string> warnings;
    const std::string text = Compile(R"({"T": {"instances": {"default": )" + Record("T", "") + R"(, "x": )" + instance + "}}}", &warnings);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_EQ(lines[4], "customData[\"T\"][\"instance\"][\"x\"]=" + fields) << instance;
    EXPECT_TRUE(warnings.empty()) << instance;
    EXPECT_EQ(Engine::Data::CheckLuaSyntax(text, "UserData"), std::nullopt) << text;
  }
}

TEST(UserDataCompiler, NumbersUseFifteenSignificantDigitsAndLuaForms) {
  const std::pair<double, std::string> cases[] = {
      {3, "3"},           {0.5, "0.5"},        {0.0001, "0.0001"}, {123.456, "123.456"}, {1e15, "1E+15"},
      {1e-5, "1E-05"},    {-2.25, "-2.25"},    {0.1 + 0.2, "0.3"}, {123456789012345678.0, "1.23456789012346E+17"},
      {1e300, "1E+300"},  {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::quiet_NaN(), "0/0"},
      {std::numeric_limits<double>::infinity(), "1/0"},
      {-std::numeric_limits<double>::infinity(), "-1/0"},
  };
  LuaState lua;
  for (const auto& [value, text] : cases) {
    std::string written;
    Engine::Data::AppendLuaNumber(written, value);
    EXPECT_EQ(written, text);
    ASSERT_EQ(lua.Run("n = " + written, "number"), "");
    if (std::isnan(value)) {
      EXPECT_EQ(lua.Eval("n ~= n"), "true");
    } else if (std::isinf(value)) {
      EXPECT_EQ(lua.Eval("n"), value > 0 ? "inf" : "-inf");
    }
  }
}

TEST(UserDataCompiler, UnresolvableReferencesAreWrittenLastAfterOneWarning) {
  std::vector<std::string> warnings;
  const std::string text = Compile(R"({"T": {"instances": {
      "a": )" + Record("T", Property("r", Reference("T.instance.b.x"))) + R"(,
      "b": )" + Record("T", Property("r", Reference("T.instance.a.x"))) + R"(,
      "c": )" + Record("T", Property("l", R"({"listOfNumbers": {"items": [{"referencingUserDataValue": "T.default"}]}})")) + R"(,
      "d": )" + Record("T", Property("x", NumberValue(4))) + "}}}",
                                   &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"Found some invalid data"});
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3], R"(customData["T"]["instance"]["d"]={["x"]=4})");
  EXPECT_EQ(lines[4], R"(customData["T"]["instance"]["a"]={["r"]=customData["T"]["instance"]["b"]["x"]})");
  EXPECT_EQ(lines[5], R"(customData["T"]["instance"]["b"]={["r"]=customData["T"]["instance"]["a"]["x"]})");
  EXPECT_EQ(lines[6], R"(customData["T"]["instance"]["c"]={["l"]={customData["T"]["default"]}})");
  LuaState lua;
  EXPECT_NE(lua.Run(text, "UserData"), "");  // a reads b before b exists: Lua reports it
}

// A dash in a type or instance name must not make one instance pass for another.
TEST(UserDataCompiler, ReferencesWaitForExactlyTheInstanceTheyName) {
  std::vector<std::string> warnings;
  const std::string text = Compile(R"({
      "a-b": {"instances": {"c": )" + Record("a-b", Property("x", NumberValue(1))) + R"(}},
      "a": {"instances": {
        "user": )" + Record("a", Property("r", Reference("a.instance.b-c.x"))) + R"(,
        "b-c": )" + Record("a", Property("x", NumberValue(2))) + "}}}",
                                   &warnings);
  EXPECT_TRUE(warnings.empty());
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[7], R"(customData["a"]["instance"]["user"]={["r"]=customData["a"]["instance"]["b-c"]["x"]})");
  LuaState lua;
  ASSERT_EQ(lua.Run(text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.a.instance.user.r"), "2");
}

TEST(UserDataCompiler, ListItemsReferToOtherInstancesByLookupPath) {
  const std::string text = Compile(R"({"T": {"instances": {
      "a": )" + Record("T", Property("l", R"({"listOfStrings": {"items": [{"referencingUserDataValue": "T.instance.b.name"}]}})")) + R"(,
      "b": )" + Record("T", Property("name", R"({"string": {"value": "bee"}})")) + "}}}");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], R"(customData["T"]["instance"]["a"]={["l"]={customData["T"]["instance"]["b"]["name"]}})");
  LuaState lua;
  ASSERT_EQ(lua.Run(text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.T.instance.a.l[1]"), "bee");
}

TEST(UserDataCompiler, RecordsInsideADefaultInstanceTakeTheirOwnTypesDefaults) {
  const std::string text = Compile(R"({
      "T": {"instances": {"default": )" + Record("T", Property("o", Record("U", Property("hp", Reference("default"))))) + R"(}},
      "U": {"instances": {"default": )" + Record("U", Property("hp", NumberValue(7))) + "}}}");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], R"(customData["U"]["default"]={["hp"]=7})");
  EXPECT_EQ(lines[6], R"(customData["T"]["default"]={["o"]={["hp"]=customData["U"]["default"]["hp"]}})");
  LuaState lua;
  ASSERT_EQ(lua.Run(text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.T.default.o.hp"), "7");
}

// The resolving passes as they read: each pass takes the queue's length n, tries n entries in
// queue order, writes those whose references are all written and queues the others again;
// after a pass that writes nothing, the rest is written in queue order. The compiler plays the
// same passes without going over every waiting instance in each; over random reference graphs
// (chains both ways, cycles, references to nothing, duplicate names, list items that never
// resolve) it must write the instances in the order these passes give.
struct ModelInstance {
  std::string type, name;
  std::vector<std::pair<std::string, std::string>> refers;  // (type, name) of each instance it waits for
  bool unresolvable = false;                                 // a list item refers by two parts
};

std::vector<std::string> ModelPasses(const std::vector<ModelInstance>& instances, bool& warned) {
  std::deque<const ModelInstance*> queue;
  for (const ModelInstance& instance : instances) queue.push_back(&instance);
  std::set<std::pair<std::string, std::string>> written;
  std::vector<std::string> order;
  bool checking = true;
  warned = false;
  while (!queue.empty()) {
    const std::size_t count = queue.size();
    for (std::size_t i = 0; i < count; ++i) {
      const ModelInstance* entry = queue.front();
      queue.pop_front();
      bool ready = !entry->unresolvable;
      for (const auto& key : entry->refers) ready = ready && written.count(key) != 0;
      if (checking && !ready) {
        queue.push_back(entry);
        continue;
      }
      written.insert({entry->type, entry->name});
      order.push_back(entry->type + "/" + entry->name);
    }
    if (checking && queue.size() == count) {
      warned = true;
      checking = false;
    }
  }
  return order;
}

TEST(UserDataCompiler, InstancesComeOutInTheOrderOfTheResolvingPasses) {
  std::mt19937 random(20240613);
  for (int trial = 0; trial < 1000; ++trial) {
    const int count = 1 + static_cast<int>(random() % 24);
    std::vector<ModelInstance> model;
    DataFile data;
    for (const char* typeName : {"T", "U"}) {
      auto& type = *data.add_user_data_values();
      type.set_key(typeName);
      for (int i = 0; i < count; ++i) {
        if (random() % 2 != 0) continue;
        ModelInstance instance;
        instance.type = typeName;
        // Names repeat now and then, and some instances are their type's default.
        instance.name = random() % 8 == 0 ? "default" : "i" + std::to_string(random() % (count + 2));
        auto& entry = *type.mutable_value()->add_instances();
        entry.set_key(instance.name);
        auto& object = *entry.mutable_value()->mutable_object();
        object.set_user_data_type(typeName);
        auto& properties = *object.mutable_value()->mutable_properties();
        auto& own = *properties.Add();
        own.set_name("x");
        own.mutable_value()->mutable_number()->set_value(i);
        for (int r = static_cast<int>(random() % 4); r > 0; --r) {
          auto& property = *properties.Add();
          property.set_name("r" + std::to_string(r));
          const std::string other = random() % 2 == 0 ? "T" : "U";
          switch (random() % 6) {
            case 0:  // the default of the instance's own type
              property.mutable_value()->set_referencing_user_data_value("default");
              instance.refers.push_back({typeName, "default"});
              break;
            case 1:  // another type's default, by path
              property.mutable_value()->set_referencing_user_data_value(other + ".default.x");
              instance.refers.push_back({other, "default"});
              break;
            case 2: {  // a list item that names no instance: it never resolves
              auto* item = property.mutable_value()->mutable_list_of_numbers()->add_items();
              item->set_referencing_user_data_value(other + ".default");
              instance.unresolvable = true;
              break;
            }
            default: {  // an ordinary instance, which may not exist
              const std::string name = "i" + std::to_string(random() % (count + 2));
              property.mutable_value()->set_referencing_user_data_value(other + ".instance." + name + ".x");
              instance.refers.push_back({other, name});
              break;
            }
          }
        }
        model.push_back(std::move(instance));
      }
    }
    bool warned = false;
    const std::vector<std::string> expected = ModelPasses(model, warned);
    const Compiled compiled = CompileUserData(data);
    std::vector<std::string> order;
    for (const std::string& line : Lines(compiled.text)) {
      // customData["<type>"]["default"]={...} or customData["<type>"]["instance"]["<name>"]={...}
      const std::size_t type = line.find("[\"") + 2;
      const std::string typeName = line.substr(type, line.find('"', type) - type);
      const std::size_t rest = line.find("]", type) + 1;
      if (line.compare(rest, 12, "[\"default\"]=") == 0) {
        order.push_back(typeName + "/default");
      } else if (line.compare(rest, 12, "[\"instance\"]") == 0 && line.size() > rest + 12 && line[rest + 12] == '[') {
        const std::size_t name = rest + 14;
        order.push_back(typeName + "/" + line.substr(name, line.find('"', name) - name));
      }
    }
    ASSERT_EQ(order, expected) << "trial " << trial << "\n" << compiled.text;
    EXPECT_EQ(compiled.warnings, warned ? std::vector<std::string>{"Found some invalid data"} : std::vector<std::string>{})
        << "trial " << trial;
  }
}

// An instance stored under a type that no type key names would index a table that does not
// exist and stop the chunk there; the type gets its tables first.
TEST(UserDataCompiler, InstancesOfUndeclaredTypesAndValuesThatAreNotRecords) {
  const std::string text = Compile(R"({"T": {"instances": {
      "a": )" + Record("Other", Property("x", NumberValue(1))) + R"(,
      "n": {"number": {"value": 2}},
      "none": {}}}})");
  EXPECT_EQ(text,
            "customData = {}\ncustomData[\"T\"]={}\ncustomData[\"T\"][\"instance\"]={}\n"
            "customData[\"Other\"]={}\ncustomData[\"Other\"][\"instance\"]={}\n"
            "customData[\"Other\"][\"instance\"][\"a\"]={[\"x\"]=1}\n"
            "customData[\"T\"][\"instance\"][\"n\"]=2\n");
  LuaState lua;
  ASSERT_EQ(lua.Run(text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.Other.instance.a.x + customData.T.instance.n"), "3");
}

// Names, strings and references from level data can only ever be data: each is a Lua string
// literal, and Lua reads back exactly the bytes that were stored.
TEST(UserDataCompiler, HostileNamesAndStringsStayData) {
  const std::string hostile[] = {
      "\"]=1 os.exit() --", "]] os.exit() --[[", "\\\"); os.execute(\\\"x", "a\\nb", "line\nfeed", "\xFF\xC0 not UTF-8", "\\",
  };
  for (const std::string& raw : hostile) {
    // Built in memory: text that is not UTF-8 cannot travel through JSON.
    vorn::engine::proto::DataFile data;
    {
      auto& type = *data.add_user_data_values();
      type.set_key(raw);
      auto& instance = *type.mutable_value()->add_instances();
      instance.set_key(raw);
      auto& object = *instance.mutable_value()->mutable_object();
      object.set_user_data_type(raw);
      auto& property = *object.mutable_value()->add_properties();
      property.set_name(raw);
      property.mutable_value()->mutable_string()->set_value(raw);
      auto& second = *type.mutable_value()->add_instances();
      second.set_key("z");
      second.mutable_value()->mutable_object()->set_user_data_type(raw);
      auto& reference = *second.mutable_value()->mutable_object()->mutable_value()->add_properties();
      reference.set_name("r");
      reference.mutable_value()->set_referencing_user_data_value(raw + ".instance." + raw);
    }
    const Compiled compiled = CompileUserData(data);
    LuaState lua;
    // The reference may name a path that does not exist (a name holding a full stop splits),
    // which Lua reports when the line runs; nothing else may happen.
    lua.Run(compiled.text, "UserData");
    EXPECT_EQ(lua.Eval("escaped"), "false");
    const std::string key = Engine::Data::ToLuaQuotedString(raw);
    EXPECT_EQ(lua.Eval("customData[" + key + "].instance[" + key + "][" + key + "] == " + key), "true") << compiled.text;
  }
}

// Records nested deeper than Lua's parser takes stop at a nil; the rest of the instance stays.
TEST(UserDataCompiler, RecordsNestedTooDeeplyForLuaEndInNil) {
  DataFile data;
  auto& type = *data.add_user_data_values();
  type.set_key("T");
  auto& instance = *type.mutable_value()->add_instances();
  instance.set_key("deep");
  auto* value = instance.mutable_value();
  for (int i = 0; i < 200; ++i) {
    auto& properties = *value->mutable_object()->mutable_value()->mutable_properties();
    auto& next = *properties.Add();
    next.set_name("p");
    value = next.mutable_value();
    if (i == 0) {
      auto& kept = *properties.Add();
      kept.set_name("kept");
      kept.mutable_value()->mutable_number()->set_value(3);
    }
  }
  value->mutable_number()->set_value(1);
  const Compiled compiled = CompileUserData(data);
  EXPECT_EQ(compiled.errors, std::vector<std::string>{"User data value \"p\" is nested too deeply for Lua; written as nil."});
  LuaState lua;
  ASSERT_EQ(lua.Run(compiled.text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.T.instance.deep.kept"), "3");
  EXPECT_EQ(lua.Eval("customData.T.instance.deep.p.p.p ~= nil"), "true");
}

TEST(UserDataCompiler, InjectHandsOverTextThenName) {
  const Engine::Data::UserDataData userData(DataFile(), true);
  std::vector<std::pair<std::string, std::string>> seen;
  userData.inject([&](const std::string& text, const std::string& name) { seen.emplace_back(text, name); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"customData = {}\n", "UserData"}}));
}

TEST(UserDataCompiler, AKeyGivenTenThousandTimes) {
  // Duplicate entries in one map can come from code or from the binary form; each is written
  // in turn and the last one wins in Lua.
  DataFile data;
  auto& type = *data.add_user_data_values();
  type.set_key("T");
  for (int i = 0; i < 10000; ++i) {
    auto& instance = *type.mutable_value()->add_instances();
    instance.set_key("x");
    instance.mutable_value()->mutable_number()->set_value(i);
  }
  const Compiled compiled = CompileUserData(data);
  EXPECT_EQ(Lines(compiled.text).size(), 3u + 10000u);
  LuaState lua;
  ASSERT_EQ(lua.Run(compiled.text, "UserData"), "");
  EXPECT_EQ(lua.Eval("customData.T.instance.x"), "9999");
}

}  // namespace
}  // namespace VORN::Testing

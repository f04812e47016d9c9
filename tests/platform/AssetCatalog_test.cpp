/*
 * Loads assets through a catalogue whose entries name files under one temporary folder. The
 * catalogue tests write their files, fill a catalogue from JSON or with Add, start operations and
 * then read status and result from them. An operation finishes during Pump, or before the call
 * returns where the completion delay is set to 0, and it counts as active until it is released.
 * The last test needs no catalogue: it builds ObjectTemplate objects straight from JSON text.
 */
#include "platform/assets/AssetCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/assets/ObjectTemplate.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

// A component for the template test, found by its ComponentName, which equals the key under
// "components" in the template's JSON. FromJson reads with at(), which throws when "start" is
// absent, so a missing value cannot pass for the default 0.
struct Counter {
  static constexpr std::string_view ComponentName = "Counter";
  int start = 0;
  static std::shared_ptr<Counter> FromJson(const nlohmann::ordered_json& json) {
    auto c = std::make_shared<Counter>();
    c->start = json.at("start").get<int>();
    return c;
  }
};

// GoogleTest constructs a new fixture object for each test, so a file written by one test is never
// seen by another.
class AssetCatalogTest : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& content) {
    std::filesystem::path path = m_folder.Path() / relative;
    // An ofstream does not create missing folders, so without this a path such as "texts/a.txt"
    // would silently write nothing. A folder that already exists is no error.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // content is on disk before the test goes on. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << content;
  }

  ScopedDataFolder m_folder;  // a fresh temporary folder for the asset files
};

TEST_F(AssetCatalogTest, ReadsTheCatalogueAndRefusesEntriesThatLeaveTheFolder) {
  Write("catalog.json", R"({"assets": [
      {"address": "Texts/Intro.txt", "type": "TextAsset", "labels": ["intro", "texts"], "file": "t/intro.txt"},
      {"address": "Texts/Outro.txt", "type": "TextAsset", "labels": ["texts"]}]})");
  std::unique_ptr<AssetCatalog> catalog = AssetCatalog::FromFolder(m_folder.Path());
  // With a delay of 0 the operation below is done when the call returns, so this test never pumps.
  catalog->SetCompletionDelay(0);
  auto byLabel = catalog->LoadResourceLocationsAsync("texts");
  ASSERT_TRUE(byLabel.IsDone());
  ASSERT_EQ(byLabel.Result().size(), 2u);
  EXPECT_EQ(byLabel.Result()[0], (ResourceLocation{"Texts/Intro.txt", "TextAsset", "t/intro.txt"}));
  // The second entry gives no "file", so its address serves as the path. The results keep the
  // order of the entries.
  EXPECT_EQ(byLabel.Result()[1].File, "Texts/Outro.txt");
  byLabel.Release();

  struct Case {
    const char* json;
    const char* error;
  };
  // Pairs each refused text with its whole message. Entries are numbered from 0, so "../secret" in
  // the second entry is reported as entry 1. Where "file" is left out, as with "/etc/passwd" and
  // "a/./b", the address is used as the path and must pass the same check.
  const Case cases[] = {
      {"[]", "catalog.json: the root must be an object"},
      {"{\"assets\": {}}", "catalog.json: \"assets\" must be an array"},
      {R"({"assets": [{"type": "TextAsset"}]})", "catalog.json: entry 0: \"address\" must be a string"},
      {R"({"assets": [{"address": "a", "type": 3}]})", "catalog.json: entry 0: \"type\" must be a string"},
      {R"({"assets": [{"address": "a", "type": "T", "labels": [1]}]})",
       "catalog.json: entry 0: \"labels\" must be an array of strings"},
      {R"({"assets": [{"address": "a", "type": "T"}, {"address": "b", "type": "T", "file": "../secret"}]})",
       "catalog.json: entry 1: the file \"../secret\" is not a relative path inside the asset folder"},
      {R"({"assets": [{"address": "/etc/passwd", "type": "T"}]})",
       "catalog.json: entry 0: the file \"/etc/passwd\" is not a relative path inside the asset folder"},
      {R"({"assets": [{"address": "a/./b", "type": "T"}]})",
       "catalog.json: entry 0: the file \"a/./b\" is not a relative path inside the asset folder"},
      {R"({"assets": [{"address": "", "type": "T"}]})", "catalog.json: entry 0: the address is empty"},
      {"{\"assets\": [", "catalog.json: not valid JSON"},
  };
  for (const Case& c : cases) {
    AssetCatalog bad(m_folder.Path());
    bad.SetCompletionDelay(0);
    // Added before the refused text, to show below that a failed AddFromJson leaves existing
    // entries alone.
    bad.Add({"kept", "TextAsset", {}, "kept.txt"});
    try {
      bad.AddFromJson(c.json);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test.
      ADD_FAILURE() << c.json;
    } catch (const CatalogError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // All or nothing: entries before the refused one are not added; earlier ones stay.
    auto refused = bad.LoadResourceLocationsAsync("a");
    // The "../secret" case matters most here: its entry 0, with address "a", is valid by itself
    // and must still be absent.
    EXPECT_TRUE(refused.Result().empty()) << c.json;
    refused.Release();
    auto kept = bad.LoadResourceLocationsAsync("kept");
    EXPECT_EQ(kept.Result().size(), 1u) << c.json;
    kept.Release();
  }
  EXPECT_THROW(AssetCatalog::FromFolder(m_folder.Path() / "nowhere"), CatalogError);
}

TEST_F(AssetCatalogTest, SymbolicLinksThatLeadOutOfTheFolderAreRefused) {
  namespace fs = std::filesystem;
  // A sibling of the asset folder whose path starts with the same characters. A comparison of
  // leading text alone would count it as inside.
  const fs::path outside = m_folder.Path().string() + "-outside";
  fs::create_directories(outside / "dir");
  std::ofstream(outside / "secret.txt") << "secret";
  std::ofstream(outside / "dir" / "secret.txt") << "secret";
  std::ofstream(outside / "catalog.json") << R"({"assets": []})";
  Write("texts/a.txt", "alpha");
  fs::create_symlink(outside / "secret.txt", m_folder.Path() / "file-link.txt");
  fs::create_directory_symlink(outside / "dir", m_folder.Path() / "dir-link");
  fs::create_symlink("file-link.txt", m_folder.Path() / "chain.txt");            // inside, then out
  // A relative link target is resolved from the folder that holds the link, so "../" leads to the
  // sibling folder.
  fs::create_symlink("../" + outside.filename().string() + "/secret.txt", m_folder.Path() / "relative.txt");
  fs::create_symlink("texts/a.txt", m_folder.Path() / "alias.txt");               // stays inside
  fs::create_directory_symlink("texts", m_folder.Path() / "texts-alias");
  fs::create_symlink("missing.txt", m_folder.Path() / "dangling.txt");

  AssetCatalog catalog(m_folder.Path());
  catalog.SetCompletionDelay(0);
  // The reason is a part of the expected error text. Only the dangling link overrides the default,
  // because its target would lie inside the folder but does not exist.
  struct Case {
    const char* file;
    bool loads;
    const char* reason = "leads outside the asset folder";
  };
  const Case cases[] = {
      {"file-link.txt", false},     {"dir-link/secret.txt", false}, {"chain.txt", false},
      {"relative.txt", false},      {"dangling.txt", false, "no file"}, {"alias.txt", true},
      {"texts-alias/a.txt", true},
  };
  for (const Case& c : cases) {
    // The location is passed directly and the catalogue has no entries, so the links are judged
    // when the file is loaded.
    auto load = catalog.LoadAssetAsync<TextAsset>({"X", "TextAsset", c.file});
    ASSERT_TRUE(load.IsDone());
    if (c.loads) {
      // Must be an ASSERT: a failed load has a null result, which the next line would dereference.
      ASSERT_EQ(load.Status(), AsyncOperationStatus::Succeeded) << c.file;
      EXPECT_EQ(load.Result()->Text, "alpha");
    } else {
      EXPECT_EQ(load.Status(), AsyncOperationStatus::Failed) << c.file;
      EXPECT_EQ(load.Result(), nullptr) << c.file;
      EXPECT_NE(load.Error().find(c.reason), std::string::npos) << load.Error();
    }
    load.Release();
  }

  // The catalogue file itself obeys the same rule.
  fs::create_symlink(outside / "catalog.json", m_folder.Path() / "catalog.json");
  // The linked file holds a valid, empty catalogue, so its content gives no cause for the
  // exception; its location does.
  EXPECT_THROW(AssetCatalog::FromFolder(m_folder.Path()), CatalogError);
  // This folder lies beside the fixture's folder, not in it, so the test removes it itself.
  fs::remove_all(outside);
}

TEST_F(AssetCatalogTest, OperationsCompleteOnALaterPumpAndAreCountedUntilReleased) {
  Write("texts/a.txt", "alpha");
  // Well-formed JSON, but the name is a number, so loading it as a template fails.
  Write("broken.template", "{\"name\": 5}");
  // Makes "Script" a kind of "TextAsset" with the same loader. That is why the "TextAsset" filter
  // below also finds entry "S".
  AssetTypes::Register("Script", "TextAsset", &TextAsset::FromFile);
  AssetCatalog catalog(m_folder.Path());
  catalog.AddFromJson(R"({"assets": [
      {"address": "A", "type": "TextAsset", "file": "texts/a.txt"},
      {"address": "A", "type": "ObjectTemplate", "file": "texts/a.txt"},
      {"address": "S", "type": "Script", "file": "texts/a.txt"},
      {"address": "Gone", "type": "TextAsset", "file": "texts/none.txt"},
      {"address": "Broken", "type": "ObjectTemplate", "file": "broken.template"}]})");

  // Results follow the order of the keys, not of the catalogue: "S" comes first although "A" is
  // listed before it.
  auto texts = catalog.LoadResourceLocationsAsync({"S", "A", "A"}, "TextAsset");
  EXPECT_FALSE(texts.IsDone());
  EXPECT_EQ(catalog.ActiveOperationCount(), 1);
  catalog.Pump();
  ASSERT_TRUE(texts.IsDone());
  ASSERT_EQ(texts.Result().size(), 2u);  // the template entry is not a TextAsset; "A" counts once
  EXPECT_EQ(texts.Result()[0].InternalId, "S");
  EXPECT_EQ(texts.Result()[1].ResourceType, "TextAsset");

  auto script = catalog.LoadAssetAsync<TextAsset>(texts.Result()[0]);
  auto gone = catalog.LoadAssetAsync<TextAsset>({"Gone", "TextAsset", "texts/none.txt"});
  auto broken = catalog.LoadAssetAsync<ObjectTemplate>({"Broken", "ObjectTemplate", "broken.template"});
  auto wrongKind = catalog.LoadAssetAsync<ObjectTemplate>(texts.Result()[1]);
  // The finished but unreleased location lookup still counts, beside the four loads just started:
  // 1 + 4 = 5.
  EXPECT_EQ(catalog.ActiveOperationCount(), 5);
  // One pump completes all four loads, the failing ones included.
  catalog.Pump();
  ASSERT_TRUE(script.IsDone());
  EXPECT_EQ(script.Status(), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(script.Result()->Text, "alpha");
  for (auto* failed : {&gone}) {
    EXPECT_EQ(failed->Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(failed->Result(), nullptr);
  }
  EXPECT_EQ(broken.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(wrongKind.Status(), AsyncOperationStatus::Failed);  // a TextAsset is no ObjectTemplate

  texts.Release();
  texts.Release();  // twice is harmless
  script.Release();
  gone.Release();
  broken.Release();
  // Four different operations were released, so 5 - 4 = 1 and only wrongKind is left. Had the
  // second release of texts counted, this would be 0.
  EXPECT_EQ(catalog.ActiveOperationCount(), 1);
  {
    // Takes the operation over by move and releases it at the end of the block, which brings the
    // count to 0.
    ScopedOperation<std::shared_ptr<ObjectTemplate>> scoped(std::move(wrongKind));
  }
  EXPECT_EQ(catalog.ActiveOperationCount(), 0);
}

TEST_F(AssetCatalogTest, ObjectTemplatesBuildTheirComponentsOnce) {
  // FromFile takes the content of a file, not its path. It returns a more general asset pointer,
  // hence the cast below.
  auto asset = ObjectTemplate::FromFile(R"({"name": "Thing", "components": {"Counter": {"start": 3}}})");
  auto object = std::dynamic_pointer_cast<ObjectTemplate>(asset);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->Name, "Thing");
  auto first = object->GetComponent<Counter>();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->start, 3);
  // Compares the pointers, not the values: a second call must return the same Counter, not an
  // equal one built anew.
  EXPECT_EQ(object->GetComponent<Counter>(), first);
  // Valid JSON again, but its root is an array where a template needs an object.
  EXPECT_THROW(ObjectTemplate::FromFile("[1]"), std::runtime_error);
}

}  // namespace
}  // namespace VORN::Platform

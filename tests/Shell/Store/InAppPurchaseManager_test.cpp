// The store service against the local store: the catalogue's ids and tabs, the purchase checks,
// the developer payload, the hand-overs of pending purchases, receipts, grants once per
// transaction across app starts, the level's own store and the web payment road.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/RtlText.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/InAppPurchaseManager.h"
#include "Shell/Store/PurchaseDialog.h"
#include "Shell/Store/StoreLua.h"
#include "Shell/Store/StoreRecords.h"
#include "platform/device/Device.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/StoreCalls.h"
#include "tests/Shell/Services/ShellServicesTesting.h"
#include "platform/canvas/CanvasXml.h"
#include "tests/Shell/Store/CanvasClick.h"
#include "tests/Shell/Store/ShellLanguage.h"

namespace VORN::BrackMoor {
namespace {

using Platform::LocalStore;
using Platform::StoreProduct;
using Catalogue = vorn::brackmoor::proto::InAppPurchaseData;

// Runs the purchase service against a local store and checks each purchase from the request to its
// confirmation. A purchase goes from the service to the store, comes back as a transaction, is
// handed to the scripts and stays open at the store until the scripts confirm it. StoreFixture
// joins these parts and moves them by frames, FakeScripts notes every hand-over in this record,
// and CountingWorld notes what the level is told. The transactions file lies in the test's folder,
// so an app start can be played by building the store and the service anew. The last tests put a
// dialog in front of the store, whose buttons give the store's answer.
struct Handed {
  StoreProduct product;
  bool showRetryWindow;
  bool custom;
  double seconds;
};

// Stands in for the game's scripts: it notes every call and confirms nothing by itself, so a
// purchase stays pending until the test calls ConfirmPurchase.
struct FakeScripts final : Store::StoreScripts {
  std::vector<Handed> handed;
  std::function<void(const StoreProduct&)> onBuy;
  std::vector<std::string> tokenRequests, confirmed;
  // Kept so that the test can deliver the token later, at the moment it chooses.
  std::function<void(std::string, std::string)> tokenCallback;
  std::vector<std::pair<std::string, std::string>> unconfirmed;
  int unconfirmedAsks = 0;
  // Points at the fixture's running time, so each hand-over carries its moment; while it is null
  // the moment is 0.
  double* clock = nullptr;

  void BuyProduct(const StoreProduct& product, bool showRetryWindow, const Store::CustomIapProduct* custom) override {
    handed.push_back({product, showRetryWindow, custom != nullptr, clock ? *clock : 0.0});
    if (onBuy) onBuy(product);
  }
  void GetXsollaToken(const std::string& productId, std::function<void(std::string, std::string)> done) override {
    tokenRequests.push_back(productId);
    tokenCallback = std::move(done);
  }
  void GetXsollaUnconfirmedPurchases(std::function<void(std::string, std::string)> each) override {
    ++unconfirmedAsks;
    // The callback runs inside the request, so the service's reaction is complete when the call
    // returns.
    for (const auto& [transaction, product] : unconfirmed) each(transaction, product);
  }
  void ConfirmXsollaPurchase(const std::string& transactionId) override { confirmed.push_back(transactionId); }
};

struct CountingWorld final : Store::CustomStoreWorld {
  std::vector<std::string> announced;
  void EnqueueOnCustomIapSucceeded(const std::string& productId) override { announced.push_back(productId); }
};

// One product or more for each list of the catalogue, so a list that the service overlooks shows
// up as an absent id. "gems.big" stands in two tabs to show which of them counts.
Catalogue SampleCatalogue() {
  Catalogue data;
  data.add_products()->set_id("gems.small");
  data.add_products()->set_id("gems.big");
  data.add_limited_bundles()->set_product_id("bundle.limited");
  data.mutable_sale_definition()->add_sale_bundles()->set_product_id("bundle.sale");
  data.add_subscriptions()->set_product_id("sub.vip");
  data.add_bundle_definitions()->set_product_id("bundle.deal");
  data.add_campaign_sale_bundles()->set_product_id("bundle.campaign");
  data.add_daily_trial_bundles()->set_product_id("bundle.daily");
  auto* first = data.add_tabs();
  first->set_key("gems");
  first->add_product_orders("gems.small");
  first->add_product_orders("gems.big");
  auto* second = data.add_tabs();
  second->set_key("offers");
  second->add_product_orders("gems.big");
  return data;
}

// The store's list and the catalogue only overlap: the bundles are in the catalogue but not sold
// here, while "level.pack" and "other.game" are sold but not in the catalogue.
std::vector<LocalStore::Product> StoreProducts() {
  std::vector<LocalStore::Product> products;
  for (const char* id : {"gems.small", "gems.big", "sub.vip", "level.pack", "other.game"})
    products.push_back({id, std::string("Title ") + id, "Description", "EUR", "1.99", "1,99 EUR"});
  products.push_back({"level.\xff\xfe", "Odd", "Not UTF-8", "EUR", "0.99", "0,99 EUR"});
  return products;
}

// The platform is set before the service is created, since it decides between the store and the
// web payment road.
struct StoreFixture : Testing::ShellServicesFixture {
  explicit StoreFixture(std::optional<RuntimePlatform> platform = RuntimePlatform::Android) {
    Application::SetPlatformForTests(platform);
    OpenStore();
    StartService();
  }
  // The service goes while the store and the scene it uses still exist; the members and the base
  // fixture are destroyed after this body.
  ~StoreFixture() {
    DestroyService();
    Application::SetPlatformForTests(std::nullopt);
  }

  LocalStore::Settings Settings() {
    LocalStore::Settings settings;
    settings.Products = StoreProducts();
    // The file is the only thing that survives Restart, so transactions left open are found again
    // by the next store.
    settings.TransactionsFile = shell.folder.Path() / "store_transactions.db";
    return settings;
  }
  void OpenStore() {
    // The facades in use belong to the old store, so they are taken out before that store is
    // replaced.
    installed.reset();
    store = std::make_unique<LocalStore>(&storeCalls, Settings());
    installed = std::make_unique<Platform::ScopedStoreFacades>(store->Facades());
  }
  void StartService() {
    service = InAppPurchaseManager::Create(world);
    // Every service gets new scripts, so after a restart `handed` holds only what the new service
    // handed over.
    scripts = std::make_shared<FakeScripts>();
    scripts->clock = &seconds;
    service->SetScripts(scripts);
  }
  void DestroyService() {
    // May be called twice: some tests destroy the service themselves and the destructor then finds
    // null.
    if (service == nullptr) return;
    world.Destroy(service->Object());
    world.Frame();
    service = nullptr;
  }
  // An app start: a new store over the same transactions and a new service.
  void Restart() {
    // The service goes before the store it talks to is replaced, and the new one starts only when
    // the new store is installed.
    DestroyService();
    OpenStore();
    StartService();
  }
  void Step(float duration) {
    // The time moves before the frame runs, so a hand-over made in this frame is stamped with the
    // frame's end.
    seconds += duration;
    Frame(duration);
  }
  // The store answers on a later frame, so without the step the service would still not be
  // initialized.
  void InitializeStore(const Catalogue& data = SampleCatalogue()) {
    service->InitializeStore(data.SerializeAsString());
    Step(0.25f);
  }
  // Buys `id` and lets the store answer.
  void Buy(const std::string& id, std::string_view uuid = "player-1") {
    // No value means that the purchase was started; a text is the reason it was refused. The
    // outcome itself arrives with the frame that follows.
    ASSERT_EQ(service->PurchaseProduct(uuid, id), std::nullopt);
    Step(0.25f);
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event.Name);
    return names;
  }
  // Gives the first event of that name. The pointer leads into the list, so it must not be used
  // after another event has been added.
  const Platform::AnalyticsReport* Event(std::string_view name) const {
    for (const auto& event : events)
      if (event.Name == name) return &event;
    return nullptr;
  }
  std::size_t StoreCallCount(std::string_view call) const {
    std::size_t count = 0;
    for (const auto& entry : storeCalls.Calls()) count += entry.Call == call ? 1 : 0;
    return count;
  }

  // The store holds a pointer to this recording, and the installed facades come from the store, so
  // the three are declared in this order and destroyed in the reverse one.
  Platform::RecordingServices storeCalls;
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<Platform::ScopedStoreFacades> installed;
  InAppPurchaseManager* service = nullptr;
  std::shared_ptr<FakeScripts> scripts;
  // A double takes steps of 0.25 without rounding, so the hand-over times can be compared for
  // equality.
  double seconds = 0.0;
};

// An absent key and a value of another type give two different marks, so a failed comparison shows
// which of them it was.
std::string Param(const Platform::AnalyticsReport& event, const std::string& key) {
  const auto found = event.Parameters.find(key);
  if (found == event.Parameters.end()) return "<none>";
  const auto* text = std::get_if<std::string>(&found->second);
  return text ? *text : "<not text>";
}

TEST(Store, CatalogueIdsTabsAndOffersFilteredByTheCatalogue) {
  StoreFixture f;
  std::shared_ptr<CountingWorld> world = std::make_shared<CountingWorld>();
  f.service->InitializeCustomStore(world, {{"level.pack", 0.99}}, nullptr);
  f.InitializeStore();
  // The ids keep the order in which the catalogue's lists are read. The daily trial bundle is in
  // the catalogue but must not be in this list.
  EXPECT_EQ(f.service->DataStoreProductIds(),
            (std::vector<std::string>{"gems.small", "gems.big", "bundle.limited", "bundle.sale", "sub.vip", "bundle.deal",
                                      "bundle.campaign"}));
  // The product is listed in the tabs "gems" and "offers"; the later tab wins.
  EXPECT_EQ(f.service->GetProductTabKey("gems.big"), "offers");
  EXPECT_EQ(f.service->GetProductTabKey("gems.small"), "gems");
  EXPECT_EQ(f.service->GetProductTabKey("bundle.daily"), std::nullopt);
  ASSERT_TRUE(f.service->Initialized());
  // The store knows the level's product too; only the catalogue's are offered.
  const std::vector<StoreProduct> products = f.service->GetAllProducts().value_or(std::vector<StoreProduct>{});
  std::vector<std::string> offered;
  for (const StoreProduct& product : products) offered.push_back(product.Id);
  // Of the seven catalogue ids the store sells three. The other three it sells, among them the
  // level's own product, are left out.
  EXPECT_EQ(offered, (std::vector<std::string>{"gems.small", "gems.big", "sub.vip"}));
  EXPECT_EQ(f.service->GetProductLocalizedPrice("gems.big"), "1,99 EUR");
  EXPECT_EQ(f.service->GetProductLocalizedPrice("nothing"), std::nullopt);
  ASSERT_NE(f.service->GetPurchaseData(), nullptr);
  EXPECT_EQ(f.service->GetPurchaseData()->products_size(), 2);
  // Bytes that do not parse as a catalogue raise an exception instead of giving an empty store.
  EXPECT_THROW(f.service->InitializeStore("\xff\x01\x02"), std::invalid_argument);
  // Two prices for one id contradict each other, so the whole list is refused.
  EXPECT_THROW(f.service->InitializeCustomStore(world, {{"a", 1.0}, {"a", 2.0}}, nullptr), std::invalid_argument);
}

TEST(Store, PurchaseChecksInOrder) {
  StoreFixture f;
  // The id is checked before the state of the store: an absent or empty id is reported as such
  // even though nothing is initialized yet.
  EXPECT_EQ(f.service->PurchaseProduct("u", std::nullopt), "Invalid ProductID");
  EXPECT_EQ(f.service->PurchaseProduct("u", ""), "Invalid ProductID");
  EXPECT_EQ(f.service->PurchaseProduct("u", "gems.small"), "Not initialized!");
  // Neither of the refusals above counts as a started purchase, so no event is sent.
  EXPECT_TRUE(f.events.empty());
  f.InitializeStore();
  f.events.clear();
  // A product the store does not sell (also one whose id is not UTF-8): after the start event,
  // nothing in progress.
  for (const std::string& id : std::vector<std::string>{"not.sold", "gems.\xc3\x28"}) {
    EXPECT_EQ(f.service->PurchaseProduct("u", id), "No product ID: " + id);
    EXPECT_FALSE(f.service->PurchaseInProgress());
  }
  // The start event is sent before the product is looked up, so both unknown ids leave one each.
  EXPECT_EQ(f.EventNames(), (std::vector<std::string>{"IAP Start", "IAP Start"}));
  EXPECT_EQ(f.service->PurchaseProduct("u", "gems.small"), std::nullopt);
  // The first purchase still waits for the store's answer and blocks any other product.
  EXPECT_EQ(f.service->PurchaseProduct("u", "gems.big"), "Please wait, purchase in progress");
  f.Step(0.25f);
  ASSERT_EQ(f.scripts->handed.size(), 1u);
  f.events.clear();
  // The store has answered and the scripts hold the product, but until they confirm it the service
  // stays busy. This refusal comes before the start event.
  EXPECT_EQ(f.service->PurchaseProduct("u", "gems.big"), "Please wait, purchase in progress");
  EXPECT_TRUE(f.events.empty());
}

TEST(Store, DeveloperPayloadIsBuiltOncePerServiceLife) {
  EXPECT_EQ(Store::DeveloperPayload("abc"), R"({"uuid":"qZk+NkcGgWq6PiVxeFDCbJzQ2J0="})");
  // The payload is built from ASCII text: a letter outside it and a byte that is not UTF-8 each
  // become one "?", so all three inputs give the same payload.
  EXPECT_EQ(Store::DeveloperPayload("a\xc3\xa9" "b"), Store::DeveloperPayload("a?b"));
  EXPECT_EQ(Store::DeveloperPayload("a\xff" "b"), Store::DeveloperPayload("a?b"));
  StoreFixture f;
  f.InitializeStore();
  f.Buy("gems.small", "abc");
  // Confirming ends the first purchase; without it the second one would be refused as still in
  // progress.
  f.service->ConfirmPurchase(f.scripts->handed.at(0).product, true);
  f.Buy("gems.small", "someone-else");
  // The second purchase names another player, yet the payload of the first is kept and is also the
  // one inside the new receipt. The value therefore belongs to the service's life and not to the
  // single purchase.
  EXPECT_EQ(f.service->DeveloperPayload(), R"({"uuid":"qZk+NkcGgWq6PiVxeFDCbJzQ2J0="})");
  ASSERT_EQ(f.scripts->handed.size(), 2u);
  EXPECT_EQ(Store::ReadReceipt(f.scripts->handed[1].product.Receipt).Payload, R"({"uuid":"qZk+NkcGgWq6PiVxeFDCbJzQ2J0="})");
}

TEST(Store, PendingPurchaseIsHandedOverAtGrowingIntervalsUntilConfirmed) {
  StoreFixture f;
  f.InitializeStore();
  f.Buy("gems.small");
  ASSERT_EQ(f.scripts->handed.size(), 1u);
  // Only the hand-over straight after the purchase asks for the retry window; the repeated ones
  // must come without it.
  EXPECT_TRUE(f.scripts->handed[0].showRetryWindow);
  const double bought = f.scripts->handed[0].seconds;
  while (f.seconds < bought + 240.0) f.Step(0.25f);
  std::vector<double> after;
  // Starts at 1 because entry 0 is the purchase itself, from which the others are measured.
  for (std::size_t i = 1; i < f.scripts->handed.size(); ++i) {
    EXPECT_FALSE(f.scripts->handed[i].showRetryWindow);
    after.push_back(f.scripts->handed[i].seconds - bought);
  }
  // The gaps are 5, 10, 20, 40, 80 and 80 s: each doubles until it stays at 80. The next hand-over
  // would come at 315 s, after the loop has ended.
  EXPECT_EQ(after, (std::vector<double>{5, 15, 35, 75, 155, 235}));
  EXPECT_EQ(f.store->OpenTransactions().size(), 1u);
  f.service->ConfirmPurchase(f.scripts->handed[0].product, true);
  EXPECT_TRUE(f.store->OpenTransactions().empty());
  EXPECT_EQ(f.service->PendingPurchaseCount(), 0u);
  const std::size_t handed = f.scripts->handed.size();
  // 400 steps of 0.25 s are 100 s, longer than the largest gap of 80 s, so a repetition still
  // running would have shown itself.
  for (int i = 0; i < 400; ++i) f.Step(0.25f);
  EXPECT_EQ(f.scripts->handed.size(), handed);
}

TEST(Store, CancelledAndFailedPurchasesLeaveTheStoreReady) {
  struct Case {
    LocalStore::Answer answer;
    std::string reason, code;
  };
  for (const Case& c : {Case{LocalStore::Answer::Cancel, "UserCancelled", "USER_CANCELED"},
                        Case{LocalStore::Answer::Fail, "PaymentDeclined", "PAYMENT_DECLINED"}}) {
    StoreFixture f;
    // Set on the store before the purchase, so initialization works as usual and only the answer
    // to the purchase differs.
    f.store->Configure().PurchaseAnswer = c.answer;
    f.InitializeStore();
    f.Buy("gems.small");
    const Platform::AnalyticsReport* failed = f.Event("IAP Failed On IAP Manager");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(Param(*failed, "Product Id"), "gems.small");
    EXPECT_EQ(Param(*failed, "Failure Reason"), c.reason);
    EXPECT_EQ(Param(*failed, "Error Code"), c.code);
    EXPECT_NE(Param(*failed, "Failure Description"), "<none>");
    // A failed purchase has to release the service. If it stayed in progress, the second attempt
    // below would be refused.
    EXPECT_FALSE(f.service->PurchaseInProgress());
    EXPECT_EQ(f.service->PendingPurchaseCount(), 0u);
    EXPECT_TRUE(f.scripts->handed.empty());
    f.store->Configure().PurchaseAnswer = LocalStore::Answer::Buy;
    f.Buy("gems.small");
    EXPECT_EQ(f.scripts->handed.size(), 1u);
  }
}

TEST(Store, InitializationFailuresAndTheWindowsPlayer) {
  struct Case {
    Platform::StoreInitializationFailure reason;
    std::string line, name;
  };
  for (const Case& c :
       {Case{Platform::StoreInitializationFailure::PurchasingUnavailable, "Billing disabled!", "PurchasingUnavailable"},
        Case{Platform::StoreInitializationFailure::NoProductsAvailable, "No products available for purchase!",
             "NoProductsAvailable"},
        Case{Platform::StoreInitializationFailure::AppNotKnown,
             "Is your App correctly uploaded on the relevant publisher console?", "AppNotKnown"}}) {
    StoreFixture f;
    f.store->Configure().InitializationFailure = c.reason;
    std::vector<bool> told;
    // The level's store alone is enough to start the initialization, and its callback is told of
    // the failure.
    f.service->InitializeCustomStore(std::make_shared<CountingWorld>(), {}, [&told](bool ok) { told.push_back(ok); });
    f.Step(0.25f);
    EXPECT_EQ(told, std::vector<bool>{false});
    // Two lines in this order: the general one, then the one that belongs to the reason.
    EXPECT_EQ(f.shell.Errors(), (std::vector<std::string>{"Billing failed to initialize!", c.line}));
    const Platform::AnalyticsReport* failed = f.Event("IAP Initialize Failed");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(Param(*failed, "error"), c.name);
    EXPECT_FALSE(f.service->Initialized());
  }
  StoreFixture windows(RuntimePlatform::WindowsPlayer);
  windows.InitializeStore();
  windows.Step(0.25f);
  EXPECT_FALSE(windows.service->Initialized());
  // On this platform the store is never even asked, so the service stays uninitialized without a
  // failure.
  EXPECT_EQ(windows.StoreCallCount("Initialize"), 0u);
}

TEST(Store, ReceiptsThatDoNotCheckOutAreNotGrantedAndNotLost) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> filter;
  };
  // Each filter changes the receipt between the store and the service: a required field removed, a
  // payload that is not the one the service built, or text that cannot be parsed.
  const std::vector<Case> cases = {
      {"no Store", [](std::string receipt) {
         auto parsed = nlohmann::json::parse(receipt);
         parsed.erase("Store");
         return parsed.dump();
       }},
      {"no TransactionID", [](std::string receipt) {
         auto parsed = nlohmann::json::parse(receipt);
         parsed.erase("TransactionID");
         return parsed.dump();
       }},
      {"forged payload", [](std::string receipt) {
         auto parsed = nlohmann::json::parse(receipt);
         parsed["Payload"] = "{}";
         return parsed.dump();
       }},
      {"not JSON", [](std::string) { return std::string("\xff not json"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    // The filter belongs to this store object only. Restart builds the next store from Settings,
    // which has none, so the same transaction then comes with an unchanged receipt.
    f.store->Configure().ReceiptFilter = c.filter;
    f.InitializeStore();
    f.Buy("gems.small");
    EXPECT_TRUE(f.scripts->handed.empty());
    EXPECT_FALSE(f.service->PurchaseInProgress());
    EXPECT_FALSE(f.shell.Errors().empty());
    // The service must not confirm a receipt it rejects: the open transaction is what lets the
    // purchase be delivered again.
    EXPECT_EQ(f.store->OpenTransactions().size(), 1u);
    // The next app start with a sound store delivers it again and it is granted.
    f.Restart();
    f.InitializeStore();
    // Handed over without another purchase: initialization alone delivers what is still open.
    ASSERT_EQ(f.scripts->handed.size(), 1u);
    f.service->ConfirmPurchase(f.scripts->handed[0].product, true);
    EXPECT_TRUE(f.store->OpenTransactions().empty());
  }
}

TEST(Store, PurchaseSurvivesACrashAndIsGrantedOnce) {
  StoreFixture f;
  std::shared_ptr<CountingWorld> world = std::make_shared<CountingWorld>();
  f.service->InitializeCustomStore(world, {{"level.pack", 0.99}}, nullptr);
  f.InitializeStore();
  f.Buy("level.pack");
  ASSERT_EQ(f.scripts->handed.size(), 1u);
  // The scripts are told that the product belongs to the level's list and not to the catalogue.
  EXPECT_TRUE(f.scripts->handed[0].custom);
  const std::string transaction = f.scripts->handed[0].product.TransactionId;
  // The app ends before the scripts grant it.
  f.Restart();
  // The new service knows nothing of the level's products, so they are given again before the
  // store is initialized.
  f.service->InitializeCustomStore(world, {{"level.pack", 0.99}}, nullptr);
  f.InitializeStore();
  ASSERT_EQ(f.scripts->handed.size(), 1u);
  // The same transaction id shows that this is the old purchase delivered again and not a new one.
  EXPECT_EQ(f.scripts->handed[0].product.TransactionId, transaction);
  // It counts as the first hand-over in this service's life, so the retry window is asked for
  // again.
  EXPECT_TRUE(f.scripts->handed[0].showRetryWindow);
  const StoreProduct purchased = f.scripts->handed[0].product;
  // The store delivers it 10,000 times more and the scripts confirm it 10,000 times.
  for (int i = 0; i < 10000; ++i) f.service->ProcessPurchase(purchased);
  EXPECT_EQ(f.scripts->handed.size(), 1u);
  // The first confirmation grants the purchase and the other 9999 must change nothing. The
  // deliveries after it meet a granted transaction and are not handed over either.
  for (int i = 0; i < 10000; ++i) f.service->ConfirmPurchase(purchased, true);
  for (int i = 0; i < 10000; ++i) f.service->ProcessPurchase(purchased);
  EXPECT_EQ(f.scripts->handed.size(), 1u);
  EXPECT_EQ(world->announced, std::vector<std::string>{"level.pack"});
  // Granted, and the store's confirmation lost: the next start only confirms it.
  Store::GrantLedger grants;
  // A ledger object made here already knows the transaction, so the grant does not live in the
  // service alone.
  EXPECT_TRUE(grants.IsGranted(transaction));
  f.Restart();
  f.InitializeStore();
  EXPECT_TRUE(f.scripts->handed.empty());
  EXPECT_TRUE(f.store->OpenTransactions().empty());
}

TEST(Store, LevelProductsReachTheLevelWorldOnlyWhenGranted) {
  StoreFixture f;
  auto world = std::make_shared<CountingWorld>();
  const std::string odd = "level.\xff\xfe";
  std::vector<bool> told;
  f.service->InitializeCustomStore(world, {{"level.pack", 0.99}, {odd, 0.5}}, [&told](bool ok) { told.push_back(ok); });
  f.InitializeStore();
  // The level's callback is told twice in this sequence of two initializations, so it has to cope
  // with being called more than once.
  EXPECT_EQ(told, (std::vector<bool>{true, true}));
  // Confirmed as failed: closed at the store, not announced.
  f.Buy("level.pack");
  // A refusal by the scripts still closes the transaction, or the store would deliver it again at
  // every start.
  f.service->ConfirmPurchase(f.scripts->handed.back().product, false);
  EXPECT_TRUE(f.store->OpenTransactions().empty());
  EXPECT_TRUE(world->announced.empty());
  // Granted, with an id that is not UTF-8.
  f.Buy(odd);
  f.service->ConfirmPurchase(f.scripts->handed.back().product, true);
  // The id must reach the level byte for byte, even though it is not valid UTF-8.
  EXPECT_EQ(world->announced, std::vector<std::string>{odd});
  // A product never pending: closed at the store, nothing announced.
  StoreProduct stray = f.scripts->handed.back().product;
  stray.TransactionId = "never-pending";
  f.service->ConfirmPurchase(stray, true);
  EXPECT_EQ(world->announced.size(), 1u);
  // The level's world is disposed: announcements are dropped.
  f.Buy("level.pack");
  // The test gives up its pointer between purchase and confirmation, so the confirmation finds no
  // level to tell and leaves a warning instead.
  world.reset();
  f.service->ConfirmPurchase(f.scripts->handed.back().product, true);
  EXPECT_FALSE(f.shell.log.Messages(Platform::LogLevel::Warning).empty());
}

TEST(Store, NoReceiptOrPayloadInTheLogsOrTheLedger) {
  StoreFixture f;
  f.InitializeStore();
  f.Buy("gems.small", "abc");
  ASSERT_EQ(f.scripts->handed.size(), 1u);
  const Store::Receipt receipt = Store::ReadReceipt(f.scripts->handed[0].product.Receipt);
  // Searching for an empty string finds it at position 0 of any text, so an empty signature would
  // make every check below fail for the wrong reason.
  ASSERT_FALSE(receipt.Signature.empty());
  for (const auto& entry : f.shell.log.Entries()) {
    EXPECT_EQ(entry.message.find(receipt.Signature), std::string::npos) << entry.message;
    // These are the first characters of the payload's value for the player "abc", as the payload
    // test expects it.
    EXPECT_EQ(entry.message.find("qZk+"), std::string::npos) << entry.message;
  }
  // The recording keeps the arguments of every store call, so it is searched just like the log.
  for (const auto& call : f.storeCalls.Calls())
    for (const std::string& argument : call.Arguments) {
      EXPECT_EQ(argument.find(receipt.Signature), std::string::npos);
      EXPECT_EQ(argument.find("qZk+"), std::string::npos);
    }
}

TEST(Store, WebRoad) {
  StoreFixture f(RuntimePlatform::WebGLPlayer);
  f.InitializeStore();
  // On the web the service counts as initialized although no store was asked, and there is no
  // product list or price to give.
  EXPECT_TRUE(f.service->Initialized());
  EXPECT_EQ(f.service->GetAllProducts(), std::nullopt);
  EXPECT_EQ(f.service->GetProductLocalizedPrice("gems.small"), std::nullopt);
  EXPECT_EQ(f.StoreCallCount("Initialize"), 0u);
  EXPECT_EQ(f.service->PurchaseProduct("u", "gems.small"), std::nullopt);
  // The purchase does not go to the store: the scripts are asked for a payment token instead.
  EXPECT_EQ(f.scripts->tokenRequests, std::vector<std::string>{"gems.small"});
  // The web player's checkout is not part of this system.
  try {
    f.scripts->tokenCallback("secret-token", "https://pay.example/sandbox/checkout");
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Not implemented.");
  }
  // No level world: neither announced nor confirmed.
  f.scripts->unconfirmed = {{"t1", "level.pack"}};
  // The purchase is neither announced nor confirmed while there is no level to receive it, so it
  // stays available for a later check.
  f.service->CheckXsollaPurchases();
  EXPECT_TRUE(f.scripts->confirmed.empty());
  auto world = std::make_shared<CountingWorld>();
  std::vector<bool> told;
  f.service->InitializeCustomStore(world, {{"level.pack", 1.0}}, [&told](bool ok) { told.push_back(ok); });
  // No frame has passed: on this road the callback is answered inside the call, and the open
  // purchases are checked there as well.
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_EQ(world->announced, std::vector<std::string>{"level.pack"});
  // The transaction id is part of the preferences key. The mark is what keeps a later check from
  // announcing the same purchase again.
  EXPECT_EQ(Platform::Preferences::Shared().GetInt("xsolla.used.t1"), 1);
  // Without the focus nothing is asked until it returns, then once; a used id is confirmed again
  // and not announced again.
  f.service->OnApplicationFocus(false);
  // The count so far is taken as the base, since the earlier calls have already asked.
  const int asks = f.scripts->unconfirmedAsks;
  f.service->CheckXsollaPurchases();
  f.service->CheckXsollaPurchases();
  EXPECT_EQ(f.scripts->unconfirmedAsks, asks);
  f.service->OnApplicationFocus(true);
  f.service->OnApplicationFocus(true);
  // Two checks made without the focus shrink to one question when it returns, and the second
  // report of the focus adds none.
  EXPECT_EQ(f.scripts->unconfirmedAsks, asks + 1);
  EXPECT_EQ(world->announced.size(), 1u);
  // The first "t1" comes from setting up the level's store, the second from the check after the
  // focus returned.
  EXPECT_EQ(f.scripts->confirmed, (std::vector<std::string>{"t1", "t1"}));
  // A transaction id that cannot be a preferences key is refused.
  f.scripts->unconfirmed = {{"\xff", "level.pack"}};
  f.service->CheckXsollaPurchases();
  EXPECT_EQ(world->announced.size(), 1u);
  // The refused id is not confirmed either, so the count stays at the two confirmations from
  // before.
  EXPECT_EQ(f.scripts->confirmed.size(), 2u);
}

TEST(Store, TheScriptsBuyAndConfirmThroughLua) {
  StoreFixture f;
  Lua::LuaEnv lua;
  Store::BindStore(lua.State());
  // The scripts are given a function that returns the environment, not the environment itself, so
  // it is looked up when it is needed.
  f.service->SetScripts(Store::MakeLuaStoreScripts([&lua] { return &lua; }));
  // The service reaches the scripts through DataManager.GetInstance() and calls BuyProduct on what
  // it returns. Each call is noted as id, retry window, custom product and whether the receipt
  // holds a transaction id. It is confirmed on the spot, while the hand-over is still running.
  lua.DoString(R"(
    Bought = {}
    local instance = { confirm = true }
    function instance:BuyProduct(product, showRetryWindow, custom)
      Bought[#Bought + 1] = product.id .. '/' .. tostring(showRetryWindow) .. '/' .. tostring(custom) .. '/' ..
          tostring(product.receipt ~= nil and product.receipt:find('"TransactionID"', 1, true) ~= nil)
      if self.confirm then InAppPurchaseManager.ConfirmPurchase(product, true) end
    end
    DataManager = { GetInstance = function() return instance end }
  )", "test");
  // Wrong arguments and exceptions from the service arrive in the script as Lua errors, which
  // DoString passes on to C++.
  EXPECT_THROW(lua.DoString("InAppPurchaseManager.InitializeStore(nil)", "test"), Lua::LuaError);
  // The doubled backslashes leave the escapes to Lua, which turns them into the bytes 255 and 1.
  EXPECT_THROW(lua.DoString("InAppPurchaseManager.InitializeStore('\\255\\1')", "test"), Lua::LuaError);
  f.service->InitializeStore(SampleCatalogue().SerializeAsString());
  f.Step(0.25f);
  EXPECT_EQ(lua.DoString("return tostring(InAppPurchaseManager.IsInitialized())", "test")[0].AsString(), "true");
  // Lua counts from 1, so index 2 is the second product offered.
  EXPECT_EQ(lua.DoString("return InAppPurchaseManager.GetAllProducts()[2].id", "test")[0].AsString(), "gems.big");
  EXPECT_EQ(lua.DoString("return InAppPurchaseManager.GetProductTabKey('gems.big')", "test")[0].AsString(), "offers");
  EXPECT_EQ(lua.DoString("return InAppPurchaseManager.PurchaseProduct('abc', '')", "test")[0].AsString(), "Invalid ProductID");
  // A purchase that was started returns nil, here turned into text so that it can be read as a
  // string.
  EXPECT_EQ(lua.DoString("return tostring(InAppPurchaseManager.PurchaseProduct('abc', 'gems.small'))", "test")[0].AsString(), "nil");
  f.Step(0.25f);
  // The third field is nil because the product comes from the catalogue and not from a level.
  EXPECT_EQ(lua.DoString("return table.concat(Bought, ',')", "test")[0].AsString(), "gems.small/true/nil/true");
  // The receipt reaches the scripts (they send it to the game server). Confirmed from inside the hand-over: granted, closed at the store, nothing pending.
  EXPECT_EQ(f.service->PendingPurchaseCount(), 0u);
  EXPECT_TRUE(f.store->OpenTransactions().empty());
  // The confirmation needs the product table the scripts were given; a bare id is refused.
  EXPECT_THROW(lua.DoString("InAppPurchaseManager.ConfirmPurchase('gems.small', true)", "test"), Lua::LuaError);
}

TEST(Store, TheServicesLedgerHoldsTheStoreCallsWithoutReceiptsOrPayloads) {
  StoreFixture f;
  const std::filesystem::path file = f.shell.folder.Path() / "ledger.db";
  {
    Platform::LedgerServices ledger(file);
    // The same settings lead to the same transactions file as the fixture's store; only the
    // recorder of the calls is another.
    LocalStore::Settings settings = f.Settings();
    LocalStore store(&ledger, settings);
    // Installed over the fixture's facades for this block, so the service's calls go to the store
    // that writes the ledger.
    const Platform::ScopedStoreFacades installed(store.Facades());
    f.service->InitializeStore(SampleCatalogue().SerializeAsString());
    f.Step(0.25f);
    ASSERT_EQ(f.service->PurchaseProduct("abc", "gems.small"), std::nullopt);
    f.Step(0.25f);
    ASSERT_EQ(f.scripts->handed.size(), 1u);
    f.service->ConfirmPurchase(f.scripts->handed[0].product, true);
    // The service goes before the block ends, as the store and the ledger it uses are destroyed
    // there.
    f.DestroyService();
  }
  std::vector<std::string> calls;
  const std::string signature = Store::ReadReceipt(f.scripts->handed[0].product.Receipt).Signature;
  // Read from the file after the ledger has been closed, so this is what was really stored.
  for (const Platform::ServiceCall& call : Platform::LedgerServices::Read(file)) {
    ASSERT_EQ(call.Service, "store");
    calls.push_back(call.Call);
    for (const std::string& argument : call.Arguments) {
      EXPECT_EQ(argument.find(signature), std::string::npos);
      // The developer payload is a JSON object with this key, so finding the word would mean that
      // the payload was written.
      EXPECT_EQ(argument.find("uuid"), std::string::npos);
    }
  }
  // A purchase leaves five entries in this order, with the confirmation last because the store may
  // close the transaction only after the scripts have granted it.
  EXPECT_EQ(calls, (std::vector<std::string>{"Initialize", "Initialized", "InitiatePurchase", "Purchased",
                                             "ConfirmPendingPurchase"}));
}

TEST(Store, LocalStoreProductList) {
  const auto products = LocalStore::ParseProducts(
      R"([{"id":"gems.small","title":"Gems","description":"A few","currency":"EUR","price":"0.99"},{"id":"b","price":2}])");
  ASSERT_EQ(products.size(), 2u);
  // The price text is put together from price and currency: "0.99" and "EUR" give "0.99 EUR".
  EXPECT_EQ(products[0].PriceText, "0.99 EUR");
  // A price written as a JSON number is accepted and kept as text.
  EXPECT_EQ(products[1].Price, "2");
  // Refused are an object in place of the list, a product without an id, an entry that is not an
  // object, and text that does not parse.
  for (const char* bad : {"{}", "[{\"title\":\"x\"}]", "[1]", "not json"})
    EXPECT_THROW(LocalStore::ParseProducts(bad), std::invalid_argument) << bad;
  EXPECT_EQ(LocalStore::ParseAnswer("cancel"), LocalStore::Answer::Cancel);
  // The words are matched with their case: "cancel" is known, "Buy" with a capital is not.
  EXPECT_EQ(LocalStore::ParseAnswer("Buy"), std::nullopt);
}

// ---- The purchase dialog on the canvas: the player's click answers the store

struct DialogFixture : StoreFixture {
  // From here on the store does not answer a purchase by itself but asks the dialog and waits for
  // its answer.
  DialogFixture() {
    store->Configure().AskPurchase = dialog.Asker();
    InitializeStore();
  }
  Platform::Canvas::Canvas canvas{Platform::Vector2{540.0f, 960.0f}};
  // This name hides the list of analytics events in the base fixture. Event() belongs to the base,
  // so it still searches that list.
  Platform::Canvas::EventSystem events{canvas};
  PurchaseDialog dialog{canvas.Root()};
};

TEST(StoreDialog, TheClickedButtonAnswersTheStoreOnceAndTheDialogCloses) {
  struct Case {
    const char* button;
    std::size_t handed;
    const char* failure;  // the failure event's reason, or none
    bool pageAfter;       // a full-screen page with a button, added after the dialog (the store page)
  };
  // Both answers are tried alone and beneath a later page, since a click must reach the dialog in
  // either case.
  for (const Case& c : {Case{"BuyButton", 1, nullptr, false}, Case{"CancelButton", 0, "UserCancelled", false},
                        Case{"BuyButton", 1, nullptr, true}, Case{"CancelButton", 0, "UserCancelled", true}}) {
    SCOPED_TRACE(std::string(c.button) + (c.pageAfter ? " over a later page" : ""));
    DialogFixture f;
    int pageClicks = 0;
    if (c.pageAfter) {
      // The page fills the screen and is added to the root after the dialog, so by order alone it
      // would lie on top and take the clicks.
      Platform::Canvas::Node& page = Platform::Canvas::ReadNodeTree(
          R"(<Node name="StorePage"><RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/><Image/><Button/></Node>)",
          f.canvas.Root());
      page.ButtonComponent->AddListener([&pageClicks] { ++pageClicks; });
    }
    ASSERT_FALSE(f.dialog.IsOpen());
    EXPECT_FALSE(f.dialog.Root().ActiveSelf());
    f.Buy("gems.small");
    ASSERT_TRUE(f.dialog.IsOpen()) << "the store waits for the player";
    EXPECT_TRUE(f.dialog.Root().ActiveSelf());
    EXPECT_EQ(f.canvas.Root().Find("PurchaseDialog/Panel/Title")->TextComponent->Value, "Title gems.small");
    EXPECT_EQ(f.canvas.Root().Find("PurchaseDialog/Panel/Price")->TextComponent->Value, "1,99 EUR");
    // 20 steps of 0.25 s let 5 s pass: the waiting question has no time limit within that span,
    // and no repeated hand-over starts.
    for (int i = 0; i < 20; ++i) f.Step(0.25f);
    EXPECT_TRUE(f.scripts->handed.empty()) << "nothing is bought while the dialog waits";
    EXPECT_TRUE(f.service->PurchaseInProgress());

    Testing::Click(f.canvas, f.events, *f.canvas.Root().Find(std::string("PurchaseDialog/Panel/") + c.button));
    // The click only gives the answer; the store delivers the result with the next frame.
    f.Step(0.25f);
    EXPECT_FALSE(f.dialog.IsOpen());
    EXPECT_FALSE(f.dialog.Root().ActiveSelf());
    EXPECT_EQ(f.scripts->handed.size(), c.handed);
    const Platform::AnalyticsReport* failed = f.Event("IAP Failed On IAP Manager");
    // Compares presence with presence: a failure event must exist exactly when the case names a
    // reason.
    EXPECT_EQ(failed != nullptr, c.failure != nullptr);
    if (failed != nullptr) { EXPECT_EQ(Param(*failed, "Failure Reason"), c.failure); }
    EXPECT_FALSE(f.service->PurchaseInProgress());
    // A second click on the hidden dialog answers nothing.
    f.dialog.BuyButton().ButtonComponent->Click();
    f.Step(0.25f);
    // Buying must be recorded once and cancelling not at all, so the extra click has added
    // nothing.
    EXPECT_EQ(f.StoreCallCount("Purchased"), c.handed);
    EXPECT_EQ(pageClicks, 0) << "the click went to the page under the dialog";
  }
}

// The buttons' texts come from the shell's language source in the language of the moment the
// dialog shows; English when the language or the source lacks them; Arabic shaped to read from
// the right.
TEST(StoreDialog, TheButtonsSpeakTheCurrentLanguageWithEnglishAsTheFallback) {
  using Engine::Ui::VivideUiExtensions;
  struct Case {
    const char* language;
    bool source;  // the shell's language source is loaded
    std::string buy, cancel;
    bool rightToLeft;
  };
  const Case cases[] = {
      {"German", true, "Kaufen", "Abbrechen", false},
      {"English", true, "Buy", "Cancel", false},
      {"Korean", true, "Buy", "Cancel", false},  // a language the source does not have
      {"German", false, "Buy", "Cancel", false},
      {"Arabic", true, VivideUiExtensions::FixRightToLeft("شراء", false), VivideUiExtensions::FixRightToLeft("إلغاء", false), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.source ? "" : " without a source"));
    // Lives for one turn of the loop, so each case starts with its own language and source.
    const Testing::ShellLanguage language(c.language, c.source);
    Platform::Canvas::Canvas canvas{Platform::Vector2{540.0f, 960.0f}};
    PurchaseDialog dialog{canvas.Root()};
    std::vector<LocalStore::Answer> answers;
    // The dialog is asked directly, without a store, because only its texts and answers matter
    // here.
    dialog.Ask({"a", "A", "", "EUR", "1", ""}, [&answers](LocalStore::Answer a) { answers.push_back(a); });
    // Taken once and read again after the second question: the dialog changes the texts of the
    // same nodes and does not build new ones.
    const Platform::Canvas::Text& buy = *dialog.BuyButton().Find("Label")->TextComponent;
    const Platform::Canvas::Text& cancel = *dialog.CancelButton().Find("Label")->TextComponent;
    EXPECT_EQ(buy.Value, c.buy);
    EXPECT_EQ(cancel.Value, c.cancel);
    EXPECT_EQ(buy.Style.RightToLeft, c.rightToLeft);
    EXPECT_EQ(cancel.Style.RightToLeft, c.rightToLeft);
    // The next dialog follows a change of language.
    Platform::LocalizationManager::SetCurrentLanguage(c.source ? "German" : "English");
    // The first question is answered after the change of language, so the second is shown at once
    // instead of waiting in line, and it takes the new language.
    dialog.BuyButton().ButtonComponent->Click();
    dialog.Ask({"b", "B", "", "EUR", "2", ""}, [&answers](LocalStore::Answer a) { answers.push_back(a); });
    EXPECT_EQ(buy.Value, c.source ? "Kaufen" : "Buy");
    // After the Arabic case the reading direction has to be set back along with the text.
    EXPECT_FALSE(buy.Style.RightToLeft);
    dialog.CancelButton().ButtonComponent->Click();
    EXPECT_EQ(answers, (std::vector<LocalStore::Answer>{LocalStore::Answer::Buy, LocalStore::Answer::Cancel}));
  }
}

TEST(StoreDialog, HeadlessAnswersAfterAFrameAndAGoneStoreIgnoresTheAnswer) {
  DialogFixture f;
  // With an answer set in advance no click is needed, but the dialog's Update must be called.
  f.dialog.AutoAnswer = LocalStore::Answer::Buy;
  f.Buy("gems.big");
  ASSERT_TRUE(f.dialog.IsOpen());
  // The first Update lets the dialog stand for a frame and the second gives the answer.
  f.dialog.Update();
  EXPECT_TRUE(f.dialog.IsOpen()) << "shown for a frame first";
  f.dialog.Update();
  EXPECT_FALSE(f.dialog.IsOpen());
  f.Step(0.25f);
  ASSERT_EQ(f.scripts->handed.size(), 1u);
  EXPECT_EQ(f.scripts->handed[0].product.Id, "gems.big");
  // Confirmed so that the service is free for the purchase further down.
  f.service->ConfirmPurchase(f.scripts->handed[0].product, true);
  f.Step(0.25f);

  // Purchases asked while one shows wait their turn; one asked of a store that is gone since
  // answers nothing and leaves no transaction.
  f.dialog.AutoAnswer.reset();
  std::vector<LocalStore::Answer> answers;
  f.dialog.Ask({"a", "A", "", "EUR", "1", ""}, [&answers](LocalStore::Answer a) { answers.push_back(a); });
  f.dialog.Ask({"b", "B", "", "EUR", "2", ""}, [&answers](LocalStore::Answer a) { answers.push_back(a); });
  // The price text was left empty, so the dialog shows price and currency, "1 EUR". The second
  // question has not replaced the first.
  EXPECT_EQ(f.canvas.Root().Find("PurchaseDialog/Panel/Price")->TextComponent->Value, "1 EUR");
  f.dialog.CancelButton().ButtonComponent->Click();
  // Answering the first question brings up the second within the same click, without an Update
  // between.
  EXPECT_EQ(f.canvas.Root().Find("PurchaseDialog/Panel/Title")->TextComponent->Value, "B");
  f.dialog.BuyButton().ButtonComponent->Click();
  EXPECT_EQ(answers, (std::vector<LocalStore::Answer>{LocalStore::Answer::Cancel, LocalStore::Answer::Buy}));

  f.Buy("gems.small");
  ASSERT_TRUE(f.dialog.IsOpen());
  // Counted while the dialog still waits, so it is the number that must be found again at the end.
  const std::size_t open = f.store->OpenTransactions().size();
  // Taken down from the user to the used: the service, then the installed facades, then the store.
  // The dialog outlives all three and still holds the open question.
  f.DestroyService();
  f.installed.reset();
  f.store.reset();
  f.dialog.BuyButton().ButtonComponent->Click();  // the answer finds no store: dropped
  EXPECT_FALSE(f.dialog.IsOpen());
  // A new store over the same file shows what was really written; it needs no recording, so it
  // gets null.
  LocalStore reopened(nullptr, f.Settings());
  EXPECT_EQ(reopened.OpenTransactions().size(), open);
}

}  // namespace
}  // namespace VORN::BrackMoor

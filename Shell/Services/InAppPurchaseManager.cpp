/*
 * Handles purchases between the store and the scripts that grant their content. The set-up calls
 * collect product ids and pass them to the store, which answers through the listener methods. A
 * purchase whose receipt checks out enters m_pendingPurchases in ProcessPurchase, is offered to
 * the scripts again at growing intervals, and leaves in ConfirmPurchase. The frame routine started
 * in Awake drives those repeats and pumps the store. On the web platform no store is set up; there
 * the scripts report unconfirmed purchases, which are announced to the level world and then
 * confirmed.
 */
#include "Shell/Services/InAppPurchaseManager.h"

#include <algorithm>
#include <stdexcept>

#include "Shell/Services/Application.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Store/StoreLua.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "proto/support/Utf8.h"

namespace VORN::BrackMoor {

namespace {

using Platform::StoreProduct;

// Shared by the start and failure events, so both name the product under the same key.
Platform::AnalyticsParameters ProductIdParameter(const std::string& id) { return {{"Product Id", id}}; }

}  // namespace

// ---- The web payment service ----

void InAppPurchaseManager::XsollaManager::StartPurchase(const std::string& token, const std::string& paymentUrl,
                                                        const std::string& objectName, const std::string& methodName) {
  const bool sandbox = paymentUrl.find("sandbox") != std::string::npos;
  if (Application::Platform() == RuntimePlatform::WebGLPlayer) {
    Purchase(token, sandbox, objectName, methodName);
    return;
  }
  VivideUtil::OpenUrl(paymentUrl);
}

void InAppPurchaseManager::XsollaManager::Purchase(const std::string&, bool, const std::string&, const std::string&) {
  throw std::logic_error("Not implemented.");
}

// ---- Life ----

void InAppPurchaseManager::Awake() {
  const RuntimePlatform platform = Application::Platform();
  // These two flags pick the road for the rest of the class. The web player skips the store in
  // both set-up calls; on the Windows player SetUpStore returns before it looks for a store.
  m_useXsollaManager = platform == RuntimePlatform::WebGLPlayer;
  m_noStore = platform == RuntimePlatform::WindowsPlayer;
  m_grants = std::make_unique<Store::GrantLedger>();
  QuarneManager::RegisterBinder(std::string(Name), Store::BindStore);
  // The manager is passed as a parameter and not captured. A coroutine's parameters are copied
  // into its frame, but captures stay in the lambda object, which is gone after this statement
  // while the loop still runs.
  StartRoutine([](InAppPurchaseManager* self) -> Platform::Routine {
    for (;;) {
      co_await Platform::NextFrame{};
      self->Step(Platform::Device::DeltaTime());
    }
  }(this));
}

void InAppPurchaseManager::OnDestroy() {
  // The store was given this object as its listener, so it has to let go of it before the object
  // goes. The controller and extensions came from the store and are dropped along with it.
  if (m_store != nullptr) m_store->Forget(*this);
  m_store = nullptr;
  m_controller = nullptr;
  m_extensions = nullptr;
  TamsoSingleton<InAppPurchaseManager>::OnDestroy();
}

// Loading does not wait for the store, which is set up only when InitializeStore or
// InitializeCustomStore is called.
Platform::Routine InAppPurchaseManager::Initialize(ProgressCallback progressCallback) {
  co_await Platform::NextFrame{};
  if (progressCallback) progressCallback(1.0f);
}

Store::StoreScripts& InAppPurchaseManager::Scripts() {
  if (!m_scripts) m_scripts = Store::MakeLuaStoreScripts();
  return *m_scripts;
}

// ---- The catalogue ----

void InAppPurchaseManager::InitializeStore(std::string_view inAppPurchaseData) {
  vorn::brackmoor::proto::InAppPurchaseData data;
  // Parsed into a local, so data that is not valid throws before the catalogue in use has been
  // touched.
  if (!data.ParseFromArray(inAppPurchaseData.data(), static_cast<int>(inAppPurchaseData.size())))
    throw std::invalid_argument("The store catalogue is not an InAppPurchaseData message");
  m_purchaseData = std::move(data);
  m_hasPurchaseData = true;
  for (const auto& tab : m_purchaseData.tabs())
    for (const std::string& id : tab.product_orders()) m_productTabDic[id] = tab.key();
  m_dataStoreProductIds.clear();
  m_dataStoreProductIdSet.clear();
  // The set rejects repeats and the vector keeps the order of first appearance: an id found among
  // the products and again in a bundle is listed once, at its first place. OnInitialized uses the
  // same set to filter the store's products.
  const auto add = [this](const std::string& id) {
    if (m_dataStoreProductIdSet.insert(id).second) m_dataStoreProductIds.push_back(id);
  };
  for (const auto& product : m_purchaseData.products()) add(product.id());
  for (const auto& bundle : m_purchaseData.limited_bundles()) add(bundle.product_id());
  if (m_purchaseData.has_sale_definition())
    for (const auto& bundle : m_purchaseData.sale_definition().sale_bundles()) add(bundle.product_id());
  for (const auto& subscription : m_purchaseData.subscriptions()) add(subscription.product_id());
  for (const auto& bundle : m_purchaseData.bundle_definitions()) add(bundle.product_id());
  for (const auto& bundle : m_purchaseData.campaign_sale_bundles()) add(bundle.product_id());
  if (m_useXsollaManager) {
    m_initialized = true;
    return;
  }
  SetUpStore();
}

void InAppPurchaseManager::InitializeCustomStore(std::weak_ptr<Store::CustomStoreWorld> world,
                                                 const std::vector<Store::CustomIapProduct>& products,
                                                 std::function<void(bool)> callback) {
  // Built apart from the members, so a repeated product id throws before anything in the manager
  // has changed.
  std::map<std::string, Store::CustomIapProduct> byId;
  for (const Store::CustomIapProduct& product : products) {
    if (!byId.emplace(product.ProductId, product).second)
      throw std::invalid_argument("An item with the same key has already been added. Key: " + product.ProductId);
  }
  // Held weakly: the manager does not keep the level world alive. The flag below records that a
  // world was given at all, which lets Announce tell "no custom store" from "world gone".
  m_world = std::move(world);
  m_hasWorld = true;
  m_customStoreProductData = std::move(byId);
  m_initializationCallback = std::move(callback);
  if (m_useXsollaManager) {
    m_initialized = true;
    // Called before the check for web purchases, so the caller hears that the store is ready
    // before that check can announce a purchase.
    if (m_initializationCallback) m_initializationCallback(true);
    CheckXsollaPurchases();
    return;
  }
  SetUpStore();
}

void InAppPurchaseManager::SetUpStore() {
  if (m_noStore) return;
  Platform::StoreSdk* store = Platform::StoreFacades::Current().Store;
  if (store == nullptr) {
    Platform::Log::Error("No store is installed on this platform.");
    return;
  }
  // If another store has been installed since the last set-up, the old one must drop this listener
  // before the new one takes over.
  if (m_store != nullptr && m_store != store) m_store->Forget(*this);
  m_store = store;
  Platform::StoreConfiguration configuration;
  // Custom and catalogue ids are both sent on each set-up, so setting up one of them after the
  // other does not lose the products already known.
  for (const auto& entry : m_customStoreProductData) configuration.ConsumableProductIds.push_back(entry.first);
  for (const std::string& id : m_dataStoreProductIds) configuration.ConsumableProductIds.push_back(id);
  store->Initialize(*this, std::move(configuration));
}

// ---- Store listener ----

void InAppPurchaseManager::OnInitialized(Platform::StoreController& controller, Platform::StoreExtensions& extensions) {
  VivideUtil::LogTiming("InApp initialized.");
  m_controller = &controller;
  m_extensions = &extensions;
  m_initialized = true;
  const std::vector<StoreProduct> products = controller.Products();
  std::string text = "Available items:";
  for (const StoreProduct& product : products) {
    // This skips unavailable products in the log text only; the offered list below can still
    // contain them.
    if (!product.AvailableToPurchase) continue;
    text += "\n" + product.Id + " - " + product.Title + " - " + product.Description + " - " + product.CurrencyCode + " - " +
            product.Price + " - " + product.PriceText + " - " + product.TransactionId;
  }
  Platform::EventLogger::LogEvent("IAP Initialize Succeed", Platform::AnalyticsParameters{});
  Platform::Log::Info(text);
  VivideUtil::LogTiming("After InApp OnInitialized");
  // Only the catalogue's products are offered, whatever else the store knows.
  m_dataStoreProducts.clear();
  for (const StoreProduct& product : products)
    if (m_dataStoreProductIdSet.count(product.Id) != 0) m_dataStoreProducts.push_back(product);
  // Comes last, so the callback finds the manager initialised and the product list filled.
  if (m_initializationCallback) m_initializationCallback(true);
}

void InAppPurchaseManager::OnInitializeFailed(Platform::StoreInitializationFailure reason) {
  Platform::Log::Error("Billing failed to initialize!");
  switch (reason) {
    case Platform::StoreInitializationFailure::PurchasingUnavailable: Platform::Log::Error("Billing disabled!"); break;
    case Platform::StoreInitializationFailure::NoProductsAvailable:
      Platform::Log::Error("No products available for purchase!");
      break;
    case Platform::StoreInitializationFailure::AppNotKnown:
      Platform::Log::Error("Is your App correctly uploaded on the relevant publisher console?");
      break;
  }
  if (m_initializationCallback) m_initializationCallback(false);
  Platform::EventLogger::LogEvent("IAP Initialize Failed",
                                  {{"error", std::string(Platform::StoreInitializationFailureName(reason))}});
}

// Each path returns Pending, which leaves the purchase open at the store until
// ConfirmPendingPurchase is called for it. The tests run in order: the receipt first, then the
// ledger of past grants, then the purchases already waiting; only one that passes all three goes
// to the scripts.
Platform::PurchaseProcessingResult InAppPurchaseManager::ProcessPurchase(const StoreProduct& purchased) {
  Platform::Log::Info("Purchase OK: " + purchased.Id);
  // The store is free for the next purchase whatever the receipt holds.
  m_purchaseInProgress = false;
  const Store::Receipt receipt = Store::ReadReceipt(purchased.Receipt);
  if (!receipt.HasStore || !receipt.HasTransactionId)
    Platform::Log::Error("The receipt of " + purchased.Id + " lacks \"Store\" or \"TransactionID\"");
  Platform::Log::Info("Store: " + receipt.Store);
  Platform::Log::Info("TransactionID: " + receipt.TransactionId);
  // The key for the check comes from the store, so without a store no receipt can be checked and
  // the purchase is held back.
  if (m_store == nullptr || !Store::ReceiptIsGenuine(receipt, purchased, m_store->ReceiptPublicKey())) {
    // Not granted and not confirmed: the purchase stays open at the store, which delivers it
    // again at its next initialisation.
    Platform::Log::Error("The receipt of " + purchased.Id + " does not check out; the purchase is not handed over");
    return Platform::PurchaseProcessingResult::Pending;
  }
  if (m_grants->IsGranted(purchased.TransactionId)) {
    // Granted before (an app start ended between the grant and the store's confirmation).
    Platform::Log::Info("Purchase already granted, confirming it: " + purchased.Id);
    if (m_controller != nullptr) m_controller->ConfirmPendingPurchase(purchased);
    return Platform::PurchaseProcessingResult::Pending;
  }
  // The same transaction delivered again while it waits is not handed over a second time, and the
  // retry timer keeps running.
  if (m_pendingPurchases.count(purchased.TransactionId) != 0) return Platform::PurchaseProcessingResult::Pending;
  // Registered before the hand-over, so scripts confirming at once find it pending.
  m_pendingPurchases.emplace(purchased.TransactionId, purchased);
  // There is one timer for all pending purchases, so a new one brings the others back to the short
  // interval as well.
  m_pendingPurchaseQueryTimer = PendingRequestQueryStartInterval;
  m_pendingPurchaseQueryInterval = PendingRequestQueryStartInterval;
  // The first hand-over passes true for the retry window; the timed repeats in
  // HandOverPendingPurchases pass false.
  ValidatePurchase(purchased, true);
  return Platform::PurchaseProcessingResult::Pending;
}

void InAppPurchaseManager::OnPurchaseFailed(const StoreProduct& product, Platform::StorePurchaseFailure reason) {
  Platform::AnalyticsParameters parameters = ProductIdParameter(product.Id);
  parameters["Failure Reason"] = std::string(Platform::StorePurchaseFailureName(reason));
  // This parameter is present in each event, empty when there are no extensions; the description
  // is added only when the store has one.
  parameters["Error Code"] = m_extensions != nullptr ? m_extensions->LastStoreSpecificPurchaseErrorCode() : std::string();
  if (m_extensions != nullptr) {
    if (const auto description = m_extensions->LastPurchaseFailureDescription()) parameters["Failure Description"] = *description;
  }
  Platform::EventLogger::LogEvent("IAP Failed On IAP Manager", std::move(parameters));
  // Without this, PurchaseProduct would turn away the next attempt as still in progress.
  m_purchaseInProgress = false;
}

// ---- Purchases ----

void InAppPurchaseManager::InitializeDeveloperPayload(std::string_view uuid) {
  // Computed once and then kept: after the first non-empty payload, later calls ignore their
  // `uuid`.
  if (m_developerPayload.empty()) m_developerPayload = Store::DeveloperPayload(uuid);
}

// Returns the reason for a refusal, or nothing when the request went out. Nothing does not mean
// bought: the outcome comes later, through ProcessPurchase or OnPurchaseFailed when the store is
// used.
std::optional<std::string> InAppPurchaseManager::PurchaseProduct(std::string_view uuid, std::optional<std::string_view> productId) {
  if (!productId || productId->empty()) return std::string("Invalid ProductID");
  if (!m_initialized) return std::string("Not initialized!");
  // A purchase the scripts have not yet confirmed also blocks a new one, until ConfirmPurchase
  // removes it from the map.
  if (m_purchaseInProgress || !m_pendingPurchases.empty()) return std::string("Please wait, purchase in progress");
  const std::string id(*productId);
  Platform::Log::Info("Going to buy product: " + id);
  Platform::EventLogger::LogEvent("IAP Start", ProductIdParameter(id));
  if (m_useXsollaManager) {
    Scripts().GetXsollaToken(id, [this](std::string token, std::string paymentUrl) {
      if (!IsDestroyed()) OnXsollaToken(token, paymentUrl);
    });
    return std::nullopt;
  }
  const std::optional<StoreProduct> product = m_controller != nullptr ? m_controller->ProductById(id) : std::nullopt;
  if (!product) return "No product ID: " + id;
  // Set before the store is called. If the store answered within the call, setting it afterwards
  // would undo the reset made by the listener, and later purchases would be refused.
  m_purchaseInProgress = true;
  InitializeDeveloperPayload(uuid);
  m_controller->InitiatePurchase(*product, m_developerPayload);
  return std::nullopt;
}

// `custom` is null for a catalogue product or when no level world was given. Otherwise it points
// into m_customStoreProductData and is good only until InitializeCustomStore replaces that map.
void InAppPurchaseManager::ValidatePurchase(const StoreProduct& product, bool showRetryWindow) {
  const Store::CustomIapProduct* custom = nullptr;
  if (m_hasWorld) {
    const auto found = m_customStoreProductData.find(product.Id);
    if (found != m_customStoreProductData.end()) custom = &found->second;
  }
  Scripts().BuyProduct(product, showRetryWindow, custom);
}

void InAppPurchaseManager::Step(float seconds) {
  // The hand-overs first: a purchase the store reports in this frame waits from this frame on.
  HandOverPendingPurchases(seconds);
  if (m_store != nullptr) m_store->Pump();
}

// Called each frame, but acts only when the timer runs out, and each round doubles the wait up to
// the maximum. If the start were 5 seconds and the maximum 30, the waits would be 5, 10, 20, 30
// and then 30 again. With nothing pending the timer stands still.
void InAppPurchaseManager::HandOverPendingPurchases(float seconds) {
  if (m_pendingPurchases.empty()) return;
  m_pendingPurchaseQueryTimer -= seconds;
  if (m_pendingPurchaseQueryTimer > 0.0f) return;
  Platform::Log::Info("Try to validate pending purchases");
  // A copy: the scripts may confirm purchases while they are handed over.
  std::vector<StoreProduct> pending;
  for (const auto& entry : m_pendingPurchases) pending.push_back(entry.second);
  for (const StoreProduct& product : pending) ValidatePurchase(product, false);
  m_pendingPurchaseQueryInterval = std::min(PendingRequestQueryMaxInterval, 2.0f * m_pendingPurchaseQueryInterval);
  m_pendingPurchaseQueryTimer = m_pendingPurchaseQueryInterval;
}

// Only a purchase that was still pending can be granted, so confirming it twice grants it once.
// The store is told in either case, also when `succeeded` is false, which closes the purchase
// there.
void InAppPurchaseManager::ConfirmPurchase(const StoreProduct& product, bool succeeded) {
  const bool wasPending = m_pendingPurchases.erase(product.TransactionId) > 0;
  if (wasPending && succeeded) {
    // Recorded before the store is told. If the app ends between the two steps, the store delivers
    // the purchase again, and ProcessPurchase finds it in the ledger and only confirms it.
    const bool firstGrant = m_grants->Grant(product.TransactionId, product.Id);
    if (firstGrant && m_customStoreProductData.count(product.Id) != 0) Announce(product.Id);
  }
  if (m_controller != nullptr) m_controller->ConfirmPendingPurchase(product);
}

// Gives a copy, so the result stays usable after ConfirmPurchase has erased the entry.
std::optional<StoreProduct> InAppPurchaseManager::PendingPurchase(std::string_view transactionId) const {
  const auto found = m_pendingPurchases.find(std::string(transactionId));
  if (found == m_pendingPurchases.end()) return std::nullopt;
  return found->second;
}

void InAppPurchaseManager::Announce(const std::string& productId) {
  if (!m_hasWorld) return;
  // Locking keeps the world alive for the length of the call, even if its owner lets go meanwhile.
  const std::shared_ptr<Store::CustomStoreWorld> world = m_world.lock();
  if (!world) {
    Platform::Log::Warning("The level world of the custom store is gone; not announced: " + productId);
    return;
  }
  world->EnqueueOnCustomIapSucceeded(productId);
}

// ---- Offers ----

std::optional<std::vector<StoreProduct>> InAppPurchaseManager::GetAllProducts() const {
  // Three answers are possible: an empty list before initialisation, none on the web platform,
  // which has no store list, and otherwise the catalogue products the store knows.
  if (!m_initialized) return std::vector<StoreProduct>{};
  if (m_useXsollaManager) return std::nullopt;
  return m_dataStoreProducts;
}

std::optional<std::string> InAppPurchaseManager::GetProductTabKey(std::string_view productId) const {
  const auto found = m_productTabDic.find(std::string(productId));
  if (found == m_productTabDic.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> InAppPurchaseManager::GetProductLocalizedPrice(std::string_view productId) const {
  if (m_useXsollaManager || m_controller == nullptr) return std::nullopt;
  const std::optional<StoreProduct> product = m_controller->ProductById(productId);
  if (!product) return std::nullopt;
  return product->PriceText;
}

// ---- The web road ----

void InAppPurchaseManager::OnXsollaToken(const std::string& token, const std::string& paymentUrl) {
  XsollaManager::StartPurchase(token, paymentUrl, std::string(Name), "CheckXsollaPurchases");
}

// Without focus the check is only noted, and OnApplicationFocus runs it when focus returns.
// Several requests made in the meantime become one check.
void InAppPurchaseManager::CheckXsollaPurchases() {
  if (!m_hasFocus) {
    m_checkXsollaOnFocus = true;
    return;
  }
  Scripts().GetXsollaUnconfirmedPurchases([this](std::string transactionId, std::string productId) {
    if (!IsDestroyed()) OnXsollaUnconfirmedPurchase(transactionId, productId);
  });
}

void InAppPurchaseManager::OnApplicationFocus(bool hasFocus) {
  // Must be stored before the check below, which would otherwise still see no focus and put itself
  // off again.
  m_hasFocus = hasFocus;
  if (hasFocus && m_checkXsollaOnFocus) {
    m_checkXsollaOnFocus = false;
    CheckXsollaPurchases();
  }
}

void InAppPurchaseManager::OnXsollaUnconfirmedPurchase(const std::string& transactionId, const std::string& productId) {
  // Without a custom store there is nobody to tell, so the purchase is left unconfirmed rather
  // than used up.
  if (!m_hasWorld) return;
  if (transactionId.empty() || !Proto::Detail::IsWellFormedUtf8(transactionId)) {
    // Such an id cannot be kept as a preferences key: the purchase is neither announced nor confirmed.
    Platform::Log::Error("A web purchase with an unusable transaction id was reported for " + productId);
    return;
  }
  Platform::Preferences& preferences = Platform::Preferences::Shared();
  // One preference per transaction marks it as announced, and it outlasts an app start. The first
  // report of a transaction finds 0, announces it and stores 1; a second report finds 1 and goes
  // straight to the confirmation.
  const std::string key = std::string(XsollaUsedKeyPrefix) + transactionId;
  if (preferences.GetInt(key, 0) == 0) {
    Announce(productId);
    preferences.SetInt(key, 1);
  }
  // Outside the test on purpose: a purchase that is reported again although it was announced has
  // not been confirmed yet, so the confirmation is sent once more.
  Scripts().ConfirmXsollaPurchase(transactionId);
}

}  // namespace VORN::BrackMoor

#pragma once
// InAppPurchaseManager: the kernel's service for the store. The app-level scripts hand it the
// store catalogue (InAppPurchaseData); it registers the catalogue's product ids (and a level's
// own products) with the platform's store, starts purchases with a developer payload made from
// the player's id, and hands each purchase the store reports as made to the scripts
// ("BuyProduct"), which report back through ConfirmPurchase. Until then the purchase stays
// pending and is handed over again at growing intervals (5 s, doubling to at most 80 s).
//
// A purchase is handed over only once its receipt's signature is checked under the store's key;
// a transaction granted once (ConfirmPurchase with success) is never granted again, across app
// starts (Store::GrantLedger): when the store delivers it again it is only confirmed. Receipts and
// payment tokens never reach the log.
//
// Roads, fixed at creation: the web payment road exactly on the web player, no store on the
// Windows standalone player, the platform store everywhere else. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Services/TamsoSingleton.h"
#include "Shell/Store/StoreRecords.h"
#include "platform/services/StoreFacade.h"
#include "vorn/brackmoor/in_app_purchase.pb.h"

namespace VORN::BrackMoor {

class InAppPurchaseManager final : public TamsoSingleton<InAppPurchaseManager>, public Platform::StoreListener {
 public:
  static constexpr std::string_view Name = "InAppPurchaseManager";
  static constexpr float PendingRequestQueryStartInterval = 5.0f;
  static constexpr float PendingRequestQueryMaxInterval = 80.0f;
  static constexpr std::string_view XsollaUsedKeyPrefix = "xsolla.used.";

  // The web payment service's checkout.
  class XsollaManager {
   public:
    static void StartPurchase(const std::string& token, const std::string& paymentUrl, const std::string& objectName,
                              const std::string& methodName);
    // The web player's checkout; not in this system: raises "Not implemented.".
    static void Purchase(const std::string& token, bool sandbox, const std::string& objectName, const std::string& methodName);
  };

  // Kernel start-up: one frame, then progress 1.
  Platform::Routine Initialize(ProgressCallback progressCallback) override;

  // The store listener.
  void OnInitializeFailed(Platform::StoreInitializationFailure reason) override;
  Platform::PurchaseProcessingResult ProcessPurchase(const Platform::StoreProduct& purchased) override;
  void OnPurchaseFailed(const Platform::StoreProduct& product, Platform::StorePurchaseFailure reason) override;
  void OnInitialized(Platform::StoreController& controller, Platform::StoreExtensions& extensions) override;

  bool Initialized() const noexcept { return m_initialized; }
  void SetInitialized(bool initialized) noexcept { m_initialized = initialized; }

  // The binary InAppPurchaseData; std::invalid_argument when it does not parse.
  void InitializeStore(std::string_view inAppPurchaseData);
  // Std::invalid_argument when two products share an id.
  void InitializeCustomStore(std::weak_ptr<Store::CustomStoreWorld> world, const std::vector<Store::CustomIapProduct>& products,
                             std::function<void(bool)> callback);
  void InitializeDeveloperPayload(std::string_view uuid);
  // None when the purchase has started, else the error text.
  std::optional<std::string> PurchaseProduct(std::string_view uuid, std::optional<std::string_view> productId);
  void ConfirmPurchase(const Platform::StoreProduct& product, bool succeeded);
  // None on the web road once initialised; empty while not initialised.
  std::optional<std::vector<Platform::StoreProduct>> GetAllProducts() const;
  std::optional<std::string> GetProductTabKey(std::string_view productId) const;
  const vorn::brackmoor::proto::InAppPurchaseData* GetPurchaseData() const noexcept {
    return m_hasPurchaseData ? &m_purchaseData : nullptr;
  }
  std::optional<std::string> GetProductLocalizedPrice(std::string_view productId) const;
  void CheckXsollaPurchases();
  void OnXsollaToken(const std::string& token, const std::string& paymentUrl);
  void OnXsollaUnconfirmedPurchase(const std::string& transactionId, const std::string& productId);
  // The app gained or lost the input focus.
  void OnApplicationFocus(bool hasFocus);

  // The scripts' side; none: the app-level Lua data manager (DataManager:GetInstance()).
  void SetScripts(std::shared_ptr<Store::StoreScripts> scripts) { m_scripts = std::move(scripts); }
  // Every catalogue id, in registration order.
  const std::vector<std::string>& DataStoreProductIds() const noexcept { return m_dataStoreProductIds; }
  std::size_t PendingPurchaseCount() const noexcept { return m_pendingPurchases.size(); }
  // The pending purchase of `transactionId`, as the store reported it.
  std::optional<Platform::StoreProduct> PendingPurchase(std::string_view transactionId) const;
  bool PurchaseInProgress() const noexcept { return m_purchaseInProgress; }
  const std::string& DeveloperPayload() const noexcept { return m_developerPayload; }
  bool UsesWebPayment() const noexcept { return m_useXsollaManager; }
  // One rendered frame of `seconds`: the store's answers, then the pending hand-overs.
  void Step(float seconds);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void SetUpStore();
  void ValidatePurchase(const Platform::StoreProduct& product, bool showRetryWindow);
  void HandOverPendingPurchases(float seconds);
  Store::StoreScripts& Scripts();
  void Announce(const std::string& productId);

  bool m_initialized = false;
  Platform::StoreController* m_controller = nullptr;
  Platform::StoreExtensions* m_extensions = nullptr;
  Platform::StoreSdk* m_store = nullptr;  // the store this service listens to
  bool m_purchaseInProgress = false;
  std::map<std::string, Platform::StoreProduct> m_pendingPurchases;  // by transaction id
  vorn::brackmoor::proto::InAppPurchaseData m_purchaseData;
  bool m_hasPurchaseData = false;
  std::string m_developerPayload;
  std::shared_ptr<Store::StoreScripts> m_scripts;
  float m_pendingPurchaseQueryTimer = 0.0f;
  float m_pendingPurchaseQueryInterval = PendingRequestQueryStartInterval;
  std::weak_ptr<Store::CustomStoreWorld> m_world;
  bool m_hasWorld = false;
  std::map<std::string, Store::CustomIapProduct> m_customStoreProductData;
  std::map<std::string, std::string> m_productTabDic;
  std::vector<std::string> m_dataStoreProductIds;
  std::set<std::string> m_dataStoreProductIdSet;
  std::vector<Platform::StoreProduct> m_dataStoreProducts;
  bool m_useXsollaManager = false;
  bool m_noStore = false;
  bool m_hasFocus = true;
  bool m_checkXsollaOnFocus = false;
  std::function<void(bool)> m_initializationCallback;
  std::unique_ptr<Store::GrantLedger> m_grants;
};

}  // namespace VORN::BrackMoor

#pragma once
// The platform's store service: the products the app sells for real money, purchases and their
// receipts. An interface like the other outside services (ShellServiceFacades.h): the installed
// store starts as none (the app then has no store); a real game installs the local store over
// the services ledger (LocalStore, StoreCalls.h), tests install it over a RecordingServices and
// script its answers. Main thread only: answers come from Pump, which the store's client calls
// once per rendered frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Platform {

// Why the store could not be initialised (the numbers are the store's own).
enum class StoreInitializationFailure : std::int32_t { PurchasingUnavailable = 0, NoProductsAvailable = 1, AppNotKnown = 2 };
std::string_view StoreInitializationFailureName(StoreInitializationFailure reason);

// Why a purchase failed.
enum class StorePurchaseFailure : std::int32_t {
  PurchasingUnavailable,
  ExistingPurchasePending,
  ProductUnavailable,
  SignatureInvalid,
  UserCancelled,
  PaymentDeclined,
  DuplicateTransaction,
  Unknown,
};
std::string_view StorePurchaseFailureName(StorePurchaseFailure reason);

// A product as the store knows it; a purchased one also carries its transaction and receipt.
struct StoreProduct {
  std::string Id;
  bool AvailableToPurchase = false;
  std::string Title;
  std::string Description;
  std::string CurrencyCode;  // ISO 4217
  std::string Price;         // decimal text, "0.99"
  std::string PriceText;     // the localized price, "$0.99"
  std::string TransactionId; // empty unless purchased
  // A JSON object text with the members "Store", "TransactionID" and "Payload" (and the store's
  // "Signature"); empty unless purchased. A secret of the player: never logged.
  std::string Receipt;
};

// The initialised store's product collection and purchase operations.
class StoreController {
 public:
  virtual ~StoreController() = default;
  virtual std::vector<StoreProduct> Products() const = 0;
  virtual std::optional<StoreProduct> ProductById(std::string_view id) const = 0;
  // Starts the purchase; the listener hears ProcessPurchase or OnPurchaseFailed later.
  virtual void InitiatePurchase(const StoreProduct& product, std::string_view developerPayload) = 0;
  // Closes the open purchase of `product` (by its transaction id) at the store.
  virtual void ConfirmPendingPurchase(const StoreProduct& product) = 0;
};

// The transaction-history extension: what the store said about the last failed purchase.
class StoreExtensions {
 public:
  virtual ~StoreExtensions() = default;
  virtual std::string LastStoreSpecificPurchaseErrorCode() const = 0;
  virtual std::optional<std::string> LastPurchaseFailureDescription() const = 0;
};

enum class PurchaseProcessingResult : std::int32_t { Complete, Pending };

class StoreListener {
 public:
  virtual ~StoreListener() = default;
  virtual void OnInitializeFailed(StoreInitializationFailure reason) = 0;
  // `Pending` keeps the purchase open at the store until ConfirmPendingPurchase.
  virtual PurchaseProcessingResult ProcessPurchase(const StoreProduct& purchased) = 0;
  virtual void OnPurchaseFailed(const StoreProduct& product, StorePurchaseFailure reason) = 0;
  virtual void OnInitialized(StoreController& controller, StoreExtensions& extensions) = 0;
};

// The products to register, all consumable.
struct StoreConfiguration {
  std::vector<std::string> ConsumableProductIds;
};

class StoreSdk {
 public:
  virtual ~StoreSdk() = default;
  // Registers the products and initialises; the listener hears OnInitialized or
  // OnInitializeFailed later, then again ProcessPurchase for every purchase still open.
  virtual void Initialize(StoreListener& listener, StoreConfiguration configuration) = 0;
  // The listener is going away: nothing reaches it after this call.
  virtual void Forget(StoreListener& listener) = 0;
  // The Ed25519 key (lowercase hex of the raw 32 bytes) that signs this store's receipts.
  virtual std::string ReceiptPublicKey() const = 0;
  // One rendered frame has passed: answers that fall due are given now.
  virtual void Pump() {}
};

struct StoreFacades {
  StoreSdk* Store = nullptr;  // none: the app has no store

  static const StoreFacades& Current();
  // Installs `facades` (also a none store); returns the set installed before.
  static StoreFacades Install(const StoreFacades& facades);
};

// Installs `facades` for its lifetime, then restores the previous set.
class ScopedStoreFacades {
 public:
  explicit ScopedStoreFacades(const StoreFacades& facades) : m_previous(StoreFacades::Install(facades)) {}
  ~ScopedStoreFacades() { StoreFacades::Install(m_previous); }
  ScopedStoreFacades(const ScopedStoreFacades&) = delete;
  ScopedStoreFacades& operator=(const ScopedStoreFacades&) = delete;

 private:
  StoreFacades m_previous;
};

}  // namespace VORN::Platform

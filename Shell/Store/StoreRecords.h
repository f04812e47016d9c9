#pragma once
// The store's own records: the receipt as the service reads it, the developer payload, the
// level's custom products, the level world a custom store announces into, the scripts' side of a
// purchase and the ledger of granted transactions.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/CustomIapWorld.h"
#include "platform/services/StoreFacade.h"

namespace VORN::BrackMoor::Store {

// The members of a receipt's JSON object; a member that is missing or not text reads as empty.
struct Receipt {
  std::string Store, TransactionId, Payload, Signature;
  bool HasStore = false, HasTransactionId = false;
};
Receipt ReadReceipt(std::string_view json);
// True when the receipt's signature, under the store's key, covers its store, transaction id and
// payload and `productId`, and the transaction id is the product's.
bool ReceiptIsGenuine(const Receipt& receipt, const Platform::StoreProduct& product, std::string_view publicKeyHex);

// {"uuid":"<Base64 of the SHA-1 of the id's ASCII bytes>"}: each character outside ASCII (and each
// byte that is not UTF-8) counts as "?".
std::string DeveloperPayload(std::string_view uuid);

// A product of a level's own store.
struct CustomIapProduct {
  std::string ProductId;
  double Price = 0.0;
};

// The level world that opened a custom store (its EnqueueOnCustomIapSucceeded: a purchase of the
// level's product was granted). Held weakly: the level host drops its handle when it disposes
// the world, after which the store announces nothing into it.
using CustomStoreWorld = Engine::QVBridge::CustomIapWorld;

// The app-level scripts' side of the store (the data manager's functions).
class StoreScripts {
 public:
  virtual ~StoreScripts() = default;
  virtual void BuyProduct(const Platform::StoreProduct& product, bool showRetryWindow, const CustomIapProduct* custom) = 0;
  virtual void GetXsollaToken(const std::string& productId, std::function<void(std::string token, std::string paymentUrl)> done) = 0;
  virtual void GetXsollaUnconfirmedPurchases(std::function<void(std::string transactionId, std::string productId)> each) = 0;
  virtual void ConfirmXsollaPurchase(const std::string& transactionId) = 0;
};

// The transactions whose purchase has been granted, kept in SQLite ("store_grants.db" in the
// persistent data folder, or the given file), so a transaction is granted once across app starts.
// A ledger that cannot be opened keeps its records in memory and says so in the log.
class GrantLedger {
 public:
  static constexpr std::string_view FileName = "store_grants.db";
  GrantLedger();
  explicit GrantLedger(const std::filesystem::path& file);
  ~GrantLedger();
  GrantLedger(const GrantLedger&) = delete;
  GrantLedger& operator=(const GrantLedger&) = delete;

  bool IsGranted(std::string_view transactionId) const;
  // Records the grant; false when the transaction was granted before.
  bool Grant(std::string_view transactionId, std::string_view productId);

 private:
  struct Database;
  std::unique_ptr<Database> m_database;
};

}  // namespace VORN::BrackMoor::Store

#pragma once
// The local store (StoreFacade.h): a small product list, purchases answered by a scripted
// answer (buy, cancel or fail) a number of pumped frames after the request, and a SQLite ledger
// of transactions ("store_transactions.db" in the persistent data folder, table "transactions")
// in which a purchase stays open until it is confirmed: every initialisation delivers the open
// ones again, so a purchase paid for and not yet granted survives a crash. Receipts carry an
// Ed25519 signature by the key of the settings' PEM file, or by a key made for this store object
// (OpenSSL's generator).
//
// Every call is written as a ServiceCall ("store") into a ServiceCallFacades: the services ledger
// in a real game, a RecordingServices in tests, or nowhere. Receipts and developer payloads never
// reach the calls: a payload reads "present" or "absent".
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/RecordingServices.h"
#include "platform/services/StoreFacade.h"

namespace VORN::Platform {

class LocalStore final : public StoreSdk, private StoreController, private StoreExtensions {
 public:
  static constexpr std::string_view FileName = "store_transactions.db";
  static constexpr std::string_view StoreName = "LocalStore";

  enum class Answer : std::int32_t { Buy, Cancel, Fail };

  struct Product {
    std::string Id, Title, Description, CurrencyCode, Price, PriceText;
  };

  struct Settings {
    std::vector<Product> Products;
    // The receipt-signing key: an Ed25519 private key's PEM file (the one the game server checks
    // receipts against); none: a key made for this object.
    std::optional<std::filesystem::path> ReceiptKeyFile;
    // Transactions; none: kept in memory for this object's life.
    std::optional<std::filesystem::path> TransactionsFile;
    std::int32_t AnswerAfterFrames = 1;
    std::optional<StoreInitializationFailure> InitializationFailure;
    Answer PurchaseAnswer = Answer::Buy;
    // Test hook: rewrites each receipt before it is delivered (a store gone wrong).
    std::function<std::string(std::string receipt)> ReceiptFilter;
    // ---- The purchase dialog: when set, a purchase of a product the store sells asks it (the
    // product and the answer to give, once: Buy, Cancel or Fail) in place of PurchaseAnswer.
    // An answer after this store is gone, or a second one, is dropped.
    std::function<void(const Product& product, std::function<void(Answer)> answer)> AskPurchase;
    // ---- end of the purchase dialog
  };

  // The products of a JSON array text of objects with "id", "title", "description", "currency"
  // and "price" (decimal text or number); std::invalid_argument when it is not such an array.
  static std::vector<Product> ParseProducts(std::string_view json);
  // The answer named "buy", "cancel" or "fail"; none otherwise.
  static std::optional<Answer> ParseAnswer(std::string_view text);

  // `calls` may be none; it must outlive this object. Throws when the transactions file cannot
  // be opened or the receipt key's file holds no Ed25519 private key.
  LocalStore(ServiceCallFacades* calls, Settings settings);
  ~LocalStore() override;
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  Settings& Configure() noexcept { return m_settings; }
  StoreFacades Facades() { return StoreFacades{this}; }

  void Initialize(StoreListener& listener, StoreConfiguration configuration) override;
  void Forget(StoreListener& listener) override;
  std::string ReceiptPublicKey() const override;
  void Pump() override;

  // The transactions still open, oldest first (transaction id, product id).
  std::vector<std::pair<std::string, std::string>> OpenTransactions() const;

 private:
  struct Database;
  struct Task {
    std::int32_t framesLeft;
    std::function<void()> run;
  };

  std::vector<StoreProduct> Products() const override;
  std::optional<StoreProduct> ProductById(std::string_view id) const override;
  void InitiatePurchase(const StoreProduct& product, std::string_view developerPayload) override;
  void ConfirmPendingPurchase(const StoreProduct& product) override;
  std::string LastStoreSpecificPurchaseErrorCode() const override { return m_lastErrorCode; }
  std::optional<std::string> LastPurchaseFailureDescription() const override { return m_lastFailureDescription; }

  void Write(std::string_view call, std::vector<std::string> arguments);
  void Later(std::function<void()> run);
  StoreProduct Purchased(const std::string& productId, const std::string& transactionId, const std::string& payload) const;
  void Fail(const StoreProduct& product, StorePurchaseFailure reason, std::string code, std::string description);
  // The purchase of `product` (sold by this store) settled by `answer`.
  void Settle(const StoreProduct& product, const std::string& payload, Answer answer);

  ServiceCallFacades* m_calls;
  Settings m_settings;
  std::unique_ptr<Database> m_database;
  std::string m_privateKey;  // raw 32 bytes
  std::string m_publicKeyHex;
  StoreListener* m_listener = nullptr;
  std::vector<std::string> m_registered;  // the registered ids the product list holds
  std::deque<Task> m_tasks;
  std::string m_lastErrorCode;
  std::optional<std::string> m_lastFailureDescription;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // the dialog's answers check it
};

// The text a receipt's "Signature" signs: the store, the transaction id, the product id and the
// payload, each as its decimal byte count, ":" and its bytes (so no field can pass for another).
std::string StoreReceiptSignedText(std::string_view store, std::string_view transactionId, std::string_view productId,
                                   std::string_view payload);

}  // namespace VORN::Platform

/*
 * Runs a store inside the app. Requests become tasks that Pump counts down in frames, and a task
 * that falls due calls the listener given to Initialize. A bought product is first stored in
 * SQLite as 'open', then handed to the listener with a freshly signed receipt, and marked
 * 'confirmed' once the listener answers Complete or ConfirmPendingPurchase is called. Transactions
 * still open are delivered again by the next successful Initialize. No lock is taken, so requests,
 * Pump and the answers to AskPurchase belong on one thread.
 */
#include "platform/services/StoreCalls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/assets/ContentSignature.h"
#include "platform/log/Log.h"

namespace VORN::Platform {

namespace {

// `seq` gives the order in which open purchases are delivered again. The product id and payload
// are BLOBs because they may hold bytes that are not valid text.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS transactions ("
    "seq INTEGER PRIMARY KEY AUTOINCREMENT, transaction_id TEXT NOT NULL UNIQUE, product_id BLOB NOT NULL, "
    "payload BLOB NOT NULL, state TEXT NOT NULL)";

std::string RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // RAND_bytes reports success only with 1. Going on after another result would make keys and
  // transaction ids out of the zero bytes the string was filled with.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("the random generator failed");
  return bytes;
}

// The Ed25519 signature of `message` under the raw private key, lowercase hex.
std::string SignEd25519(std::string_view message, const std::string& privateKey) {
  // Gives null unless the key has exactly the 32 bytes Ed25519 needs; the check of `key` below
  // turns that into the exception.
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size());
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  // Ed25519 does its own hashing, so the digest argument must be null and the message is signed in
  // one call. The chain stops at the first failure and still reaches the two frees, which accept
  // null.
  const bool ok = key != nullptr && context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                 reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("the receipt could not be signed");
  // The 64 signature bytes become 128 hex digits.
  return ToHex(signature);
}

// The raw 32 bytes of the Ed25519 private key in the PEM file `path`.
std::string ReadPrivateKey(const std::filesystem::path& path) {
  BIO* file = BIO_new_file(path.c_str(), "rb");
  EVP_PKEY* key = file != nullptr ? PEM_read_bio_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(file);
  std::string raw(32, '\0');
  std::size_t size = raw.size();
  // The type is checked as well as the size because other key types, X25519 for one, also have 32
  // raw bytes.
  const bool ok = key != nullptr && EVP_PKEY_id(key) == EVP_PKEY_ED25519 &&
                  EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) == 1 && size == 32;
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("the store's receipt key file " + path.string() + " holds no Ed25519 private key");
  return raw;
}

std::string PublicKeyHex(const std::string& privateKey) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size());
  std::string raw(32, '\0');
  std::size_t size = raw.size();
  const bool ok = key != nullptr && EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &size) == 1;
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("the receipt key could not be made");
  return ToHex(raw);
}

// Writes the length in bytes, a colon, then the field. The length keeps field borders unambiguous:
// "ab","c" gives "2:ab1:c" while "a","bc" gives "1:a2:bc", so two different splits never sign the
// same text.
void AppendField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

}  // namespace

std::string_view StoreInitializationFailureName(StoreInitializationFailure reason) {
  switch (reason) {
    case StoreInitializationFailure::PurchasingUnavailable: return "PurchasingUnavailable";
    case StoreInitializationFailure::NoProductsAvailable: return "NoProductsAvailable";
    case StoreInitializationFailure::AppNotKnown: return "AppNotKnown";
  }
  // Reached only by a value outside the enum, such as a cast integer. The switch has no default,
  // which lets compilers warn when a new reason lacks a name.
  return "PurchasingUnavailable";
}

std::string_view StorePurchaseFailureName(StorePurchaseFailure reason) {
  switch (reason) {
    case StorePurchaseFailure::PurchasingUnavailable: return "PurchasingUnavailable";
    case StorePurchaseFailure::ExistingPurchasePending: return "ExistingPurchasePending";
    case StorePurchaseFailure::ProductUnavailable: return "ProductUnavailable";
    case StorePurchaseFailure::SignatureInvalid: return "SignatureInvalid";
    case StorePurchaseFailure::UserCancelled: return "UserCancelled";
    case StorePurchaseFailure::PaymentDeclined: return "PaymentDeclined";
    case StorePurchaseFailure::DuplicateTransaction: return "DuplicateTransaction";
    case StorePurchaseFailure::Unknown: return "Unknown";
  }
  return "Unknown";
}

namespace {
// A function-local static is built on first use, so other static initialisers may call Install or
// Current safely ordered.
StoreFacades& InstalledStore() {
  static StoreFacades installed;
  return installed;
}
}  // namespace

const StoreFacades& StoreFacades::Current() { return InstalledStore(); }

// Replaces the whole set, empty slots included, and returns the old one by value so that the
// caller can install it again later.
StoreFacades StoreFacades::Install(const StoreFacades& facades) {
  StoreFacades previous = InstalledStore();
  InstalledStore() = facades;
  return previous;
}

// The exact bytes a receipt's signature covers; a checker must rebuild them in this field order.
// Store "s", transaction "t1", product "gem" and an empty payload give "1:s2:t13:gem0:".
std::string StoreReceiptSignedText(std::string_view store, std::string_view transactionId, std::string_view productId,
                                   std::string_view payload) {
  std::string text;
  AppendField(text, store);
  AppendField(text, transactionId);
  AppendField(text, productId);
  AppendField(text, payload);
  return text;
}

struct LocalStore::Database {
  SQLite::Database database;
  // A ":memory:" database lives only as long as this connection, so its open purchases end with
  // the object.
  explicit Database(const std::string& file)
      : database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | (file == ":memory:" ? SQLite::OPEN_MEMORY : 0)) {
    // A purchase survives the app ending at any point; only a power cut may cost the last write.
    database.exec("PRAGMA journal_mode=WAL");
    database.exec("PRAGMA synchronous=NORMAL");
    database.exec(CreateTable);
  }
};

std::vector<LocalStore::Product> LocalStore::ParseProducts(std::string_view json) {
  // With exceptions off, malformed JSON yields a discarded value that is not an array, so it ends
  // in the same exception as valid JSON of another kind.
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_array()) throw std::invalid_argument("the store's product list is not a JSON array");
  std::vector<Product> products;
  for (const nlohmann::json& entry : parsed) {
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
      throw std::invalid_argument("a product of the store's list has no text \"id\"");
    Product product;
    product.Id = entry["id"].get<std::string>();
    // The default applies only when the key is absent. A title that is present but not text makes
    // the JSON library throw its own type error, not invalid_argument.
    product.Title = entry.value("title", std::string());
    product.Description = entry.value("description", std::string());
    product.CurrencyCode = entry.value("currency", std::string("USD"));
    // A text price is kept as written, while a number is printed by the JSON library and loses
    // trailing zeros: "1.50" stays "1.50", but 1.50 becomes "1.5" and PriceText "1.5 USD".
    const auto price = entry.find("price");
    if (price != entry.end() && price->is_string()) product.Price = price->get<std::string>();
    else if (price != entry.end() && price->is_number()) product.Price = price->dump();
    else product.Price = "0";
    product.PriceText = product.Price + " " + product.CurrencyCode;
    products.push_back(std::move(product));
  }
  return products;
}

// Matches exactly, case included: "Buy" gives none.
std::optional<LocalStore::Answer> LocalStore::ParseAnswer(std::string_view text) {
  if (text == "buy") return Answer::Buy;
  if (text == "cancel") return Answer::Cancel;
  if (text == "fail") return Answer::Fail;
  return std::nullopt;
}

LocalStore::LocalStore(ServiceCallFacades* calls, Settings settings) : m_calls(calls), m_settings(std::move(settings)) {
  std::string file = ":memory:";
  if (m_settings.TransactionsFile) {
    // A folder that cannot be made is not reported here; opening the database in it then throws.
    std::error_code error;
    if (m_settings.TransactionsFile->has_parent_path())
      std::filesystem::create_directories(m_settings.TransactionsFile->parent_path(), error);
    file = m_settings.TransactionsFile->string();
  }
  m_database = std::make_unique<Database>(file);
  // Any 32 bytes form a valid Ed25519 private key. Without a key file each object draws a new one,
  // so its receipts verify only against its own ReceiptPublicKey.
  m_privateKey = m_settings.ReceiptKeyFile ? ReadPrivateKey(*m_settings.ReceiptKeyFile) : RandomBytes(32);
  m_publicKeyHex = PublicKeyHex(m_privateKey);
}

LocalStore::~LocalStore() = default;

void LocalStore::Write(std::string_view call, std::vector<std::string> arguments) {
  if (m_calls != nullptr) m_calls->Write({"store", std::string(call), std::move(arguments)});
}

// Negative delays count as 0. Pump subtracts before it compares, so 0 and 1 both run at the next
// Pump and 3 at the third; no task runs inside the call that queued it.
void LocalStore::Later(std::function<void()> run) { m_tasks.push_back({std::max(m_settings.AnswerAfterFrames, 0), std::move(run)}); }

std::string LocalStore::ReceiptPublicKey() const { return m_publicKeyHex; }

// Does nothing for a listener that is not the current one, so an old listener going away leaves
// its successor's requests alone. Tasks Pump has already taken out are stopped by its own listener
// check.
void LocalStore::Forget(StoreListener& listener) {
  if (m_listener == &listener) {
    m_listener = nullptr;
    m_tasks.clear();
  }
}

void LocalStore::Initialize(StoreListener& listener, StoreConfiguration configuration) {
  // Must come before the ids are moved into the task below.
  Write("Initialize", configuration.ConsumableProductIds);
  m_listener = &listener;
  Later([this, ids = std::move(configuration.ConsumableProductIds)] {
    if (m_settings.InitializationFailure) {
      Write("InitializeFailed", {std::string(StoreInitializationFailureName(*m_settings.InitializationFailure))});
      // The listener is used unchecked here because Pump runs no task without one.
      m_listener->OnInitializeFailed(*m_settings.InitializationFailure);
      return;
    }
    m_registered.clear();
    // Keeps ids the catalogue knows, once each, in the order asked: a, b, a against a catalogue of
    // a and c registers only a.
    for (const std::string& id : ids) {
      const bool known = std::any_of(m_settings.Products.begin(), m_settings.Products.end(),
                                     [&id](const Product& product) { return product.Id == id; });
      if (known && std::find(m_registered.begin(), m_registered.end(), id) == m_registered.end()) m_registered.push_back(id);
    }
    if (m_registered.empty()) {
      Write("InitializeFailed", {std::string(StoreInitializationFailureName(StoreInitializationFailure::NoProductsAvailable))});
      m_listener->OnInitializeFailed(StoreInitializationFailure::NoProductsAvailable);
      return;
    }
    Write("Initialized", {std::to_string(m_registered.size())});
    m_listener->OnInitialized(*this, *this);
    // The purchases still open are delivered again, oldest first.
    for (const auto& [transactionId, productId] : OpenTransactions()) {
      // Any of the callbacks may have called Forget, so the listener is checked again before each
      // delivery. The list being walked is a copy, which confirmations do not disturb.
      if (m_listener == nullptr) return;
      SQLite::Statement select(m_database->database, "SELECT payload FROM transactions WHERE transaction_id = ?");
      select.bind(1, transactionId);
      if (!select.executeStep()) continue;
      const std::string payload = select.getColumn(0).getString();
      Write("DeliverOpen", {productId, transactionId});
      // Any other result leaves the row open, to be delivered again by a later Initialize.
      if (m_listener->ProcessPurchase(Purchased(productId, transactionId, payload)) == PurchaseProcessingResult::Complete)
        ConfirmPendingPurchase(Purchased(productId, transactionId, payload));
    }
  });
}

std::vector<std::pair<std::string, std::string>> LocalStore::OpenTransactions() const {
  std::vector<std::pair<std::string, std::string>> open;
  SQLite::Statement select(m_database->database,
                           "SELECT transaction_id, product_id FROM transactions WHERE state = 'open' ORDER BY seq");
  while (select.executeStep()) open.emplace_back(select.getColumn(0).getString(), select.getColumn(1).getString());
  return open;
}

std::vector<StoreProduct> LocalStore::Products() const {
  std::vector<StoreProduct> products;
  for (const std::string& id : m_registered)
    if (auto product = ProductById(id)) products.push_back(std::move(*product));
  return products;
}

// An id that was not registered gives none even if the catalogue has it, so nothing is offered
// before an initialization succeeds. If the catalogue repeats an id, its first entry wins.
std::optional<StoreProduct> LocalStore::ProductById(std::string_view id) const {
  if (std::find(m_registered.begin(), m_registered.end(), id) == m_registered.end()) return std::nullopt;
  for (const Product& product : m_settings.Products) {
    if (product.Id != id) continue;
    StoreProduct offered;
    offered.Id = product.Id;
    offered.AvailableToPurchase = true;
    offered.Title = product.Title;
    offered.Description = product.Description;
    offered.CurrencyCode = product.CurrencyCode;
    offered.Price = product.Price;
    offered.PriceText = product.PriceText;
    return offered;
  }
  return std::nullopt;
}

StoreProduct LocalStore::Purchased(const std::string& productId, const std::string& transactionId,
                                   const std::string& payload) const {
  // An open purchase may be of a product no longer registered. It is still delivered, with its id
  // and receipt but without catalogue details.
  StoreProduct product = ProductById(productId).value_or(StoreProduct{});
  product.Id = productId;
  product.TransactionId = transactionId;
  // The receipt carries no product id, though the signature covers it; a checker takes it from the
  // product.
  nlohmann::json receipt = nlohmann::json::object();
  receipt["Store"] = std::string(StoreName);
  receipt["TransactionID"] = transactionId;
  receipt["Payload"] = payload;
  receipt["Signature"] = SignEd25519(StoreReceiptSignedText(StoreName, transactionId, productId, payload), m_privateKey);
  // A product id that is not UTF-8 still makes a receipt (its bytes are signed as they are).
  product.Receipt = receipt.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The filter runs after signing, so a change it makes to a signed field no longer matches the
  // signature.
  if (m_settings.ReceiptFilter) product.Receipt = m_settings.ReceiptFilter(std::move(product.Receipt));
  return product;
}

void LocalStore::Fail(const StoreProduct& product, StorePurchaseFailure reason, std::string code, std::string description) {
  // Stored before the callback, so that the listener can already read them in OnPurchaseFailed.
  m_lastErrorCode = std::move(code);
  m_lastFailureDescription = std::move(description);
  Write("PurchaseFailed", {product.Id, std::string(StorePurchaseFailureName(reason))});
  if (m_listener != nullptr) m_listener->OnPurchaseFailed(product, reason);
}

void LocalStore::InitiatePurchase(const StoreProduct& product, std::string_view developerPayload) {
  Write("InitiatePurchase", {product.Id, developerPayload.empty() ? "absent" : "present"});
  // The payload is copied because the caller's view may be gone when the task runs. Whether the
  // product is sold is judged then too, not at the request.
  Later([this, product, payload = std::string(developerPayload)] {
    if (!ProductById(product.Id)) {
      Fail(product, StorePurchaseFailure::ProductUnavailable, "ITEM_UNAVAILABLE", "The product is not sold by this store.");
      return;
    }
    if (!m_settings.AskPurchase) {
      Settle(product, payload, m_settings.PurchaseAnswer);
      return;
    }
    const auto sold = std::find_if(m_settings.Products.begin(), m_settings.Products.end(),
                                   [&product](const Product& candidate) { return candidate.Id == product.Id; });
    if (sold == m_settings.Products.end()) return Settle(product, payload, Answer::Fail);
    // Shared by all copies of the answer callback, so only the first answer counts and one
    // question cannot record two purchases.
    auto answered = std::make_shared<bool>(false);
    m_settings.AskPurchase(*sold, [this, alive = std::weak_ptr<int>(m_alive), answered, product, payload](Answer answer) {
      // `alive` is tested first: once the store is destroyed, `this` dangles and must not be
      // touched.
      if (alive.expired() || *answered) return;
      *answered = true;
      Settle(product, payload, answer);
    });
  });
}

void LocalStore::Settle(const StoreProduct& product, const std::string& payload, Answer answer) {
  switch (answer) {
    case Answer::Cancel:
      Fail(product, StorePurchaseFailure::UserCancelled, "USER_CANCELED", "The player cancelled the purchase.");
      return;
    case Answer::Fail:
      Fail(product, StorePurchaseFailure::PaymentDeclined, "PAYMENT_DECLINED", "The payment was declined.");
      return;
    case Answer::Buy: break;
  }
  const std::string transactionId = "local-" + ToHex(RandomBytes(16));
  // The row is written before the listener hears of the purchase. If the app ends during
  // ProcessPurchase, the open row brings the purchase back; if the insert throws, nothing is
  // delivered.
  SQLite::Statement insert(m_database->database,
                           "INSERT INTO transactions (transaction_id, product_id, payload, state) VALUES (?, ?, ?, 'open')");
  insert.bind(1, transactionId);
  insert.bind(2, product.Id.data(), static_cast<int>(product.Id.size()));
  // data() is never null, so an empty payload is bound as a zero-length blob and not as NULL,
  // which the column refuses.
  insert.bind(3, payload.data(), static_cast<int>(payload.size()));
  insert.exec();
  Write("Purchased", {product.Id, transactionId});
  // An answer may arrive after Forget. The purchase stays open and waits for the next Initialize.
  if (m_listener == nullptr) return;
  const StoreProduct purchased = Purchased(product.Id, transactionId, payload);
  if (m_listener->ProcessPurchase(purchased) == PurchaseProcessingResult::Complete) ConfirmPendingPurchase(purchased);
}

void LocalStore::ConfirmPendingPurchase(const StoreProduct& product) {
  // Only an open row changes, so confirming twice does no harm: the second call changes 0 rows and
  // is written as "not open". Only the transaction id selects the row.
  SQLite::Statement update(m_database->database,
                           "UPDATE transactions SET state = 'confirmed' WHERE transaction_id = ? AND state = 'open'");
  update.bind(1, product.TransactionId);
  const int changed = update.exec();
  Write("ConfirmPendingPurchase", {product.Id, product.TransactionId, changed > 0 ? "closed" : "not open"});
}

void LocalStore::Pump() {
  // Due tasks are moved out before any runs, because they may call Later or Forget, which change
  // m_tasks. A task queued by one of them waits for a later Pump.
  std::vector<std::function<void()>> due;
  for (auto it = m_tasks.begin(); it != m_tasks.end();) {
    if (--it->framesLeft <= 0) {
      due.push_back(std::move(it->run));
      it = m_tasks.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& run : due) {
    // Without a listener the remaining due tasks are dropped, not kept, and so is a purchase asked
    // for before Initialize.
    if (m_listener == nullptr) return;
    run();
  }
}

}  // namespace VORN::Platform

/*
 * Reads and checks purchase receipts, builds the developer payload, and records granted
 * transactions in SQLite. ReadReceipt turns JSON into a Receipt without judging it, and
 * ReceiptIsGenuine then compares that with the product and verifies the signature. GrantLedger
 * stands apart from both: it knows only transaction and product ids, and its primary key is what
 * makes a grant happen once.
 */
#include "Shell/Store/StoreRecords.h"

#include <openssl/evp.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>

#include "platform/assets/ContentSignature.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/services/StoreCalls.h"
#include "proto/support/Utf8.h"

namespace VORN::BrackMoor::Store {

Receipt ReadReceipt(std::string_view json) {
  Receipt receipt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object.
  // The caller then gets an empty receipt with both flags false, which ReceiptIsGenuine rejects.
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object()) return receipt;
  const auto text = [&parsed](const char* name, std::string& out) {
    const auto found = parsed.find(name);
    if (found == parsed.end() || !found->is_string()) return false;
    out = found->get<std::string>();
    return true;
  };
  receipt.HasStore = text("Store", receipt.Store);
  receipt.HasTransactionId = text("TransactionID", receipt.TransactionId);
  text("Payload", receipt.Payload);
  text("Signature", receipt.Signature);
  return receipt;
}

bool ReceiptIsGenuine(const Receipt& receipt, const Platform::StoreProduct& product, std::string_view publicKeyHex) {
  if (!receipt.HasStore || !receipt.HasTransactionId || receipt.TransactionId.empty()) return false;
  if (receipt.TransactionId != product.TransactionId) return false;
  // The product id in the signed text comes from the product, not from the receipt, so a receipt
  // signed for one product does not verify for another.
  return Platform::VerifyEd25519(
      Platform::StoreReceiptSignedText(receipt.Store, receipt.TransactionId, product.Id, receipt.Payload),
      receipt.Signature, publicKeyHex);
}

std::string DeveloperPayload(std::string_view uuid) {
  std::string ascii;
  const char* p = uuid.data();
  const char* end = p + uuid.size();
  while (p < end) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      ascii.push_back(static_cast<char>(byte));
      ++p;
      continue;
    }
    // A whole multi-byte character becomes one "?": the two bytes of "é" add one, not two. Where
    // no sequence is recognised the step is one byte, so the loop still advances.
    const int length = Proto::Detail::Utf8SequenceLength(p, end);
    ascii.push_back('?');
    p += length > 0 ? length : 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  EVP_Digest(ascii.data(), ascii.size(), digest, &digestSize, EVP_sha1(), nullptr);
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  // The 20 bytes of a SHA-1 digest encode to 28 characters. The returned length leaves out the
  // terminating NUL, for which the buffer has its extra byte.
  const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(digestSize));
  return "{\"uuid\":\"" + std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(written)) + "\"}";
}

struct GrantLedger::Database {
  SQLite::Database database;
  explicit Database(const std::string& file, int extra)
      : database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | extra) {
    database.exec("PRAGMA journal_mode=WAL");
    database.exec("PRAGMA synchronous=NORMAL");
    database.exec("CREATE TABLE IF NOT EXISTS grants (transaction_id BLOB PRIMARY KEY, product_id BLOB NOT NULL)");
  }
};

GrantLedger::GrantLedger() : GrantLedger(Platform::PersistentData::Folder() / std::string(FileName)) {}

GrantLedger::GrantLedger(const std::filesystem::path& file) {
  try {
    std::error_code error;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    m_database = std::make_unique<Database>(file.string(), 0);
  } catch (const std::exception& failure) {
    Platform::Log::Error(std::string("The store's grant ledger could not be opened; grants are kept for this run only: ") +
                         failure.what());
    m_database = std::make_unique<Database>(":memory:", SQLite::OPEN_MEMORY);
  }
}

GrantLedger::~GrantLedger() = default;

bool GrantLedger::IsGranted(std::string_view transactionId) const {
  SQLite::Statement select(m_database->database, "SELECT 1 FROM grants WHERE transaction_id = ?");
  // Ids are bound as blobs here and in Grant. SQLite never treats a text value as equal to a blob,
  // so both must keep the same kind.
  select.bind(1, transactionId.data(), static_cast<int>(transactionId.size()));
  return select.executeStep();
}

bool GrantLedger::Grant(std::string_view transactionId, std::string_view productId) {
  SQLite::Statement insert(m_database->database, "INSERT OR IGNORE INTO grants (transaction_id, product_id) VALUES (?, ?)");
  insert.bind(1, transactionId.data(), static_cast<int>(transactionId.size()));
  insert.bind(2, productId.data(), static_cast<int>(productId.size()));
  // An id already in the table is ignored and changes 0 rows, which gives false and keeps the
  // first product id. Check and record are one statement, so the result can be relied on without
  // calling IsGranted first.
  return insert.exec() > 0;
}

}  // namespace VORN::BrackMoor::Store

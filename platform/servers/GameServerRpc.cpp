/*
 * Answers RPC requests from an SQLite database. Handle checks the query and the envelope and that
 * the two agree, inflates the payload, resolves an access token to an account and runs the
 * operation the path names. The operation leaves its result in `reply`, which is gzipped into an
 * RpcResponse; a refused request throws RpcFailure instead, which ends as a plain-text answer with
 * its status. The first checks run without a lock, while the database and the grant hook are used
 * under `mutex_`.
 */
#include "platform/servers/GameServerRpc.h"

#include <openssl/rand.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/assets/ContentSignature.h"
#include "platform/codec/Hex.h"
#include "platform/codec/Streams.h"
#include "platform/services/StoreCalls.h"
#include "vorn/brackmoor/in_app_purchase.pb.h"
#include "vorn/server/rpc.pb.h"

namespace VORN::Platform::Servers::Detail {
namespace {

// Request payloads are small; one that inflates past this is refused.
constexpr std::size_t kMaxRequestPayload = std::size_t{4} << 20;
// Measured after inflating. It lies below the 4 MiB payload limit, so a 2 MiB profile still
// inflates and gets 413 from "/profile/save", while a 5 MiB one already fails in Gunzip with 400.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;
constexpr std::size_t kTokenBytes = 32;
// Bytes, not characters: a name made of two-byte letters may have 32 of them.
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kMaxScorePayloadBytes = 4096;
// The deepest a leaderboard page may start.
constexpr std::int64_t kMaxSkip = 1000000;

// Thrown to end a request early; Handle catches it and sends `message` as the body. It does not
// derive from std::exception, so a handler for that type would not see it.
struct RpcFailure {
  int status;
  std::string message;
};

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == '~';
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The raw value of `name` in the request target's query, as the client wrote it.
std::optional<std::string_view> RawQueryValue(std::string_view target, std::string_view name) {
  // The result is a view into `target` and must not outlive it. The first matching pair wins, and
  // a pair without "=" is passed over. For "/rpc?version=1&key=%2Ftime" and the name "key", the
  // loop skips "version=1" and returns "%2Ftime".
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return std::nullopt;
}

// True when every byte of `raw` is unreserved or a whole percent escape.
bool IsEscaped(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (IsUnreserved(raw[i])) continue;
    // A "%" needs two digits after it: in "a%2" it sits at 1, and 1 + 2 reaches the size 3, so the
    // text is refused. A bare "/" is refused too, so a key has to arrive as "store%2Fverify".
    if (raw[i] != '%' || i + 2 >= raw.size() || !IsHexDigit(raw[i + 1]) || !IsHexDigit(raw[i + 2])) return false;
    i += 2;
  }
  return true;
}

nlohmann::json ParseObject(const std::string& payload) {
  // With exceptions off, bad JSON gives a discarded value, which is no object either, so an empty
  // payload, broken text and an array all end in the same 400.
  nlohmann::json value = nlohmann::json::parse(payload, nullptr, false);
  if (!value.is_object()) throw RpcFailure{400, "the request is not a JSON object"};
  return value;
}

// A name an account may choose: 1 to kMaxNameBytes bytes of UTF-8 text (the parser checked the
// encoding) without control characters.
bool IsAcceptableName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  // The cast matters where char is signed: without it the bytes of a non-ASCII letter would be
  // negative, hence below 0x20, and the name would be refused.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// A kept score's columns (score, payload, time) and the join they come from: every statement that
// reads kept scores selects these, which PutKeptScore reads back.
constexpr std::string_view kKeptScoreColumns = "mine.score, COALESCE(post.payload, ''), COALESCE(post.time_s, 0) ";
// The left join keeps a score that has no row in leaderboard_posts; COALESCE then supplies an
// empty payload and time 0.
constexpr std::string_view kKeptScoreFrom =
    "FROM leaderboard AS mine LEFT JOIN leaderboard_posts AS post ON post.board = mine.board AND post.account = mine.account ";

// A kept score's columns from column `first` on (score, payload, time) as reply fields.
void PutKeptScore(nlohmann::json& row, SQLite::Statement& statement, int first) {
  // Both callers pass 1, as their column 0 holds the rank or the account. The offsets follow the
  // order in kKeptScoreColumns.
  row["score"] = statement.getColumn(first).getInt64();
  row["payload"] = statement.getColumn(first + 1).getString();
  row["time"] = statement.getColumn(first + 2).getInt64();
}

// The account's {"rank", "score", "payload", "time"} on `board`, none when it has posted none
// there. Equal scores share a rank.
std::optional<nlohmann::json> RankOf(SQLite::Database& db, const std::string& board, std::int64_t account) {
  // The rank is one more than the number of strictly higher scores: with 50, 40, 40 and 30 on a
  // board the ranks are 1, 2, 2 and 4. Both uses of ?1 share one binding.
  SQLite::Statement rank(db, std::string("SELECT (SELECT COUNT(*) + 1 FROM leaderboard WHERE board = ?1 AND score > mine.score), ")
                                 .append(kKeptScoreColumns)
                                 .append(kKeptScoreFrom)
                                 .append("WHERE mine.board = ?1 AND mine.account = ?2"));
  rank.bind(1, board);
  rank.bind(2, account);
  if (!rank.executeStep()) return std::nullopt;
  nlohmann::json row = {{"rank", rank.getColumn(0).getInt64()}};
  PutKeptScore(row, rank, 1);
  return row;
}

// The whole number `key` of a request, `fallback` when absent; 400 when it is no whole number or
// lies outside low..high.
std::int64_t WholeInRange(const nlohmann::json& ask, const char* key, std::int64_t fallback, std::int64_t low, std::int64_t high) {
  // The fallback is for a missing key alone: null, "5" and 5.0 are refused. With a range of 1 to
  // 100, a count of 0 gives the message "count must be 1 to 100".
  if (!ask.contains(key)) return fallback;
  if (!ask[key].is_number_integer()) throw RpcFailure{400, std::string(key) + " must be a whole number"};
  const std::int64_t value = ask[key].get<std::int64_t>();
  if (value < low || value > high)
    throw RpcFailure{400, std::string(key) + " must be " + std::to_string(low) + " to " + std::to_string(high)};
  return value;
}

// `operation` serves the error message only. An empty text is accepted as a board name like any
// other.
std::string BoardOf(const nlohmann::json& ask, const char* operation) {
  if (!ask.contains("board") || !ask["board"].is_string()) throw RpcFailure{400, std::string(operation) + " needs a board text"};
  return ask["board"].get<std::string>();
}

std::int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The open database, with its tables created where they do not exist yet. An empty path opens an
// in-memory database that vanishes with this object; a file keeps its rows from one run to the
// next.
struct RpcEndpoint::Store {
  explicit Store(const std::filesystem::path& path)
      : db(path.empty() ? std::string(":memory:") : path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    // The table holds the token's hash, not the token, so a lost token cannot be read back from
    // it. UNIQUE also gives the lookup in Handle an index, and AUTOINCREMENT keeps the id of a
    // deleted row from being reused.
    db.exec(
        "CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, token_sha256 BLOB NOT NULL UNIQUE, "
        "profile BLOB NOT NULL DEFAULT x'', created_ms INTEGER NOT NULL)");
    // Both leaderboard tables have the key (board, account), which the upserts in
    // "/leaderboard/post" name as their conflict target.
    db.exec(
        "CREATE TABLE IF NOT EXISTS leaderboard (board TEXT NOT NULL, account INTEGER NOT NULL, score INTEGER NOT NULL, "
        "PRIMARY KEY (board, account))");
    // What came with each kept score: the post's payload and its time (seconds since 1970).
    db.exec(
        "CREATE TABLE IF NOT EXISTS leaderboard_posts (board TEXT NOT NULL, account INTEGER NOT NULL, payload TEXT NOT NULL, "
        "time_s INTEGER NOT NULL, PRIMARY KEY (board, account))");
    // The name each account chose for itself (none until it chooses one).
    db.exec("CREATE TABLE IF NOT EXISTS account_names (account INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    // One row per granted store transaction: the grant happens once, whoever asks again.
    db.exec(
        "CREATE TABLE IF NOT EXISTS purchases (transaction_id TEXT PRIMARY KEY, account INTEGER NOT NULL, "
        "product_id TEXT NOT NULL, gems INTEGER NOT NULL, granted_ms INTEGER NOT NULL)");
  }
  SQLite::Database db;
};

RpcEndpoint::RpcEndpoint(const std::filesystem::path& database, std::string storeReceiptPublicKeyHex, std::string storeCatalogue)
    : store_(std::make_unique<Store>(database)),
      storeReceiptPublicKeyHex_(std::move(storeReceiptPublicKeyHex)),
      storeCatalogue_(std::move(storeCatalogue)) {}
RpcEndpoint::~RpcEndpoint() = default;

void RpcEndpoint::Handle(const httplib::Request& request, httplib::Response& response) {
  try {
    // The query.
    const std::optional<std::string_view> rawKey = RawQueryValue(request.target, "key");
    if (!request.has_param("platform") || !request.has_param("version") || !rawKey) {
      throw RpcFailure{400, "the query needs platform, version and key"};
    }
    // This is why the key was taken raw: once decoded, an escaped and an unescaped "/" look the
    // same.
    if (!IsEscaped(*rawKey)) throw RpcFailure{400, "the key is not escaped"};
    const std::string key = httplib::detail::decode_url(std::string(*rawKey), false);

    // The envelope.
    vorn::server::proto::RpcRequest envelope;
    if (!envelope.ParseFromString(request.body)) throw RpcFailure{400, "the body is not an RpcRequest"};
    // These ask whether a field was sent, not whether it holds anything: an empty cache_key
    // passes.
    if (!envelope.has_version() || !envelope.has_platform() || !envelope.has_res_version() || !envelope.has_cache_key()) {
      throw RpcFailure{400, "the envelope lacks version, platform, res_version or cache_key"};
    }
    if (envelope.version() != request.get_param_value("version") ||
        envelope.platform() != request.get_param_value("platform")) {
      throw RpcFailure{400, "the envelope's version or platform differs from the query's"};
    }
    const bool tokenForm = envelope.has_access_token_request();
    if (!tokenForm && !envelope.has_plain_request()) throw RpcFailure{400, "the envelope carries no request form"};
    const std::string& path = tokenForm ? envelope.access_token_request().path() : envelope.plain_request().path();
    const std::string& packed = tokenForm ? envelope.access_token_request().payload() : envelope.plain_request().payload();
    if (path.empty() || path.front() != '/') throw RpcFailure{400, "the path does not start with \"/\""};
    // The key may come with or without its leading "/": "time" and "/time" both stand for the path
    // "/time".
    if (path != (key.rfind('/', 0) == 0 ? key : "/" + key)) throw RpcFailure{400, "the path differs from the query's key"};
    std::string payload;
    try {
      // The limit applies to the inflated size, so a small body cannot grow without bound. This
      // runs before the lock, so a slow inflate holds up no other request.
      payload = Codec::Gunzip(packed, kMaxRequestPayload);
    } catch (const Codec::StreamError& error) {
      throw RpcFailure{400, std::string("the payload: ") + error.what()};
    }

    // Held to the end of the operation, so a read and the write based on it, as in posting a score
    // or granting a purchase, cannot interleave with another request's.
    std::lock_guard lock(mutex_);
    SQLite::Database& db = store_->db;
    std::optional<std::int64_t> account;
    if (tokenForm) {
      SQLite::Statement find(db, "SELECT id FROM accounts WHERE token_sha256 = ?");
      // The hash is of the raw token, so the client has to turn the hex it was given back into 32
      // bytes. It is bound as a blob here and when stored, because SQLite never counts a text
      // equal to a blob.
      const std::string hash = Sha256(envelope.access_token_request().access_token());
      find.bind(1, hash.data(), static_cast<int>(hash.size()));
      if (!find.executeStep()) throw RpcFailure{401, "unknown access token"};
      account = find.getColumn(0).getInt64();
    }
    // An operation that calls this refuses the plain form with 401 and works on the caller's own
    // id. Others, such as "/time" and "/leaderboard/top", accept either form, though a token that
    // is sent must still be known.
    const auto needAccount = [&account] {
      if (!account) throw RpcFailure{401, "this operation needs an access token"};
      return *account;
    };

    std::string reply;
    if (path == "/account/guest") {
      std::string token(kTokenBytes, '\0');
      // Any result but 1 means the buffer may not be random, so no account is made from it.
      if (RAND_bytes(reinterpret_cast<unsigned char*>(token.data()), static_cast<int>(token.size())) != 1) {
        throw RpcFailure{500, "no random bytes"};
      }
      const std::string hash = Sha256(token);
      SQLite::Statement insert(db, "INSERT INTO accounts (token_sha256, created_ms) VALUES (?, ?)");
      insert.bind(1, hash.data(), static_cast<int>(hash.size()));
      insert.bind(2, NowMilliseconds());
      insert.exec();
      reply = nlohmann::json{{"player_id", db.getLastInsertRowid()}, {"access_token", ToHex(token)}}.dump();
    } else if (path == "/profile/load") {
      SQLite::Statement load(db, "SELECT profile FROM accounts WHERE id = ?");
      load.bind(1, needAccount());
      if (load.executeStep()) {
        const SQLite::Column column = load.getColumn(0);
        // The column's memory belongs to the statement, so the bytes are copied out here. An
        // account that never saved has the default empty profile and gets an empty reply.
        reply.assign(static_cast<const char*>(column.getBlob()), static_cast<std::size_t>(column.getBytes()));
      }
    } else if (path == "/profile/save") {
      const std::int64_t id = needAccount();
      if (payload.size() > kMaxProfileBytes) throw RpcFailure{413, "the profile is too large"};
      SQLite::Statement save(db, "UPDATE accounts SET profile = ? WHERE id = ?");
      save.bind(1, payload.data(), static_cast<int>(payload.size()));
      save.bind(2, id);
      save.exec();
      reply = nlohmann::json{{"saved", payload.size()}}.dump();
    } else if (path == "/account/name") {
      SQLite::Statement name(db, "SELECT name FROM account_names WHERE account = ?");
      name.bind(1, needAccount());
      reply = nlohmann::json{{"name", name.executeStep() ? name.getColumn(0).getString() : std::string()}}.dump();
    } else if (path == "/account/rename") {
      const std::int64_t id = needAccount();
      const nlohmann::json ask = ParseObject(payload);
      // The order of the tests matters: a const JSON object must not be indexed with a missing
      // key, and get throws on a value that is no text.
      if (!ask.contains("name") || !ask["name"].is_string() || !IsAcceptableName(ask["name"].get<std::string>())) {
        throw RpcFailure{400, "account/rename needs a name of 1 to " + std::to_string(kMaxNameBytes) +
                                  " bytes without control characters"};
      }
      // The account is the only key of this table, so two accounts may choose the same name.
      SQLite::Statement rename(db,
                               "INSERT INTO account_names (account, name) VALUES (?, ?) "
                               "ON CONFLICT (account) DO UPDATE SET name = excluded.name");
      rename.bind(1, id);
      rename.bind(2, ask["name"].get<std::string>());
      rename.exec();
      reply = nlohmann::json{{"name", ask["name"]}}.dump();
    } else if (path == "/time") {
      reply = nlohmann::json{{"unix_ms", NowMilliseconds()}}.dump();
    } else if (path == "/leaderboard/post") {
      const std::int64_t id = needAccount();
      const nlohmann::json ask = ParseObject(payload);
      if (!ask.contains("board") || !ask["board"].is_string() || !ask.contains("score") ||
          !ask["score"].is_number_integer()) {
        throw RpcFailure{400, "leaderboard/post needs a board text and a whole score"};
      }
      if (ask.contains("payload") && (!ask["payload"].is_string() || ask["payload"].get<std::string>().size() > kMaxScorePayloadBytes))
        throw RpcFailure{400, "leaderboard/post's payload is a text of at most " + std::to_string(kMaxScorePayloadBytes) + " bytes"};
      const std::string board = ask["board"].get<std::string>();
      const std::int64_t score = ask["score"].get<std::int64_t>();
      // A new best keeps the post's payload and time with it.
      SQLite::Statement best(db, "SELECT score FROM leaderboard WHERE board = ? AND account = ?");
      best.bind(1, board);
      best.bind(2, id);
      // This has to come before the score itself is written, while the old best can still be read.
      // With 100 kept, a post of 120 replaces payload and time, while 90 or an equal 100 leaves
      // them, so they stay with the post that first reached the best.
      if (!best.executeStep() || score > best.getColumn(0).getInt64()) {
        SQLite::Statement details(db,
                                  "INSERT INTO leaderboard_posts (board, account, payload, time_s) VALUES (?, ?, ?, ?) "
                                  "ON CONFLICT (board, account) DO UPDATE SET payload = excluded.payload, time_s = excluded.time_s");
        details.bind(1, board);
        details.bind(2, id);
        details.bind(3, ask.value("payload", std::string()));
        details.bind(4, NowMilliseconds() / 1000);
        details.exec();
      }
      best.reset();
      // MAX keeps the best: 90 against a kept 100 stores 100 again. After this the account has a
      // row on the board, so the RankOf call below finds a value to dereference.
      SQLite::Statement post(db,
                             "INSERT INTO leaderboard (board, account, score) VALUES (?, ?, ?) "
                             "ON CONFLICT (board, account) DO UPDATE SET score = MAX(score, excluded.score)");
      post.bind(1, board);
      post.bind(2, id);
      post.bind(3, score);
      post.exec();
      // The board keeps each account's best score: the reply tells the rank and the score kept.
      reply = RankOf(db, board, id)->dump();
    } else if (path == "/leaderboard/rank") {
      const std::int64_t id = needAccount();
      const auto kept = RankOf(db, BoardOf(ParseObject(payload), "leaderboard/rank"), id);
      // An empty object tells the client that the account has no score on this board.
      reply = kept ? kept->dump() : std::string("{}");
    } else if (path == "/leaderboard/top") {
      const nlohmann::json ask = ParseObject(payload);
      const std::string board = BoardOf(ask, "leaderboard/top");
      const std::int64_t skip = WholeInRange(ask, "skip", 0, 0, kMaxSkip);
      const std::int64_t count = WholeInRange(ask, "count", 10, 1, 100);
      // The account breaks ties, so entries with equal scores keep one order from page to page.
      SQLite::Statement top(db, std::string("SELECT mine.account, ")
                                    .append(kKeptScoreColumns)
                                    .append(kKeptScoreFrom)
                                    .append("WHERE mine.board = ? ORDER BY mine.score DESC, mine.account ASC LIMIT ? OFFSET ?"));
      top.bind(1, board);
      top.bind(2, count);
      top.bind(3, skip);
      // "rank": the place in the list (skip + 1 for the first entry).
      nlohmann::json entries = nlohmann::json::array();
      // Places count on through ties, unlike RankOf: scores 50, 40 and 40 are listed as 1, 2 and
      // 3. With a skip of 10 the first entry is 11, and a skip past the end gives an empty list.
      for (std::int64_t place = skip + 1; top.executeStep(); ++place) {
        nlohmann::json row = {{"player_id", top.getColumn(0).getInt64()}, {"rank", place}};
        PutKeptScore(row, top, 1);
        entries.push_back(std::move(row));
      }
      reply = nlohmann::json{{"entries", entries}}.dump();
    } else if (path == "/store/catalogue") {
      reply = storeCatalogue_;
    } else if (path == "/store/verify") {
      const std::int64_t id = needAccount();
      const nlohmann::json ask = ParseObject(payload);
      if (!ask.contains("product_id") || !ask["product_id"].is_string() || !ask.contains("receipt") ||
          !ask["receipt"].is_string()) {
        throw RpcFailure{400, "store/verify needs a product_id text and a receipt text"};
      }
      if (ask.contains("level_product") && !ask["level_product"].is_boolean())
        throw RpcFailure{400, "store/verify's level_product is true or false"};
      const bool levelProduct = ask.value("level_product", false);
      // Tested after the request's shape, so a malformed request gets 400 even when there is no
      // key.
      if (storeReceiptPublicKeyHex_.empty()) throw RpcFailure{503, "the server knows no store key"};
      const std::string productId = ask["product_id"].get<std::string>();
      // The receipt is a JSON text inside a JSON string, so it is parsed separately. If it is
      // broken, `text` finds nothing in it and the answer is 403, not 400.
      const nlohmann::json receipt = nlohmann::json::parse(ask["receipt"].get<std::string>(), nullptr, false);
      const auto text = [&receipt](const char* name) -> std::optional<std::string> {
        if (!receipt.is_object() || !receipt.contains(name) || !receipt[name].is_string()) return std::nullopt;
        return receipt[name].get<std::string>();
      };
      const auto storeName = text("Store"), transactionId = text("TransactionID"), receiptPayload = text("Payload"),
                 signature = text("Signature");
      // The product id comes from the request and goes into the text to verify, so a receipt
      // signed for gems.small does not pass for gems.large. The optionals are dereferenced last,
      // once the earlier tests have found them set.
      if (!storeName || !transactionId || transactionId->empty() || !receiptPayload || !signature ||
          !VerifyEd25519(StoreReceiptSignedText(*storeName, *transactionId, productId, *receiptPayload), *signature,
                         storeReceiptPublicKeyHex_)) {
        throw RpcFailure{403, "the receipt does not check out"};
      }
      // A transaction granted before is answered from its grant: the same grant again to the
      // player it went to (whose app may have stopped before it handled the first answer), and
      // nothing to anyone else.
      SQLite::Statement granted(db, "SELECT account, gems FROM purchases WHERE transaction_id = ?");
      granted.bind(1, *transactionId);
      if (granted.executeStep()) {
        // The gems come from the stored row, so a repeat reports what was granted then, even if
        // the catalogue has changed since.
        if (granted.getColumn(0).getInt64() == id) {
          reply = nlohmann::json{{"transaction_id", *transactionId},
                                 {"granted", true},
                                 {"already_granted", true},
                                 {"gems", granted.getColumn(1).getInt64()}}
                      .dump();
        } else {
          reply = nlohmann::json{{"transaction_id", *transactionId}, {"granted", false}, {"already_granted", true}}.dump();
        }
      } else {
        vorn::brackmoor::proto::InAppPurchaseData catalogue;
        catalogue.ParseFromString(storeCatalogue_);
        std::optional<std::int64_t> gems;
        // With the default catalogue "gems.medium" finds 500. An unknown id leaves `gems` empty,
        // which is kept apart from a grant of 0.
        for (const auto& product : catalogue.products())
          if (product.id() == productId) gems = product.gems();
        // A level's own product is unknown here: its genuine receipt is granted as a bare
        // transaction (no gems), once like any other. A catalogue id always grants what the
        // catalogue says, whichever kind the request names.
        if (!gems && levelProduct) gems = 0;
        if (!gems) throw RpcFailure{400, "the catalogue sells no " + productId};
        SQLite::Statement grant(db,
                                "INSERT INTO purchases (transaction_id, account, product_id, gems, granted_ms) "
                                "VALUES (?, ?, ?, ?, ?) ON CONFLICT (transaction_id) DO NOTHING");
        grant.bind(1, *transactionId);
        grant.bind(2, id);
        grant.bind(3, productId);
        grant.bind(4, *gems);
        grant.bind(5, NowMilliseconds());
        // The row is stored before the hook runs and before the answer leaves. If that answer is
        // lost, a second request from the same account finds the row and gets the same gems with
        // already_granted.
        grant.exec();
        reply = nlohmann::json{{"transaction_id", *transactionId}, {"granted", true}, {"gems", *gems}}.dump();
        if (afterGrant_) afterGrant_(*transactionId);
      }
    } else if (path == "/echo") {
      reply = std::move(payload);
    } else {
      // The token is looked up before the path is matched, so an unknown token gets 401 even for
      // an operation that does not exist.
      throw RpcFailure{404, "no operation " + path};
    }

    vorn::server::proto::RpcResponse answer;
    // An empty reply is compressed too, so the gzipped flag holds for each successful answer.
    answer.set_payload(Codec::Gzip(reply));
    answer.set_gzipped(true);
    response.set_content(answer.SerializeAsString(), "application/x-protobuf");
  } catch (const RpcFailure& failure) {
    // The checks throw before anything is written to `response`, so the failure fills it alone,
    // and unwinding has already released the lock. The body is plain text, not an RpcResponse, so
    // a client has to look at the status first.
    response.status = failure.status;
    response.set_content(failure.message, "text/plain");
  }
}

}  // namespace VORN::Platform::Servers::Detail
